#pragma once

#include "core/cloud/core/ClientFunctionClass.h"
#include "core/cloud/core/CloudDatabaseClass.h"
#include "core/cloud/core/CloudMessages.h"
#include "core/cloud/core/CloudServiceClass.h"
#include "core/cloud/stomp/CloudCommunicationHost.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CloudCommunicationClass;
class FileReceiver;
class FileTransfer;
class QIODevice;
class QTimer;
class TransferManager;
class TCloudStompClient;

// The cloud core: the workstation's identity on the broker, the message layer (envelope,
// numbering, acknowledgements, retries, the receive queue, the service registry and the dispatch
// of commands and responses) and the connection control that keeps a broker connection alive.
// Everything runs on the event-loop thread, driven by a 1-second and a 100-millisecond timer.
class CloudMainClass : public QObject, public CloudCommunicationHost {
    Q_OBJECT
public:
    static inline const QString FRAMEWORK_VERSION = QStringLiteral("Nebryn Client Framework v1.0.9");
    static inline const QString FRAMEWORK_DATE = QStringLiteral("2014-07-02");
    static inline const QString CLIENT_TOPIC_PREFIX = QStringLiteral("/topic/Nebryn.Client.");
    static constexpr int MAX_SERVICES = 256;
    static constexpr int MAX_QUEUED_MESSAGES = 10000;
    static constexpr int LOG_LIMIT = 5000;

    // Message type codes with a fixed meaning.
    static constexpr int CODE_ACK = 1;
    static constexpr int CODE_POLL = 2;
    static constexpr int CODE_LOGIN = 100;
    static constexpr int CODE_LOGOUT = 112;
    static constexpr int CODE_RESPONSE_POST = 505;
    static constexpr int CODE_RESPONSE_REQUEST = 506;

    // Events raised to the application.
    static constexpr int EVENT_BROKER_TIMEOUT = 10000;
    static constexpr int EVENT_BROKER_BACK = 10001;
    static constexpr int EVENT_MONITOR_LOST = 10002;
    static constexpr int EVENT_MONITOR_BACK = 10003;
    static constexpr int EVENT_LOGIN_ACCEPTED = 10004;
    static constexpr int EVENT_AUTO_LOGOUT = 10006;
    static constexpr int EVENT_LOGIN_REFUSED = 10007;

    struct Options {
        // The timers run by themselves; tests drive CountTimers and ProcessRxTimerEvent instead.
        bool RunTimers = true;
        // The workstation's identity; empty: the MAC text of this machine.
        QString ClientID;
    };

    CloudMainClass(ClientFunctionClass* application, const QString& software, const QString& softwareVersion,
                   const Options& options, QObject* parent = nullptr);
    CloudMainClass(ClientFunctionClass* application, const QString& software, const QString& softwareVersion,
                   QObject* parent = nullptr)
        : CloudMainClass(application, software, softwareVersion, Options{}, parent) {}
    ~CloudMainClass() override;

    // Fields; countdowns count seconds.
    int PollTimer = 0;
    int LoginRetryTimer = 0;
    QString StartTimestamp;
    QString IPAddress;
    QString ComputerName;
    quint32 MemoryUsage = 0;
    QString Software;
    QString SoftwareVersion;
    QString ClientID;
    QString SourceID;
    QString ReturnPath;
    QString SessionID;
    QString Username;
    QString Password;
    bool LoginFailReported = false;
    int AutoLogoutTimer = 0;
    int MonitorTimer = 0;
    QString MonitorDestination;
    QString MonitorPath;
    QString MonitorName;
    QString Contact;
    QString ContactNr;
    QString ContactEmail;
    QString MonitorStartTimestamp;
    int HostIndex = 255;
    quint8 ConnectTries = 0;
    bool BrokerTimeoutReported = false;
    int BrokerTimeoutTimer = 80;
    int BaseStompConnectionTimer = 1;
    bool Subscribed = false;
    int MessageCounter = 0;
    std::vector<std::unique_ptr<CloudServiceClass>> Services;
    std::deque<std::unique_ptr<CloudIP_InMessageClass>> RxQueue;
    std::vector<std::unique_ptr<CloudIP_OutMessageClass>> PendingOut;
    CloudDatabaseClass Database;

    QTimer* MainTimer = nullptr;
    QTimer* ProcessRxTimer = nullptr;
    CloudCommunicationClass& Communication() { return *Comm; }
    TCloudStompClient* StompClient() const;
    bool MonitorOnline() const { return IsMonitorOnline; }

    // The client type appended to SourceID for this Software text.
    static QString ClientType(const QString& software);
    // This machine's MAC text, or "NoMacRetrieved".
    static QString LocalMacText();
    // "yyyy-mm-dd hh:nn:ss" of the local time.
    static QString GetTime();

    // Message layer.
    void CloudLog(const QString& text) override;
    void CloudEvent(int code, const QString& objectText, const QString& freeText);
    void SendCloudMessage(const QByteArray& text, int code, const QString& path, const QString& destination,
                          int format);
    void CheckOutMessages();
    void RemoveAckedMessage(const QString& ackId);
    void QueueInMessage(std::unique_ptr<CloudIP_InMessageClass> message) override;
    void ProcessRxTimerEvent();
    void ParseCloudInMessage(CloudIP_InMessageClass& message);
    void CreateAck(CloudServiceClass& service, const QString& messageId);
    bool SendResponse(CloudServiceClass& service, const QString& command, const cJSON* params,
                      const QString& messageId);
    void SendCommand(const QString& target, int code, CloudJson::Ptr params, bool broadcastAllowed,
                     const QString& ackId);
    void SendCloudSmsEvent(CloudServiceClass& service, const QString& id, const QString& status);
    CloudServiceClass* FindService(const QString& sourceId) const;
    // Finds or adds the service; the registry stays capped, never evicting keep.
    CloudServiceClass* AddService(const QString& sourceId, const CloudServiceClass* keep);
    // The "MESSAGE" members every message starts with, in envelope order.
    cJSON* NewMessageObject(const QString& destination, const QString& messageType, const QString& messageId);

    // Connection control.
    void SetBrokerServerInfo(const QStringList& hosts, const QString& servicePath,
                             const QString& description);
    void SetBrokerAccountInfo(const QString& user, const QString& password);
    void MainTimerEvent();
    void CountTimers();
    void ConnectionCheck();
    void SendCloudPoll(bool selfAddressed);
    void SendLoginRequest(const QString& user, const QString& password, const QString& subClient);
    void SendLogoutRequest();
    void BrokerConnected() override;
    void SetNotSubscribed() override;
    void SetBaseStompConnectionTimer(int seconds) override { BaseStompConnectionTimer = seconds; }
    void BrokerEcho();
    void MonitorPingReply(CloudServiceClass& service, const cJSON* params);
    void LoginReply(const cJSON* params);
    void ServiceAck(CloudServiceClass& service);
    // "host:port" of the broker host in use; empty when there is none.
    QString BrokerHostText() const;

    // File transfer and updates.
    TransferManager& Transfers() { return *FileTransfers; }
    // The first live service whose SourceID contains the pattern, or null.
    CloudServiceClass* FirstLiveService(const QString& pattern) const;
    // Sends a copy of the update request's PARAMS to every live update service; how many got it.
    int SendUpdateRequest(const cJSON* params);
    // Downloads the resource into destination (through "<destination>.part") from preferredPeer
    // when it is a live service, else from the first live update service. Null when no service
    // can be asked or the file cannot be created; nothing is created then.
    FileReceiver* RequestUpdateFile(const QString& resourceId, const QString& destination,
                                    const QString& preferredPeer = QString());
    int OnIncomingRequest(const QString& resourceId, const QString& peer, const QString& sessionId,
                          std::unique_ptr<QIODevice>& stream, const QString& newId);
    void OnTransferStatus(FileTransfer& transfer);
    // While a received message is dispatched: its sender and its "AckID".
    QString DispatchSourceID;
    QString DispatchAckID;

Q_SIGNALS:
    // The broker accepted the STOMP connection.
    void brokerConnectedChanged();
    // A message went out: its number and code (the poll's number is what the monitor acknowledges).
    void messageSent(int id, int code, const QString& destination);
    // A service answered: its SourceID, "MessageType", command or response, and "AckID".
    void serviceMessage(const QString& sourceId, const QString& messageType, const QString& command,
                        const QString& ackId);
    // The monitor service answers (true) or was lost or the connection closed (false).
    void monitorOnlineChanged(bool online);
    // A transfer handled a message: its resource, state, size and bytes so far, and when it has
    // finished (state 4 to 6) the reason it failed, if it did.
    void transferStatus(const QString& resourceId, int state, quint64 totalSize, quint64 completed,
                        const QString& reason);

private:
    void TransmitMessage(CloudIP_OutMessageClass& message);
    void AddFormatMarker(CloudIP_OutMessageClass& message);
    void SetMonitorOnline(bool online);
    void RefreshPollValues();
    friend class CloudServiceClass;

    ClientFunctionClass* Application = nullptr;
    bool RunTimers = true;
    CloudCommunicationClass* Comm = nullptr;
    bool IsMonitorOnline = false;
    std::unique_ptr<TransferManager> FileTransfers;
};
