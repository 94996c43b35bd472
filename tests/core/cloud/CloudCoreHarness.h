#pragma once

#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "core/cloud/stomp/StompFrameParser.h"
#include "core/cloud/stomp/TCloudStompClient.h"

#include <QList>
#include <QStringList>

// The application side of the cloud core, recording what reaches it.
struct FakeCloudApplication : ClientFunctionClass {
    QStringList Lines;
    QStringList Events; // "code|object|free"
    QStringList Incoming;

    CloudJson::Ptr IncomingData(const QString& command, const cJSON*) override {
        Incoming.append(command);
        return nullptr;
    }
    void CloudSmsNotification(const QString&, const QString&, const QString&, const QString&) override {}
    void Log(const QString& text) override { Lines.append(text); }
    void Event(int code, const QString& objectText, const QString& freeText) override {
        Events.append(QString::number(code) + QLatin1Char('|') + objectText + QLatin1Char('|') + freeText);
    }
    void SetBrokerServerInfo(const QStringList&, const QString&, const QString&) override {}
    void SetBrokerAccountInfo(const QString&, const QString&) override {}
    QString IncomingFilePath(const QString&) override { return {}; }
    void TransferProgress(const QString&, int) override {}
    void TransferFinished(const QString&, const QString&, const QString&) override {}

    bool Logged(const QString& line) const { return Lines.contains(line); }
};

// A cloud core with its timers stopped and its socket replaced by a recorder: a test plays the
// clock with Tick() and the broker with Deliver(), and reads what went out in Sent.
template <typename Application = FakeCloudApplication> struct BasicCloudCoreHarness {
    static inline const QString CLIENT_ID = QStringLiteral("02-00-00-00-00-01");
    static inline const QString SOURCE_ID = CLIENT_ID + QStringLiteral(":CLIENT_UNITSCOPE");
    static inline const QString RETURN_PATH = QStringLiteral("/topic/Nebryn.Client.") + SOURCE_ID;

    Application App;
    CloudMainClass Core{&App, QStringLiteral("Unitscope v2.0.16"), QStringLiteral("v2.0.16"),
                        CloudMainClass::Options{false, CLIENT_ID}};
    QList<TStompFrame> Sent;    // SEND socket commands, parsed back into frames
    QList<QByteArray> Connects; // CONNECT socket commands ("host:port")
    QList<int> SentAt;          // the tick of each frame in Sent
    QList<int> ConnectAt;       // the tick of each entry in Connects
    int Now = 0;
    TCloudStompClient* Hooked = nullptr;

    explicit BasicCloudCoreHarness(bool socketUp = true) {
        QObject::connect(&Core.Communication(), &CloudCommunicationClass::connectionCreated,
                         [this] { Hook(); });
        Hook();
        Hooked->SocketConnected = socketUp;
    }

    // A rebuilt connection has a new client: the recorder goes onto it again.
    void Hook() {
        Hooked = Core.StompClient();
        if (Hooked == nullptr)
            return;
        Hooked->OnSocketCommand = [this](TCloudStompClient*, const QByteArray& command,
                                         const QByteArray& data) {
            if (command == "CONNECT") {
                Connects.append(data);
                ConnectAt.append(Now);
            } else if (command == "DISCONNECT") {
                // What the glue does when its socket closes.
                if (Hooked->SocketConnected) {
                    Hooked->SocketConnected = false;
                    Hooked->OnMySocketDisconnect();
                }
            } else if (command == "SEND") {
                QByteArray copy = data;
                StompFrameParser::Result result = StompFrameParser::CreateFrame(copy);
                if (result.Frame) {
                    Sent.append(*result.Frame);
                    SentAt.append(Now);
                }
            }
        };
    }

    void Tick(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) {
            ++Now;
            Core.CountTimers();
        }
    }

    // The socket to the address last asked for connects and the broker answers CONNECTED.
    void AcceptConnection() {
        Hooked->SocketConnected = true;
        Hooked->OnMySocketConnect();
        Hooked->OnMySocketRead(QByteArray("CONNECTED\nversion:1.0\n\n") + QByteArray(1, '\0') + "\n");
    }

    // A message from the broker, marked as JSON unless marker says otherwise, then one receive pass.
    void Deliver(const QByteArray& json, const QString& path = RETURN_PATH,
                 const QByteArray& marker = QByteArray("\x08\x08\x05\x02\x01", 5)) {
        Queue(marker + json, path);
        Core.ProcessRxTimerEvent();
    }
    void Queue(const QByteArray& data, const QString& path = RETURN_PATH) {
        auto message = std::make_unique<CloudIP_InMessageClass>();
        message->Data = data;
        message->Length = static_cast<int>(data.size());
        message->Path = path.toLatin1();
        message->FromBroker = 1;
        Core.QueueInMessage(std::move(message));
    }

    // The JSON of a sent frame, without its marker.
    static CloudJson::Ptr Json(const TStompFrame& frame) { return CloudJson::Parse(frame.Body.mid(5)); }
    static QString Member(const TStompFrame& frame, const char* name) {
        CloudJson::Ptr root = Json(frame);
        return CloudJson::Text(CloudJson::Object(root.get(), "MESSAGE"), name);
    }
};

using CloudCoreHarness = BasicCloudCoreHarness<>;

// A service message in the envelope, built by hand the way a peer would write it.
inline QByteArray ServiceMessage(const QString& members) {
    return (QStringLiteral("{\"MESSAGE\":{") + members + QStringLiteral("}}")).toLatin1();
}
