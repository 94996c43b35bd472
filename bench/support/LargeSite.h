#pragma once

#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/transport/CommunicationClass.h"
#include "sim/SimSite.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <memory>

// What the discovery benchmarks share: the units of a large simulated site, and the tool's core
// scanning it over loopback without a window.

// Unit i of a large site: a demo unit with a MAC of its own (the demo MACs repeat after 255) and no
// logs (a scan never reads them).
inline SimUnit LargeSiteUnit(int i) {
    SimUnit unit = SimUnit::Demo(1, i % 200);
    unit.SetMac(QByteArray::fromHex("023CA7") + QByteArray(1, char(i >> 16)) + char((i >> 8) & 0xFF) +
                char(i & 0xFF));
    unit.Logs = SimUnitLogs();
    return unit;
}

// All units on one address share one socket: a thousand sockets would measure the kernel. UDP
// only, replies to the port that asked.
inline SimNetworkOptions LargeSiteNetworkOptions() {
    SimNetworkOptions options;
    options.SingleAddress = true;
    options.UnitUdpPort = 0;
    options.WorkstationPort = 0;
    options.EnableTcp = false;
    return options;
}

// The transport and config handler without a window, as the command line uses them, bound to
// loopback and broadcasting to the site's port.
struct LoopbackScanner {
    std::unique_ptr<CommunicationClass> Transport;
    std::unique_ptr<UnitConfigHandlerClass> Handler;
    bool Bound = false;

    explicit LoopbackScanner(quint16 unitPort) {
        CommunicationClass::UdpSettings udp;
        udp.LocalPort = 0;
        udp.RemotePort = unitPort;
        udp.BroadcastAddress = QStringLiteral("127.255.255.255");
        Transport = std::make_unique<CommunicationClass>(udp);
        Handler = std::make_unique<UnitConfigHandlerClass>();
        QObject::connect(Transport.get(), &CommunicationClass::configPacketReceived, Handler.get(),
                         &UnitConfigHandlerClass::ParseConfig);
        QObject::connect(Handler.get(), &UnitConfigHandlerClass::sendPacket, Transport.get(),
                         [this](const QByteArray& packet, quint8 socketType, const QString&) {
                             Transport->SendConfigPacket(packet, socketType);
                         });
        Bound = Transport->Bind(CommunicationClass::AdapterChoice{QStringLiteral("loopback"),
                                                                  QStringLiteral("127.0.0.1"), 0}) >= 0;
    }

    // "Scan for units" until that many units are known; false when the replies stopped coming.
    bool Scan(int units, int timeoutMs) {
        Handler->ScanForUnits(QString());
        const QDeadlineTimer deadline(timeoutMs);
        while (static_cast<int>(Handler->Units().size()) < units) {
            if (deadline.hasExpired())
                return false;
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
};
