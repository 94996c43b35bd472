/*
 * Runs a simulated monitor service and update service as a STOMP client of a real broker. The
 * constructor connects a TCloudStompClient to a QTcpSocket in both directions: the client's socket
 * commands become socket calls, and socket events and bytes go back into the client. A one-second
 * timer reopens the connection while the socket is unconnected. On each connect, OnConnected
 * subscribes to three topics, and ready() follows the third receipt. OnMessage parses incoming
 * marker-prefixed JSON envelopes and routes them to HandleMonitor or HandleUpdate, which reply on
 * the sender's ReturnPath through Envelope and SendEnvelope. File transfers are left to
 * CloudSimFiles.
 */
#include "sim/CloudSimServices.h"

#include "core/cloud/stomp/TCloudStompClient.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>
#include <cjson/cJSON.h>

namespace {

// Every envelope body is this five-byte prefix followed by JSON. SendEnvelope adds it, and
// OnMessage drops bodies that lack it.
const QByteArray JSON_MARKER("\x08\x08\x05\x02\x01", 5);

QString Member(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    // Unlike the helper in CloudSimFiles, numbers are accepted and truncated toward zero, so 42.9
    // reads as "42". Any other type reads as empty.
    if (cJSON_IsString(item) && item->valuestring != nullptr)
        return QString::fromLatin1(item->valuestring);
    if (cJSON_IsNumber(item))
        return QString::number(static_cast<qint64>(item->valuedouble));
    return {};
}

void Add(cJSON* object, const char* name, const QString& value) {
    cJSON_AddItemToObject(object, name, cJSON_CreateString(value.toLatin1().constData()));
}

// Takes ownership of root and frees it, together with any PARAMS attached to it. A failed print
// gives an empty array.
QByteArray Print(cJSON* root) {
    char* text = cJSON_PrintUnformatted(root);
    QByteArray bytes = text != nullptr ? QByteArray(text) : QByteArray();
    cJSON_free(text);
    cJSON_Delete(root);
    return bytes;
}

} // namespace

CloudSimServices::CloudSimServices(const Options& options, QObject* parent)
    : QObject(parent), Settings(options), FileServer(options.FilesFolder, options.Faults) {
    // Fixed at construction, and reported in every ping reply unless ChangeTimestamp replaces it.
    StartTimestamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Reconnect = new QTimer(this);
    Reconnect->setInterval(1000);
    connect(Reconnect, &QTimer::timeout, this, [this] {
        // The timer runs all the time, but only an unconnected socket is reopened, so an attempt
        // already in progress is left alone.
        if (Socket->state() == QAbstractSocket::UnconnectedState)
            Stomp->DoOpen();
    });

    Socket = new QTcpSocket(this);
    Stomp = new TCloudStompClient(this);
    Stomp->TestConnection = false;
    Stomp->SetServerAddr(Settings.Broker.toLatin1());
    Stomp->OnSocketCommand = [this](TCloudStompClient*, const QByteArray& command, const QByteArray& data) {
        if (command == "CONNECT") {
            const QList<QByteArray> parts = data.split(':');
            Socket->connectToHost(QString::fromLatin1(parts.value(0)),
                                  static_cast<quint16>(parts.value(1).toUInt()));
        } else if (command == "SEND") {
            if (Socket->state() == QAbstractSocket::ConnectedState)
                Socket->write(data);
        } else if (command == "DISCONNECT") {
            Socket->disconnectFromHost();
        }
    };
    Stomp->OnConnect = [this](TCloudStompClient*, std::unique_ptr<TStompFrame>) { OnConnected(); };
    Stomp->OnReceipt = [this](TCloudStompClient*, const QByteArray&) {
        // The three receipts match the three subscriptions in OnConnected. Ready is cleared on
        // disconnect, so each reconnect emits ready() again.
        if (++Receipts == 3 && !Ready) {
            Ready = true;
            Q_EMIT ready();
        }
    };
    Stomp->OnMessage = [this](TCloudStompClient*, std::unique_ptr<TStompFrame> frame) {
        OnMessage(frame->GetValue("destination"), frame->Body);
    };
    Stomp->OnError = [this](TCloudStompClient*, const QByteArray& msg, const QByteArray&) {
        Q_EMIT logLine(QStringLiteral("broker error: ") + QString::fromLatin1(msg));
    };
    connect(Socket, &QTcpSocket::connected, this, [this] {
        // The client's connected flag is kept in step with the socket before the client is
        // notified.
        Stomp->SocketConnected = true;
        Stomp->OnMySocketConnect();
    });
    connect(Socket, &QTcpSocket::disconnected, this, [this] {
        Stomp->SocketConnected = false;
        Stomp->OnMySocketDisconnect();
        const bool wasReady = Ready;
        Ready = false;
        Receipts = 0;
        // lost() follows only a connection that had become ready, so a failed connect attempt
        // emits nothing.
        if (wasReady)
            Q_EMIT lost();
    });
    connect(Socket, &QTcpSocket::readyRead, this, [this] {
        try {
            Stomp->OnMySocketRead(Socket->readAll());
        } catch (const EStomp& error) {
            Q_EMIT logLine(QStringLiteral("bad frame from the broker: ") +
                           QString::fromLatin1(error.Message()));
            // The partly read frame is discarded and the socket dropped, so the next connection
            // starts from a fresh byte stream. The timer then reconnects.
            Stomp->ClearBuffer();
            Socket->abort();
        }
    });
}

CloudSimServices::~CloudSimServices() {
    Stop();
}

void CloudSimServices::Start() {
    // Cleared so that Stop works again after a restart.
    Stopping = false;
    Reconnect->start();
    Stomp->DoOpen();
}

void CloudSimServices::Stop() {
    if (Stopping)
        return;
    Stopping = true;
    Reconnect->stop();
    // A connected socket gets a STOMP DISCONNECT and up to one second to close. Otherwise abort
    // cancels any pending connect.
    if (Socket->state() == QAbstractSocket::ConnectedState) {
        Stomp->Disconnect();
        Socket->flush();
        Socket->disconnectFromHost();
        if (Socket->state() != QAbstractSocket::UnconnectedState)
            Socket->waitForDisconnected(1000);
    } else {
        Socket->abort();
    }
}

void CloudSimServices::OnConnected() {
    // Real receipts ("receipt", not the client's "receipt-id") tell when each subscription is in
    // place, so a test never polls before the services listen.
    Receipts = 0;
    // Three subscriptions, each answered by one receipt counted in OnReceipt.
    Stomp->Subscribe(DEFAULT_PATH.toLatin1(), TAckMode::AUTO, QByteArray(), {{"receipt", "sub-default"}});
    Stomp->Subscribe(MONITOR_PATH.toLatin1(), TAckMode::AUTO, QByteArray(), {{"receipt", "sub-monitor"}});
    Stomp->Subscribe(UPDATE_PATH.toLatin1(), TAckMode::AUTO, QByteArray(), {{"receipt", "sub-update"}});
}

// MessageID and AckID are left out when empty, and the command member when commandKey is null, so
// one builder makes responses, acks and pings. params becomes part of the tree and is freed by
// Print.
QByteArray CloudSimServices::Envelope(const QString& source, const QString& sourcePath,
                                      const QString& software, const QString& destination,
                                      const QString& messageType, const QString& messageId,
                                      const QString& ackId, const char* commandKey, const QString& command,
                                      cJSON* params) {
    cJSON* root = cJSON_CreateObject();
    cJSON* message = cJSON_CreateObject();
    Add(message, "DestinationID", destination);
    Add(message, "SourceID", source);
    Add(message, "ReturnPath", sourcePath);
    if (!messageId.isEmpty())
        Add(message, "MessageID", messageId);
    Add(message, "MessageType", messageType);
    Add(message, "Software", software);
    Add(message, "SoftwareVersion", QStringLiteral("1.0.0"));
    if (!ackId.isEmpty())
        Add(message, "AckID", ackId);
    if (commandKey != nullptr)
        Add(message, commandKey, command);
    if (params != nullptr)
        cJSON_AddItemToObject(message, "PARAMS", params);
    cJSON_AddItemToObject(root, "MESSAGE", message);
    return Print(root);
}

void CloudSimServices::SendEnvelope(const QString& path, const QByteArray& json) {
    Stomp->SendBin(path.toLatin1(), JSON_MARKER + json, QByteArray());
}

void CloudSimServices::OnMessage(const QByteArray& destination, const QByteArray& body) {
    if (!body.startsWith(JSON_MARKER))
        return;
    // Parsing starts after the five-byte prefix. A parse failure leaves root null, and the message
    // is then dropped.
    cJSON* root = cJSON_ParseWithLength(body.constData() + 5, static_cast<size_t>(body.size() - 5));
    const cJSON* message = cJSON_GetObjectItemCaseSensitive(root, "MESSAGE");
    if (cJSON_IsObject(message)) {
        const QString target = Member(message, "DestinationID");
        const QString source = Member(message, "SourceID");
        const QString returnPath = Member(message, "ReturnPath");
        const QString messageType = Member(message, "MessageType");
        const QString command = Member(message, "Command");
        const QString messageId = Member(message, "MessageID");
        const QString ackId = Member(message, "AckID");
        const cJSON* params = cJSON_GetObjectItemCaseSensitive(message, "PARAMS");
        // Lists each source once, in the order first heard.
        if (!source.isEmpty() && !Clients.contains(source))
            Clients.append(source);
        Q_EMIT logLine(QStringLiteral("from ") + source + QStringLiteral(" on ") +
                       QString::fromLatin1(destination) + QStringLiteral(": ") + messageType +
                       QLatin1Char(' ') + command);
        // An Ack counts only for a ping still pending, and removing it means a repeated Ack is not
        // counted twice.
        if (messageType == QStringLiteral("Ack") && PendingPings.remove(ackId))
            ++PingsAcknowledged;
        // Broadcasts go to the monitor unless they arrive on the update topic. The update service
        // answers only its own id.
        const bool toMonitor = target == MONITOR_ID || (target == QStringLiteral("broadcast") &&
                                                        destination != UPDATE_PATH.toLatin1());
        if (toMonitor)
            HandleMonitor(source, returnPath, messageType, command, messageId, params);
        else if (target == UPDATE_ID)
            HandleUpdate(source, returnPath, messageType, command, messageId, params);
    }
    cJSON_Delete(root);
}

void CloudSimServices::HandleMonitor(const QString& source, const QString& returnPath,
                                     const QString& messageType, const QString& command,
                                     const QString& messageId, const cJSON* params) {
    if (Settings.Silent || returnPath.isEmpty())
        return;
    const QString software = QStringLiteral("Nebryn SERVICE_MONITOR");
    if (command == QStringLiteral("Post.Ping")) {
        if (Settings.Malformed)
            SendMalformed(returnPath, source);
        // The poll count is appended so consecutive replies differ even within one millisecond.
        // PollsAnswered grows after each reply.
        if (Settings.ChangeTimestamp)
            StartTimestamp =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                QLatin1Char('#') + QString::number(PollsAnswered);
        cJSON* reply = cJSON_CreateObject();
        Add(reply, "StartTimestamp", StartTimestamp);
        Add(reply, "MonitorName", MONITOR_NAME);
        Add(reply, "Contact", QStringLiteral("Service desk"));
        Add(reply, "ContactNr", QStringLiteral("+46 000 000 00"));
        Add(reply, "ContactEmail", QStringLiteral("support@example.invalid"));
        cJSON* services = cJSON_CreateArray();
        auto addService = [services](const QString& id, const QString& path, const QString& serviceSoftware) {
            cJSON* entry = cJSON_CreateObject();
            Add(entry, "SourceID", id);
            Add(entry, "ReturnPath", path);
            Add(entry, "Status", QStringLiteral("1"));
            Add(entry, "Timeout", QStringLiteral("120"));
            Add(entry, "Software", serviceSoftware);
            Add(entry, "SoftwareVersion", QStringLiteral("1.0.0"));
            cJSON_AddItemToArray(services, entry);
        };
        addService(MONITOR_ID, MONITOR_PATH, software);
        addService(UPDATE_ID, UPDATE_PATH, QStringLiteral("Nebryn SERVICE_UPDATE"));
        // Extra ids are padded to five digits while paths are not: i = 3 gives
        // "SIM-00003:SERVICE_EXTRA" on ".../Nebryn.Service.Extra3".
        for (int i = 0; i < Settings.ExtraServices; ++i)
            addService(QStringLiteral("SIM-%1:SERVICE_EXTRA").arg(i, 5, 10, QLatin1Char('0')),
                       QStringLiteral("/topic/Nebryn.Service.Extra%1").arg(i), QStringLiteral("Extra"));
        cJSON_AddItemToObject(reply, "Services", services);
        // The request's MessageID goes back as AckID, and the response carries no MessageID of its
        // own.
        SendEnvelope(returnPath,
                     Envelope(MONITOR_ID, MONITOR_PATH, software, source, QStringLiteral("Response"),
                              QString(), messageId, "Response", QStringLiteral("Response.Ping"), reply));
        ++PollsAnswered;
        // Each source is pinged only once. The ping's MessageID stays in PendingPings until an Ack
        // removes it.
        if (Settings.PingClients && !PingedClients.contains(source)) {
            PingedClients.insert(source);
            const QString id = QString::number(NextMessageId++);
            PendingPings.insert(id);
            SendEnvelope(returnPath,
                         Envelope(MONITOR_ID, MONITOR_PATH, software, source, QStringLiteral("Ping"), id,
                                  QString(), nullptr, QString(), nullptr));
        }
    } else if (command == QStringLiteral("Request.Login")) {
        const bool accepted = Member(params, "Username") == USER && Member(params, "Password") == PASSWORD;
        cJSON* reply = cJSON_CreateObject();
        // A success gives "S-1", "S-2" and so on, and a failure gives "0". LoginsAnswered counts
        // both.
        Add(reply, "SessionID", accepted ? QStringLiteral("S-%1").arg(++Sessions) : QStringLiteral("0"));
        Add(reply, "SubClient", QStringLiteral("0"));
        SendEnvelope(returnPath,
                     Envelope(MONITOR_ID, MONITOR_PATH, software, source, QStringLiteral("Response"),
                              QString(), messageId, "Response", QStringLiteral("Response.Login"), reply));
        ++LoginsAnswered;
    } else if (!messageId.isEmpty() && messageType != QStringLiteral("Ack") &&
               messageType != QStringLiteral("Response")) {
        // Other messages with a MessageID get a bare Ack, except Acks and Responses, so two sides
        // never ack each other's acks.
        SendEnvelope(returnPath, Envelope(MONITOR_ID, MONITOR_PATH, software, source, QStringLiteral("Ack"),
                                          QString(), messageId, nullptr, QString(), nullptr));
    }
}

void CloudSimServices::HandleUpdate(const QString& source, const QString& returnPath,
                                    const QString& messageType, const QString& command,
                                    const QString& messageId, const cJSON* params) {
    if (returnPath.isEmpty())
        return;
    const QString software = QStringLiteral("Nebryn SERVICE_UPDATE");
    if (command == QStringLiteral("Request.FileData")) {
        // A null answer means none is due: the transfer is unknown, or the answer was dropped on
        // purpose. Envelope takes ownership of the answer.
        if (cJSON* answer = FileServer.HandleRequest(source, messageId, params))
            SendEnvelope(returnPath, Envelope(UPDATE_ID, UPDATE_PATH, software, source,
                                              QStringLiteral("Response"), QString(), messageId, "Response",
                                              QStringLiteral("Response.FileData"), answer));
        return;
    }
    if (command == QStringLiteral("Post.FileData"))
        ++FileServer.Closed;
    if (command == QStringLiteral("Request.UpdateInfo")) {
        ++UpdateRequests;
        cJSON* reply = cJSON_CreateObject();
        cJSON_AddItemToObject(reply, "Packages",
                              FileServer.Packages(Member(params, "Product"), Member(params, "Package")));
        SendEnvelope(returnPath,
                     Envelope(UPDATE_ID, UPDATE_PATH, software, source, QStringLiteral("Response"), QString(),
                              messageId, "Response", QStringLiteral("Response.UpdateInfo"), reply));
    } else if (!messageId.isEmpty() && messageType != QStringLiteral("Ack") &&
               messageType != QStringLiteral("Response")) {
        SendEnvelope(returnPath, Envelope(UPDATE_ID, UPDATE_PATH, software, source, QStringLiteral("Ack"),
                                          QString(), messageId, nullptr, QString(), nullptr));
    }
}

void CloudSimServices::SendMalformed(const QString& path, const QString& client) {
    const QByteArray to = client.toLatin1();
    // The shared head leaves the object open, so each variant appends its own members and closing
    // braces.
    const QByteArray head = "{\"MESSAGE\":{\"DestinationID\":\"" + to + "\",\"SourceID\":\"" +
                            MONITOR_ID.toLatin1() + "\",\"ReturnPath\":\"" + MONITOR_PATH.toLatin1() + "\",";
    const QByteArray dup =
        head + "\"MessageID\":\"9999\",\"MessageType\":\"Post\",\"Command\":\"Post.Nothing\"}}";
    // In order: an empty body, one with no prefix, one with a different five-byte prefix, the
    // prefix alone, broken and truncated JSON, an array, no MESSAGE, numeric ids, a message for
    // another client, a Response with a wrongly typed Services, the same MessageID twice, and a 5
    // MiB Command.
    const QList<QByteArray> bodies = {
        QByteArray(),
        head + "\"MessageType\":\"Ping\"}}", // no marker
        QByteArray("\x08\x08\x05\x01\x01", 5) + head + "\"MessageType\":\"Ping\"}}",
        JSON_MARKER,
        JSON_MARKER + "{not json",
        JSON_MARKER + head.left(30),
        JSON_MARKER + "[1,2,3]",
        JSON_MARKER + "{\"OTHER\":{}}",
        JSON_MARKER + "{\"MESSAGE\":{\"DestinationID\":1,\"SourceID\":2}}",
        JSON_MARKER +
            "{\"MESSAGE\":{\"DestinationID\":\"00-11-22-33-44-55:CLIENT_UNITSCOPE\",\"SourceID\":\"X-1\"}}",
        JSON_MARKER + head +
            "\"MessageType\":\"Response\",\"Response\":\"Response.Ping\",\"PARAMS\":{\"Services\":7}}}",
        JSON_MARKER + dup,
        JSON_MARKER + dup,
        JSON_MARKER + head + "\"MessageType\":\"Post\",\"Command\":\"" + QByteArray(5 * 1024 * 1024, 'x') +
            "\"}}",
    };
    // Sent raw in list order. Unlike SendEnvelope, nothing is prefixed here.
    for (const QByteArray& body : bodies)
        Stomp->SendBin(path.toLatin1(), body, QByteArray());
}
