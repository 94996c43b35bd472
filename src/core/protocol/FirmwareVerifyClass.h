#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class CommunicationClass;
class UnitConfigHandlerClass;
class UnitInfoClass;

// After FIRMWARE_UPDATE_OK: waits for the unit to answer again and reads the version it reports
// (key 105). The unit restarts with the new firmware, so it asks by discovery every few seconds for
// up to three minutes; an answer that still shows the old version may come from before the restart,
// so only the new version ends the wait early.
class FirmwareVerifyClass : public QObject {
    Q_OBJECT
public:
    static constexpr int WAIT_SECONDS = 180;
    static constexpr int DISCOVERY_SECONDS = 5;

    // sendDiscovery asks every unit to answer (over the carrier the unit was reached by).
    FirmwareVerifyClass(UnitConfigHandlerClass& handler, std::function<void()> sendDiscovery,
                        QObject* parent = nullptr);

    // Over TCP the unit closes the connection when it restarts. With this set (before Start) the
    // wait opens it again, once a second while it is down, and asks as soon as it is back.
    void ReconnectOverTcp(CommunicationClass* transport, const QString& host, quint16 port);

    void Start(const QString& mac, const QString& expectedVersion);
    void Stop();
    bool Running() const { return Timer.isActive(); }

Q_SIGNALS:
    // "Unit is running v4.2.1", or "Unit still reports v4.1.0 — the update was not applied", or that
    // the unit did not answer.
    void finished(bool applied, const QString& text);

private:
    void OnAnswer(UnitInfoClass* unit);
    void Tick();
    void OnTcpConnected();

    UnitConfigHandlerClass& Handler;
    std::function<void()> SendDiscovery;
    QTimer Timer;
    CommunicationClass* Transport = nullptr;
    QString TcpHost;
    quint16 TcpPort = 0;
    QString Mac;
    QString Expected;
    QString LastSeen;
    bool Answered = false;
    int Seconds = 0;
};
