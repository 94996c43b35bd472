/*
 * The cloud core's message layer runs on the event loop. Outgoing texts get a format marker and a
 * number from MessageCounter, and the kinds that wait for an acknowledgement stay in PendingOut
 * until RemoveAckedMessage finds their number or CheckOutMessages gives up on them. Incoming
 * messages are queued by QueueInMessage, and ProcessRxTimerEvent drains them on a 100 ms timer.
 * Their marker is stripped, format-2 JSON is parsed, and the message goes to the CloudServiceClass
 * of its sender, which is found or added in a capped registry. The constructor builds the timers,
 * the transfer manager and the identity in separately guarded groups.
 */
#include "core/cloud/core/CloudMainClass.h"

#include "core/cloud/core/CloudCodeTable.h"
#include "core/cloud/core/SearchText.h"
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "core/cloud/stomp/TCloudStompClient.h"
#include "core/cloud/transfer/TransferManager.h"

#include <QDateTime>
#include <QNetworkInterface>
#include <QTimer>
#include <exception>

namespace {

// Each construction group runs under its own guard, so one failing group does not stop the next.
template <typename Work> void Guarded(CloudMainClass& core, const char* failure, Work work) {
    try {
        // A std::exception thrown inside the group is logged under the group's text and swallowed,
        // so construction carries on with the next group.
        work();
    } catch (const std::exception&) {
        core.CloudLog(QString::fromLatin1(failure));
    }
}

} // namespace

CloudMainClass::CloudMainClass(ClientFunctionClass* application, const QString& software,
                               const QString& softwareVersion, const Options& options, QObject* parent)
    : QObject(parent), Application(application), RunTimers(options.RunTimers) {
    Guarded(*this, "CloudMain: Error creating class 1", [&] {
        StartTimestamp = GetTime();
        CloudLog(QStringLiteral("CloudMain: Lists loaded"));
    });
    Guarded(*this, "CloudMain: Error creating class 2", [&] {
        CloudLog(QStringLiteral("CloudMain: CloudDatabaseClass loaded"));
        // The timers are created here even when RunTimers is false; they are only left unstarted,
        // so the later null checks on them only matter if this group threw.
        Comm = new CloudCommunicationClass(*this, this);
        CloudLog(QStringLiteral("CloudMain: CloudCommunicationClass loaded"));
        MainTimer = new QTimer(this);
        MainTimer->setInterval(1000);
        connect(MainTimer, &QTimer::timeout, this, &CloudMainClass::MainTimerEvent);
        if (options.RunTimers)
            MainTimer->start();
        CloudLog(QStringLiteral("CloudMain: MainTimer loaded"));
        ProcessRxTimer = new QTimer(this);
        ProcessRxTimer->setInterval(100);
        connect(ProcessRxTimer, &QTimer::timeout, this, &CloudMainClass::ProcessRxTimerEvent);
        if (options.RunTimers)
            ProcessRxTimer->start();
        CloudLog(QStringLiteral("CloudMain: ProcessRxTimer loaded"));
    });
    Guarded(*this, "CloudMain: Error creating class 2", [&] {
        FileTransfers = std::make_unique<TransferManager>(
            [this](const QString& peer, int code, CloudJson::Ptr params, const QString& ackId) {
                // The transfer manager learns the number its message took. SendCloudMessage gives
                // the message the current counter and then advances it. So with MessageCounter at
                // 7, a send returns 7 and leaves 8, while a send that produced nothing leaves 7
                // and returns -1.
                const int id = MessageCounter;
                SendCommand(peer, code, std::move(params), false, ackId);
                return MessageCounter != id ? id : -1;
            },
            [this](const QString& text) { CloudLog(text); });
        FileTransfers->OnIncomingRequest = [this](const QString& resourceId, const QString& peer,
                                                  const QString& sessionId,
                                                  std::unique_ptr<QIODevice>& stream, const QString& newId) {
            return OnIncomingRequest(resourceId, peer, sessionId, stream, newId);
        };
        FileTransfers->OnTransferStatus = [this](FileTransfer& transfer) { OnTransferStatus(transfer); };
    });
    Guarded(*this, "CloudMain: Error creating class 3", [&] {
        // An empty ClientID in the options falls back to this machine's MAC text, so SourceID
        // reads for example "AA-BB-CC-DD-EE-FF:CLIENT_ZTM".
        ClientID = options.ClientID.isEmpty() ? LocalMacText() : options.ClientID;
        Software = software;
        SoftwareVersion = softwareVersion;
        SourceID = ClientID + QLatin1Char(':') + ClientType(Software);
    });
    Guarded(*this, "CloudMain: Error creating class 4", [&] {
        // ReturnPath needs SourceID from the group before; if that group threw, SourceID is still
        // empty and only the prefix remains.
        ReturnPath = CLIENT_TOPIC_PREFIX + SourceID;
        StartTimestamp = GetTime();
        CloudLog(QStringLiteral("CloudMainClass Initiated: ") + Software);
        CloudLog(QStringLiteral("Framework version: ") + FRAMEWORK_VERSION + QStringLiteral(" - ") +
                 FRAMEWORK_DATE);
    });
}

CloudMainClass::~CloudMainClass() {
    CloudLog(QStringLiteral("Deconstruct CloudMain. Disconnecting socket"));
    // The timers stop first so no tick runs against the objects being torn down.
    if (MainTimer != nullptr)
        MainTimer->stop();
    if (ProcessRxTimer != nullptr)
        ProcessRxTimer->stop();
    if (Comm != nullptr && Comm->SocketActive() && Comm->CloudStompSocket() != nullptr)
        Comm->CloudStompSocket()->Close();
    // The glue goes before the lists, so no late socket event finds them gone.
    delete Comm;
    Comm = nullptr;
}

TCloudStompClient* CloudMainClass::StompClient() const {
    return Comm != nullptr ? Comm->CloudStompSocket() : nullptr;
}

QString CloudMainClass::ClientType(const QString& software) {
    static const struct {
        const char* Pattern;
        const char* Type;
    } types[] = {
        {"Korvex Client", "CLIENT_KORVEX2CLIENT"},
        {"Korvex", "CLIENT_KORVEX2SERVER"},
        {"ZTM", "CLIENT_ZTM"},
        {"Velun", "CLIENT_VELUN"},
        {"xNT Gateway", "CLIENT_XNTGATEWAY"},
        {"Unitscope", "CLIENT_UNITSCOPE"},
        {"Agent", "CLIENT_UPDATEAGENT"},
    };
    // Entries are tried in table order and the first one for which SearchText gives a value above
    // zero wins, so a text that fits several patterns takes the earliest type.
    for (const auto& entry : types)
        if (SearchText(software, QString::fromLatin1(entry.Pattern)) > 0)
            return QString::fromLatin1(entry.Type);
    return QStringLiteral("CLIENT_UNKNOWN");
}

QString CloudMainClass::LocalMacText() {
    // The first interface that is up, is not loopback and has a real hardware address.
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString address = iface.hardwareAddress();
        // A hardware address "aa:bb:cc:dd:ee:ff" leaves 12 digits and is returned as
        // "AA-BB-CC-DD-EE-FF"; interfaces with a differently sized or all-zero address are passed
        // over.
        const QString digits = QString(address).remove(QLatin1Char(':'));
        if (digits.size() != 12 || digits == QStringLiteral("000000000000"))
            continue;
        return address.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return QStringLiteral("NoMacRetrieved");
}

QString CloudMainClass::GetTime() {
    // Zero-padded, 24-hour local time; no time zone is included.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void CloudMainClass::CloudLog(const QString& text) {
    // Texts are cut to LOG_LIMIT (5000) characters; without an application, nothing is logged.
    if (Application != nullptr)
        Application->Log(text.left(LOG_LIMIT));
}

void CloudMainClass::CloudEvent(int code, const QString& objectText, const QString& freeText) {
    if (Application != nullptr)
        Application->Event(code, objectText, freeText);
}

void CloudMainClass::AddFormatMarker(CloudIP_OutMessageClass& message) {
    // Format 1 gets its fourth marker byte changed to 1, and every other format is sent with the
    // format-2 marker. These are the two prefixes ProcessRxTimerEvent recognises.
    QByteArray marker("\x08\x08\x05\x02\x01", 5);
    if (message.Format == 1)
        marker[3] = 1;
    message.Data.prepend(marker);
    // Length counts the marker as well, so a 100-byte text goes out as 105 bytes.
    message.Length = static_cast<int>(message.Data.size());
}

void CloudMainClass::TransmitMessage(CloudIP_OutMessageClass& message) {
    TCloudStompClient* client = StompClient();
    // Without a connected STOMP client the send is skipped silently; a message kept in PendingOut
    // still gets its retries from CheckOutMessages.
    if (client == nullptr || !client->SocketConnected)
        return;
    CloudLog(QStringLiteral("Cloud TX. Length: ") + QString::number(message.Length) +
             QStringLiteral(". MessType: ") + QString::number(message.MessType) + QStringLiteral(". Path: ") +
             QString::fromLatin1(message.Path) + QStringLiteral(". Destination: ") + message.Destination);
    client->SendBin(message.Path, message.Data, QByteArray::number(message.ID));
}

void CloudMainClass::SendCloudMessage(const QByteArray& text, int code, const QString& path,
                                      const QString& destination, int format) {
    try {
        auto message = std::make_unique<CloudIP_OutMessageClass>();
        message->FromBroker = 0;
        message->Data = text;
        message->Length = static_cast<int>(text.size());
        message->Destination = destination;
        // An empty path sends to the database's default service path.
        message->Path = (path.isEmpty() ? Database.DefaultServicePath() : path).toLatin1();
        message->MessType = code;
        message->Format = static_cast<quint8>(format);
        // Each call takes a new number whether or not the message reaches the socket, so numbers
        // keep rising even while disconnected.
        message->ID = MessageCounter++;
        AddFormatMarker(*message);
        TransmitMessage(*message);
        // The signal and the ID read happen before the move into PendingOut, because the pointer
        // is empty after the move. The messageSent signal also fires when TransmitMessage skipped
        // the send.
        Q_EMIT messageSent(message->ID, code, destination);
        if (CloudCodeTable::KeptForAck(code))
            PendingOut.push_back(std::move(message));
    } catch (const std::exception& error) {
        CloudLog(QStringLiteral("SendCloudMessage error: ") + QString::fromLatin1(error.what()));
    }
}

void CloudMainClass::CheckOutMessages() {
    // Transfers hear of their lost messages after the walk: aborting one sends a message.
    QList<int> dropped;
    for (auto it = PendingOut.begin(); it != PendingOut.end();) {
        CloudIP_OutMessageClass& message = **it;
        // Each call counts the retry timer down once; when it reaches zero the message is re-sent
        // and rearmed to 20 calls, up to five retries.
        if (message.RetryTimer > 0)
            --message.RetryTimer;
        if (message.RetryTimer == 0) {
            // After the fifth retry, the next time the countdown reaches zero the message is
            // removed and reported as dropped.
            if (message.RetryCount < 5) {
                message.RetryTimer = 20;
                ++message.RetryCount;
                CloudLog(QStringLiteral("IP_OutMessage Retry (") + QString::number(message.RetryCount) +
                         QStringLiteral("). ID: ") + QString::number(message.ID) +
                         QStringLiteral(". Type: ") + QString::number(message.MessType) +
                         QStringLiteral(". Path: ") + QString::fromLatin1(message.Path));
                TransmitMessage(message);
            } else {
                CloudLog(QStringLiteral("IP_OutMessage Timeout: ") + QString::number(message.ID) +
                         QStringLiteral(". Type: ") + QString::number(message.MessType) +
                         QStringLiteral(". Path: ") + QString::fromLatin1(message.Path));
                dropped.append(message.ID);
                // erase hands back the next element, so continue skips the increment that would
                // otherwise jump over it.
                it = PendingOut.erase(it);
                continue;
            }
        }
        ++it;
    }
    for (const int id : dropped)
        FileTransfers->MessageDropped(id);
}

void CloudMainClass::RemoveAckedMessage(const QString& ackId) {
    for (auto it = PendingOut.begin(); it != PendingOut.end(); ++it) {
        // The match is on the decimal text of the number: "42" finds ID 42 but "042" does not.
        // Only the first match is removed, and an unknown AckID changes nothing.
        if (QString::number((*it)->ID) == ackId) {
            CloudLog(QStringLiteral("Cloud Ack Found: ") + QString::number((*it)->ID));
            PendingOut.erase(it);
            return;
        }
    }
}

void CloudMainClass::QueueInMessage(std::unique_ptr<CloudIP_InMessageClass> message) {
    try {
        // A flood must not eat the memory: the oldest waiting message gives way.
        if (RxQueue.size() >= static_cast<size_t>(MAX_QUEUED_MESSAGES)) {
            CloudLog(QStringLiteral("Cloud receive queue full. Oldest message dropped"));
            RxQueue.pop_front();
        }
        RxQueue.push_back(std::move(message));
        // The timer stops itself when the queue empties, so a new message restarts it; with
        // RunTimers false the caller drives ProcessRxTimerEvent instead.
        if (ProcessRxTimer != nullptr && !ProcessRxTimer->isActive() && RunTimers)
            ProcessRxTimer->start();
    } catch (const std::exception&) {
        CloudLog(QStringLiteral("Unable to add incoming message to queue"));
    }
}

void CloudMainClass::ProcessRxTimerEvent() {
    try {
        // Only the messages already waiting when the tick starts are handled; anything queued
        // meanwhile waits for the next tick, which bounds one tick's work.
        const size_t count = RxQueue.size();
        for (size_t k = 0; k < count && !RxQueue.empty(); ++k) {
            // Taken off the queue first: whatever happens to it, it never blocks the ones behind it.
            std::unique_ptr<CloudIP_InMessageClass> message = std::move(RxQueue.front());
            RxQueue.pop_front();
            try {
                CloudLog(QStringLiteral("*** Process CloudInMessage: ") + QString::number(k) +
                         QStringLiteral(". Len: ") + QString::number(message->Length));
                if (message->FromBroker == 1) {
                    if (message->Data.isEmpty()) {
                        CloudLog(QStringLiteral("DataLength == NULL"));
                        // An empty broker message is skipped, and it is destroyed when message
                        // goes out of scope.
                        continue;
                    }
                    // A recognised 5-byte marker sets Format and is cut off. A broker message
                    // without one keeps the Format it came with, so with Format 0 it is only
                    // logged.
                    if (message->Data.startsWith(QByteArray("\x08\x08\x05\x01\x01", 5))) {
                        message->Format = 1;
                        message->Data.remove(0, 5);
                    } else if (message->Data.startsWith(QByteArray("\x08\x08\x05\x02\x01", 5))) {
                        message->Format = 2;
                        message->Data.remove(0, 5);
                    }
                }
                // Processed guards against handling the same message twice. Format-1 messages are
                // marked but never parsed.
                if (message->Format != 0 && message->Processed == 0) {
                    message->Processed = 1;
                    if (message->Format == 2)
                        ParseCloudInMessage(*message);
                }
            } catch (const std::exception&) {
                CloudLog(QStringLiteral("CloudProcess Error"));
            }
        }
        if (RxQueue.empty() && ProcessRxTimer != nullptr)
            ProcessRxTimer->stop();
    } catch (const std::exception&) {
        CloudLog(QStringLiteral("ProcessRxTimerEvent error"));
    }
}

void CloudMainClass::ParseCloudInMessage(CloudIP_InMessageClass& message) {
    try {
        CloudJson::Ptr root = CloudJson::Parse(message.Data);
        // Only a non-empty JSON object with a non-empty "MESSAGE" object is handled; anything else
        // is dropped quietly.
        if (!root || !cJSON_IsObject(root.get()) || root->child == nullptr)
            return;
        const cJSON* object = CloudJson::Object(root.get(), "MESSAGE");
        if (object == nullptr || object->child == nullptr)
            return;
        const QString dest = CloudJson::Text(object, "DestinationID");
        const QString src = CloudJson::Text(object, "SourceID");
        CloudLog(QStringLiteral("Service message object found. DestinationID: ") + dest +
                 QStringLiteral(". SourceID: ") + src);
        // The message is accepted when it is addressed to everyone or to this client, does not
        // come from this client, and its sender ID is longer than one character. An unknown sender
        // gets a new service entry.
        if ((dest == QStringLiteral("broadcast") || dest == SourceID) && src != SourceID && src.size() > 1) {
            CloudServiceClass* service = FindService(src);
            if (service != nullptr) {
                CloudLog(QStringLiteral("CloudService found: ") + src);
            } else {
                CloudLog(QStringLiteral("CloudService not found. Creating new"));
                service = AddService(src, nullptr);
            }
            CloudLog(QStringLiteral("Parse CloudService Data (Len: ") + QString::number(message.Length) +
                     QStringLiteral("): ") + QString::fromLatin1(message.Data));
            try {
                // The object points into root, which lives until this function returns, so
                // ParseData may use it only during the call.
                service->ParseData(message, object);
            } catch (const std::exception&) {
                CloudLog(QStringLiteral("CloudService->ParseData error"));
            }
        } else if (src == SourceID && QString::fromLatin1(message.Path) == ReturnPath) {
            CloudLog(QStringLiteral("My own CloudPacket. SourceID: ") + src);
            BrokerEcho();
        }
    } catch (const std::exception& error) {
        CloudLog(QStringLiteral("Parse CloudService Error: ") + QString::fromLatin1(error.what()));
    }
}

CloudServiceClass* CloudMainClass::FindService(const QString& sourceId) const {
    for (const auto& service : Services)
        if (service->SourceID == sourceId)
            return service.get();
    return nullptr;
}

CloudServiceClass* CloudMainClass::AddService(const QString& sourceId, const CloudServiceClass* keep) {
    if (CloudServiceClass* found = FindService(sourceId))
        return found;
    if (Services.size() >= static_cast<size_t>(MAX_SERVICES)) {
        // A full registry gives up a service that is no longer alive first, else the one closest
        // to timing out; never the one whose message is being handled.
        auto victim = Services.end();
        for (auto it = Services.begin(); it != Services.end(); ++it) {
            if (it->get() == keep)
                continue;
            // The smallest Timeout wins, and the walk stops at the first one at or below zero.
            // With timeouts 30, 0 and 5, the entry with 0 is removed.
            if (victim == Services.end() || (*it)->Timeout < (*victim)->Timeout)
                victim = it;
            if ((*victim)->Timeout <= 0)
                break;
        }
        if (victim != Services.end()) {
            CloudLog(QStringLiteral("CloudService removed: ") + (*victim)->SourceID);
            Services.erase(victim);
        }
    }
    // At the cap, one eviction is followed by one addition, so the registry stays at MAX_SERVICES
    // (256).
    Services.push_back(std::make_unique<CloudServiceClass>(*this, sourceId));
    return Services.back().get();
}

cJSON* CloudMainClass::NewMessageObject(const QString& destination, const QString& messageType,
                                        const QString& messageId) {
    // The returned object is not owned by anyone; the caller must add it to a parent or delete it.
    cJSON* object = cJSON_CreateObject();
    CloudJson::AddText(object, "DestinationID", destination);
    CloudJson::AddText(object, "SourceID", SourceID);
    CloudJson::AddText(object, "ReturnPath", ReturnPath);
    // A null text leaves "MessageID" out, as CreateAck does; an empty but non-null text still adds
    // the member.
    if (!messageId.isNull())
        CloudJson::AddText(object, "MessageID", messageId);
    CloudJson::AddText(object, "MessageType", messageType);
    CloudJson::AddText(object, "Software", Software);
    CloudJson::AddText(object, "SoftwareVersion", SoftwareVersion);
    return object;
}

void CloudMainClass::CreateAck(CloudServiceClass& service, const QString& messageId) {
    CloudJson::Ptr root(cJSON_CreateObject());
    cJSON* object = NewMessageObject(service.SourceID, QStringLiteral("Ack"), QString());
    CloudJson::AddText(object, "AckID", messageId);
    // From here the root owns the envelope, and ToString then consumes the root, so nothing is
    // left to free.
    cJSON_AddItemToObject(root.get(), "MESSAGE", object);
    const QByteArray text = CloudJson::ToString(std::move(root));
    if (text.isEmpty()) {
        CloudLog(QStringLiteral("cJSONToString() error"));
        return;
    }
    CloudLog(QStringLiteral("TX: Create Ack (") + QString::number(text.size()) + QStringLiteral("): ") +
             QString::fromLatin1(text));
    // Code 1 is not kept for acknowledgement, so an ack is sent once and never retried. It goes to
    // the service's ReturnPath in format 2.
    SendCloudMessage(text, CODE_ACK, service.ReturnPath, service.SourceID, 2);
}

void CloudMainClass::SetMonitorOnline(bool online) {
    // The signal fires only on a real change, so repeated reports of the same state stay quiet.
    if (IsMonitorOnline == online)
        return;
    IsMonitorOnline = online;
    Q_EMIT monitorOnlineChanged(online);
}
