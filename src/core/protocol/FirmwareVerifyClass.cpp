/*
 * Confirms a firmware update by asking a unit to answer through discovery requests, with a
 * one-second timer whose activity doubles as the running flag. The handler's unitListChanged
 * signal delivers answers. A product-info answer from the watched MAC records the reported version
 * and ends the wait with success when it equals the expected one. Otherwise Tick counts seconds
 * and, after WAIT_SECONDS, reports failure worded by whether any answer came.
 */
#include "core/protocol/FirmwareVerifyClass.h"

#include "core/app/DebugLog.h"
#include "core/protocol/FirmwareFileClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/transport/CommunicationClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

FirmwareVerifyClass::FirmwareVerifyClass(UnitConfigHandlerClass& handler, std::function<void()> sendDiscovery,
                                         QObject* parent)
    : QObject(parent), Handler(handler), SendDiscovery(std::move(sendDiscovery)) {
    Timer.setInterval(1000);
    connect(&Timer, &QTimer::timeout, this, &FirmwareVerifyClass::Tick);
    connect(&handler, &UnitConfigHandlerClass::unitListChanged, this, &FirmwareVerifyClass::OnAnswer);
}

void FirmwareVerifyClass::ReconnectOverTcp(CommunicationClass* transport, const QString& host, quint16 port) {
    // Drops the old transport's connections to this object, so swapping transports never leaves
    // two tcpConnected handlers.
    if (Transport != nullptr)
        disconnect(Transport, nullptr, this, nullptr);
    Transport = transport;
    TcpHost = host;
    TcpPort = port;
    if (Transport != nullptr)
        connect(Transport, &CommunicationClass::tcpConnected, this, &FirmwareVerifyClass::OnTcpConnected);
}

void FirmwareVerifyClass::OnTcpConnected() {
    if (!Running())
        return;
    WriteLog(QStringLiteral("Connected again to ") + TcpHost + QStringLiteral(" while waiting for ") + Mac);
    if (SendDiscovery)
        SendDiscovery();
}

void FirmwareVerifyClass::Start(const QString& mac, const QString& expectedVersion) {
    Mac = mac;
    Expected = expectedVersion;
    // Cleared so a version from an earlier wait cannot show up in this wait's failure text.
    LastSeen.clear();
    Answered = false;
    Seconds = 0;
    WriteLog(QStringLiteral("Waiting for ") + mac + QStringLiteral(" to answer after the firmware update"));
    Timer.start();
    if (SendDiscovery)
        SendDiscovery();
}

void FirmwareVerifyClass::Stop() {
    Timer.stop();
}

void FirmwareVerifyClass::OnAnswer(UnitInfoClass* unit) {
    if (!Running() || unit == nullptr || unit->Mac != Mac)
        return;
    const KeyObjectClass* product = unit->FindKey(KeyIds::KEY_PRODUCT_INFO);
    if (product == nullptr)
        return;
    Answered = true;
    LastSeen = FirmwareFileClass::UnitVersionOf(product->DataText());
    // With an empty expected version the wait never ends early: it runs to the timeout and reports
    // failure.
    if (!Expected.isEmpty() && LastSeen == Expected) {
        Timer.stop();
        Q_EMIT finished(true, QStringLiteral("Unit is running v") + LastSeen);
    }
}

void FirmwareVerifyClass::Tick() {
    ++Seconds;
    if (Seconds >= WAIT_SECONDS) {
        Timer.stop();
        if (Answered)
            Q_EMIT finished(false, QStringLiteral("Unit still reports v") + LastSeen +
                                       QStringLiteral(" — the update was not applied"));
        else
            Q_EMIT finished(
                false, QStringLiteral("The unit %1 did not answer within 3 minutes of the update").arg(Mac));
        return;
    }
    // While the connection is down, each tick retries Connect and skips discovery. Seconds still
    // advance, so time spent reconnecting counts against the limit.
    if (Transport != nullptr && !Transport->IsRemoteConnectionOpen()) {
        // Asking over a closed connection is pointless; the answer to the new connection is the
        // first discovery.
        Transport->Connect(TcpHost, TcpPort);
        return;
    }
    // With DISCOVERY_SECONDS at 5, discovery repeats at seconds 5, 10, 15 and so on, in addition
    // to the one Start sends.
    if (Seconds % DISCOVERY_SECONDS == 0 && SendDiscovery)
        SendDiscovery();
}
