// The dispatch of received commands and responses, and the building of commands to services.
#include "core/cloud/core/CloudCodeTable.h"
#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/core/SearchText.h"
#include "core/cloud/transfer/TransferManager.h"

#include <exception>
#include <typeinfo>

namespace {

// Exact match against any listed name; an empty list gives false.
bool IsOneOf(const QString& text, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (text == QLatin1String(name))
            return true;
    return false;
}

} // namespace

// Returns true only when a response was sent. ParseData sends a plain ack for a Post or Request
// when this returns false. The reply tree is built first and is freed unused by every early
// return.
bool CloudMainClass::SendResponse(CloudServiceClass& service, const QString& command, const cJSON* params,
                                  const QString& messageId) {
    CloudJson::Ptr reply(cJSON_CreateObject());
    try {
        cJSON* object = NewMessageObject(service.SourceID, QStringLiteral("Response"), QString());
        CloudJson::AddText(object, "AckID", messageId);
        cJSON_AddItemToObject(reply.get(), "MESSAGE", object);

        // The lambda asks the application, and gives an empty pointer when there is none. Its
        // result becomes PARAMS only on the generic path at the end.
        auto toApplication = [&] {
            return Application != nullptr ? Application->IncomingData(command, params) : CloudJson::Ptr();
        };
        // Ping and Login replies update the session state, then inform the application. Neither
        // gets a response.
        if (command == QStringLiteral("Response.Ping")) {
            MonitorPingReply(service, params);
            toApplication();
            return false;
        }
        if (command == QStringLiteral("Response.Login")) {
            LoginReply(params);
            toApplication();
            return false;
        }
        if (IsOneOf(command, {"Request.FileData", "Response.FileData", "Post.FileData"}))
            return FileTransfers->HandleFileData(service.SourceID, command, params, messageId, DispatchAckID);
        if (command == QStringLiteral("Response.SendEmail")) {
            CloudLog(QStringLiteral("RESPONSE EMAIL: ") + CloudJson::Text(params, "EmailID") +
                     QStringLiteral(". ResultString: ") + CloudJson::Text(params, "ResultString"));
            toApplication();
            return false;
        }
        if (command == QStringLiteral("Response.SendSMS")) {
            const QString smsId = CloudJson::Text(params, "SMSID");
            const QString resultCode = CloudJson::Text(params, "ResultCode");
            CloudLog(QStringLiteral("RESPONSE SMS: ") + smsId + QStringLiteral(". ResultCode: ") +
                     resultCode + QStringLiteral(". ResultString: ") +
                     CloudJson::Text(params, "ResultString"));
            toApplication();
            // ResultCode "0" is passed on as status "1", and any other code as status "2".
            SendCloudSmsEvent(service, smsId,
                              resultCode == QStringLiteral("0") ? QStringLiteral("1") : QStringLiteral("2"));
            return false;
        }
        if (command == QStringLiteral("Ack")) {
            // ParseData dispatches "Ack" for message types it does not know, with null params.
            ServiceAck(service);
            return false;
        }

        CloudLog(QStringLiteral("CloudMain Parse: ") + command);
        int code = 0;
        QString rest;
        // mid drops the prefix and its dot: "Request.Status" gives "Status", answered as
        // "Response.Status", and "Post.Ping" gives "Ping".
        if (SearchText(command, QStringLiteral("Request"), 1, 10) > 0) {
            code = CODE_RESPONSE_REQUEST;
            rest = command.mid(8);
        } else if (SearchText(command, QStringLiteral("Post"), 1, 6) > 0) {
            code = CODE_RESPONSE_POST;
            rest = command.mid(5);
        }
        // The application is asked even when the command matched neither prefix, but then its
        // answer is discarded.
        CloudJson::Ptr answer = toApplication();
        if (code == 0)
            return false;
        CloudJson::AddText(object, "Response", QStringLiteral("Response.") + rest);
        if (answer)
            cJSON_AddItemToObject(object, "PARAMS", answer.release());
        const QByteArray text = CloudJson::ToString(std::move(reply));
        if (text.isEmpty()) {
            CloudLog(QStringLiteral("cJSONToString() error"));
            return false;
        }
        CloudLog(QStringLiteral("Send CloudResponse (") + QString::number(text.size()) +
                 QStringLiteral("): ") + QString::fromLatin1(text));
        // The response goes back over the service's ReturnPath to its SourceID.
        SendCloudMessage(text, code, service.ReturnPath, service.SourceID, 2);
        return true;
    } catch (const std::exception& error) {
        CloudLog(QStringLiteral("CloudMain SendResponse Error: ") +
                 QString::fromLatin1(typeid(error).name()) + QStringLiteral(": ") +
                 QString::fromLatin1(error.what()));
        return false;
    }
}

void CloudMainClass::SendCommand(const QString& target, int code, CloudJson::Ptr params,
                                 bool broadcastAllowed, const QString& ackId) {
    try {
        // Without a live match, the message goes to "broadcast".
        QString destination = QStringLiteral("broadcast");
        QString path;
        // A service named exactly wins over one whose name merely contains the target, so a
        // message never goes to "SERVICE_UPDATE2" when "SERVICE_UPDATE" is alive.
        CloudServiceClass* found = nullptr;
        for (const auto& service : Services) {
            if (service->Timeout >= 1 && service->SourceID == target) {
                found = service.get();
                break;
            }
        }
        if (found == nullptr) {
            for (const auto& service : Services) {
                if (service->Timeout >= 1 && SearchText(service->SourceID, target) > 0) {
                    found = service.get();
                    break;
                }
            }
        }
        if (found != nullptr) {
            CloudLog(QStringLiteral("Service Found: ") + found->SourceID);
            destination = found->SourceID;
            path = found->ReturnPath;
        }
        // A service without a return path, or no match at all, falls back to the target itself
        // when it starts with '/', else to the default service path. An unmatched "/queue/a" with
        // broadcast allowed goes to "broadcast" on "/queue/a".
        if (path.isEmpty())
            path = target.startsWith(QLatin1Char('/')) ? target : Database.DefaultServicePath();
        CloudLog(QStringLiteral("Cloud SendCommand(). Destination: ") + destination +
                 QStringLiteral(". Path: ") + path + QStringLiteral(". BroadcastAllowed: ") +
                 QString::number(broadcastAllowed ? 1 : 0));
        if (found == nullptr && !broadcastAllowed)
            return; // params is released with its holder

        CloudJson::Ptr root(cJSON_CreateObject());
        cJSON* object =
            NewMessageObject(destination, CloudCodeTable::MessageType(code), QString::number(MessageCounter));
        // An AckID of "0" or empty is left out of the message.
        if (!ackId.isEmpty() && ackId != QStringLiteral("0"))
            CloudJson::AddText(object, "AckID", ackId);
        const CloudCodeTable::CommandMember command = CloudCodeTable::Command(code);
        // The code table may give no command field for a code, and then none is added.
        if (!command.Key.isEmpty())
            CloudJson::AddText(object, command.Key.toLatin1().constData(), command.Value);
        if (params)
            cJSON_AddItemToObject(object, "PARAMS", params.release());
        cJSON_AddItemToObject(root.get(), "MESSAGE", object);
        // The debug log may be mailed around: a password never goes into it.
        QByteArray logged;
        // The log copy is duplicated while the field reads "*****", and the real value is restored
        // before the text to send is built. Without a Password field, logged stays empty and the
        // sent text is logged.
        if (cJSON* password =
                cJSON_GetObjectItemCaseSensitive(CloudJson::Object(object, "PARAMS"), "Password")) {
            const QByteArray real =
                password->valuestring != nullptr ? QByteArray(password->valuestring) : QByteArray();
            cJSON_SetValuestring(password, "*****");
            logged = CloudJson::ToString(CloudJson::Ptr(cJSON_Duplicate(root.get(), true)));
            cJSON_SetValuestring(password, real.constData());
        }
        const QByteArray text = CloudJson::ToString(std::move(root));
        if (text.isEmpty()) {
            CloudLog(QStringLiteral("cJSONToString() error"));
            return;
        }
        CloudLog(QStringLiteral("Send Command (") + QString::number(text.size()) + QStringLiteral("): ") +
                 QString::fromLatin1(logged.isEmpty() ? text : logged));
        SendCloudMessage(text, code, path, destination, 2);
    } catch (const std::exception&) {
        CloudLog(QStringLiteral("SendCommand Err: 4"));
    }
}

void CloudMainClass::SendCloudSmsEvent(CloudServiceClass& service, const QString& id, const QString& status) {
    Q_UNUSED(service);
    // Nothing is sent without a user, a session and an application.
    if (Username.size() <= 1 || SessionID.size() <= 1 || Application == nullptr)
        return;
    // The record is framed by control characters: 1, "71", 2, then number/value pairs with 31
    // inside a pair and 30 between pairs, ending with 3. With id "7" and status "1", the last
    // pairs are 146→"1" and 145→"7".
    const QChar fieldSeparator(31);
    const QChar pairSeparator(30);
    QString text = QChar(1) + QStringLiteral("71") + QChar(2);
    QList<QPair<int, QString>> fields = {
        {1, QStringLiteral("000")}, {20, QStringLiteral("CloudSMS")}, {19, QStringLiteral("Nebryn Cloud")}};
    // The status and id pairs are added only when an id is given. MonitorPingReply passes "0",
    // which is not empty, so it gets both.
    if (!id.isEmpty()) {
        fields.append({146, status});
        fields.append({145, id});
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += pairSeparator;
        text += QString::number(fields.at(i).first) + fieldSeparator + fields.at(i).second;
    }
    text += QChar(3);
    const QString host = BrokerHostText();
    // The broker host text is split into host (field 0) and port (field 1). An empty host text
    // gives both empty.
    Application->CloudSmsNotification(text, QStringLiteral("CloudSMS"), host.section(QLatin1Char(':'), 0, 0),
                                      host.section(QLatin1Char(':'), 1, 1));
}
