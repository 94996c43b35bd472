#pragma once

#include "sim/CloudSimFiles.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

struct cJSON;
class QTcpSocket;
class QTimer;
class TCloudStompClient;

// Scripted cloud services on a real broker: a monitor service that answers polls and logins and
// pings the clients it hears from, and an update service that answers update requests. They
// speak the cloud envelope to the client from the outside, and can misbehave on purpose.
class CloudSimServices : public QObject {
    Q_OBJECT
public:
    static inline const QString MONITOR_ID = QStringLiteral("SIM-0001:SERVICE_MONITOR");
    static inline const QString MONITOR_PATH = QStringLiteral("/topic/Nebryn.Service.SimMonitor");
    static inline const QString UPDATE_ID = QStringLiteral("SIM-0001:SERVICE_UPDATE");
    static inline const QString UPDATE_PATH = QStringLiteral("/topic/Nebryn.Service.SimUpdate");
    static inline const QString DEFAULT_PATH = QStringLiteral("/topic/Nebryn.Service.DefaultCloudPathClient");
    static inline const QString MONITOR_NAME = QStringLiteral("Nebryn Monitor (simulated)");
    // The account the monitor accepts.
    static inline const QString USER = QStringLiteral("tech");
    static inline const QString PASSWORD = QStringLiteral("1234");

    struct Options {
        QString Broker;               // "host:port"
        bool Silent = false;          // the monitor answers nothing
        bool ChangeTimestamp = false; // every ping reply reports a new start
        bool Malformed = false;       // bad envelopes go to the client before each ping reply
        int ExtraServices = 0;        // extra entries in the monitor's service list
        bool PingClients = true;      // ping each client once after its first poll
        QString FilesFolder;          // the update service offers and sends the files in it
        CloudSimFiles::Faults Faults; // how the update service misbehaves when sending
    };

    explicit CloudSimServices(const Options& options, QObject* parent = nullptr);
    ~CloudSimServices() override;

    // Connects and subscribes; ready() follows once the broker has confirmed every subscription.
    // A lost broker is reconnected every second.
    void Start();
    void Stop();
    bool IsReady() const { return Ready; }

    int PollsAnswered = 0;
    int PingsAcknowledged = 0; // acks from clients to the monitor's pings
    int LoginsAnswered = 0;
    QStringList Clients; // SourceIDs heard from
    int UpdateRequests = 0;
    CloudSimFiles& Files() { return FileServer; }

Q_SIGNALS:
    void ready();
    void lost();
    void logLine(const QString& line);

private:
    void OnConnected();
    void OnMessage(const QByteArray& destination, const QByteArray& body);
    void HandleMonitor(const QString& source, const QString& returnPath, const QString& messageType,
                       const QString& command, const QString& messageId, const cJSON* params);
    void HandleUpdate(const QString& source, const QString& returnPath, const QString& messageType,
                      const QString& command, const QString& messageId, const cJSON* params);
    void SendEnvelope(const QString& path, const QByteArray& json);
    void SendMalformed(const QString& path, const QString& client);
    QByteArray Envelope(const QString& source, const QString& sourcePath, const QString& software,
                        const QString& destination, const QString& messageType, const QString& messageId,
                        const QString& ackId, const char* commandKey, const QString& command, cJSON* params);

    Options Settings;
    CloudSimFiles FileServer;
    QTcpSocket* Socket = nullptr;
    TCloudStompClient* Stomp = nullptr;
    QTimer* Reconnect = nullptr;
    bool Ready = false;
    bool Stopping = false;
    int Receipts = 0;
    int NextMessageId = 1;
    int Sessions = 0;
    QString StartTimestamp;
    QSet<QString> PingedClients;
    QSet<QString> PendingPings; // MessageIDs of pings not yet acknowledged
};
