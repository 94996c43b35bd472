#include "core/transport/CommunicationClass.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/transport/AddressText.h"
#include "core/transport/UdpEndpoint.h"

#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>

namespace {

bool StartsConfigPacket(const QByteArray& bytes) {
    ByteReader reader(bytes);
    return reader.canRead(1) && reader.peekU8() == CONFIG_START_BYTE;
}

} // namespace

CommunicationClass::CommunicationClass(const UdpSettings& settings, QObject* parent)
    : QObject(parent), Udp(settings) {
    SerialPort = new QSerialPort(this);
    SerialPort->setBaudRate(SERIAL_BAUD_RATE);
    connect(SerialPort, &QSerialPort::readyRead, this, &CommunicationClass::OnSerialReadyRead);
    connect(SerialPort, &QSerialPort::errorOccurred, this, &CommunicationClass::OnSerialError);

    // The timer only runs while a batch is waiting for the line to go quiet: ticking every
    // millisecond with nothing to do would keep the machine awake for nothing.
    SerialBatchTimer = new QTimer(this);
    SerialBatchTimer->setTimerType(Qt::PreciseTimer);
    SerialBatchTimer->setInterval(SERIAL_TIMER_INTERVAL_MS);
    connect(SerialBatchTimer, &QTimer::timeout, this, &CommunicationClass::OnSerialTick);

    UdpServer = new UdpEndpoint(this);
    connect(UdpServer, &UdpEndpoint::datagramReceived, this,
            [this](const QByteArray& data, const QHostAddress& sender, quint16) {
                OnUdpDatagram(data, sender, BoundAddress);
            });
    connect(UdpServer, &UdpEndpoint::statusChanged, this,
            [](const QString& text) { WriteLog(QStringLiteral("UDP Status: ") + text); });
    connect(UdpServer, &UdpEndpoint::socketError, this,
            [](const QString& text) { WriteLog(QStringLiteral("UDP Exeption: ") + text); });

    TcpClient = new QTcpSocket(this);
    connect(TcpClient, &QTcpSocket::connected, this, &CommunicationClass::OnTcpConnected);
    connect(TcpClient, &QTcpSocket::disconnected, this, &CommunicationClass::OnTcpDisconnected);
    connect(TcpClient, &QTcpSocket::errorOccurred, this, &CommunicationClass::OnTcpError);
    connect(TcpClient, &QTcpSocket::readyRead, this, &CommunicationClass::OnTcpReadyRead);
}

CommunicationClass::~CommunicationClass() {
    // Closing the carriers emits their state signals; this object must not react to them
    // while it is being taken apart.
    UdpServer->disconnect(this);
    TcpClient->disconnect(this);
    SerialPort->disconnect(this);
    SerialBatchTimer->stop();
    UdpServer->Close();
    CloseAdapterEndpoints();
    TcpClient->abort();
    SerialPort->close();
}

// ---- UDP ----

QString CommunicationClass::CurrentLocalIP() {
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

QString CommunicationClass::BindErrorText(const QString& ip, const QString& systemText,
                                          bool permissionDenied) const {
    QString text =
        QStringLiteral("Unable to bind UDP port %1 on %2: %3.").arg(Udp.LocalPort).arg(ip, systemText);
    if (permissionDenied && Udp.LocalPort < 1024) {
        text += QStringLiteral(" Ports below 1024 need privilege: allow the program with "
                               "'sudo setcap cap_net_bind_service=+ep' on its executable, or use a local "
                               "port of 1024 or above.");
    }
    text += QStringLiteral(" Units cannot be found by broadcast; remote and serial connections still work.");
    return text;
}

int CommunicationClass::Bind(const std::optional<AdapterChoice>& selected) {
    if (selected) {
        WriteLog(QStringLiteral("Select Ethernet adapter: ") + selected->Description +
                 QStringLiteral(". IP: ") + selected->IP + QStringLiteral(". ComboBox->ItemIndex: ") +
                 QString::number(selected->Index));
        AdapterAddress = selected->IP;
    }
    const QString ip = AdapterAddress.isEmpty() ? CurrentLocalIP() : AdapterAddress;

    if (IsAllAdapters()) {
        CloseAdapterEndpoints();
        HeardOn.clear();
    }
    if (!BoundAddress.isEmpty()) {
        if (BoundAddress == ip)
            return 0;
        WriteLog(QStringLiteral("Rebinding UDPserver"));
        UdpServer->Close();
        BoundAddress.clear();
    }

    WriteLog(QStringLiteral("Init UDP Server. IP: ") + ip);
    QHostAddress address;
    UdpEndpoint::BindResult result;
    if (!address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol)
        result.ErrorText = QStringLiteral("not an IPv4 address");
    else
        result = UdpServer->Bind(address, Udp.LocalPort);

    if (!result.Ok) {
        const QString text = BindErrorText(ip, result.ErrorText, result.PermissionDenied);
        WriteLog(QStringLiteral("UDP Bind ERROR: ") + text);
        Q_EMIT udpBindFailed(text);
        return -1;
    }
    if (!result.ListenerErrorText.isEmpty()) {
        WriteLog(QStringLiteral("UDP Broadcast Listener ERROR: ") + result.ListenerErrorText +
                 QStringLiteral(". Replies sent by broadcast will not be heard."));
    }
    BoundAddress = ip;
    Q_EMIT udpBound(ip, UdpServer->LocalPort());
    return 1;
}

int CommunicationClass::BindAll(const QStringList& adapterIps) {
    WriteLog(QStringLiteral("Select all Ethernet adapters: ") + adapterIps.join(QStringLiteral(", ")));
    StopUdp();
    quint16 port = Udp.LocalPort;
    // Several addresses may sit on one interface (or on none the system names): a broadcast reply
    // there cannot tell them apart, so only the first endpoint of each interface listens for them.
    QList<int> listening;
    QStringList failures;
    for (const QString& ip : adapterIps) {
        QHostAddress address;
        UdpEndpoint::BindResult result;
        auto* endpoint = new UdpEndpoint(this);
        if (!address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol) {
            result.ErrorText = QStringLiteral("not an IPv4 address");
        } else {
            const int iface = UdpEndpoint::InterfaceIndexOf(address);
            result = endpoint->Bind(address, port, !listening.contains(iface));
            if (result.Ok)
                listening.append(iface);
        }
        if (!result.Ok) {
            delete endpoint;
            failures.append(BindErrorText(ip, result.ErrorText, result.PermissionDenied));
            WriteLog(QStringLiteral("UDP Bind ERROR: ") + failures.last());
            continue;
        }
        // With a port the system chose, the other adapters take the same one, as one endpoint would.
        port = endpoint->LocalPort();
        connect(endpoint, &UdpEndpoint::datagramReceived, this,
                [this, ip](const QByteArray& data, const QHostAddress& sender, quint16) {
                    OnUdpDatagram(data, sender, ip);
                });
        connect(endpoint, &UdpEndpoint::socketError, this, [ip](const QString& text) {
            WriteLog(QStringLiteral("UDP Exeption: ") + ip + QStringLiteral(": ") + text);
        });
        AdapterEndpoints.append(AdapterEndpoint{ip, endpoint});
        WriteLog(QStringLiteral("Init UDP Server. IP: ") + ip);
        Q_EMIT udpBound(ip, endpoint->LocalPort());
    }
    // Reported after every success, so that a window showing the last report shows the failure.
    for (const QString& text : std::as_const(failures))
        Q_EMIT udpBindFailed(text);
    return AdapterEndpoints.isEmpty() ? -1 : 1;
}

QStringList CommunicationClass::AllAdapterIPs() const {
    QStringList ips;
    for (const AdapterEndpoint& adapter : AdapterEndpoints)
        ips.append(adapter.IP);
    return ips;
}

QString CommunicationClass::AdapterOf(const QString& senderIp) const {
    return HeardOn.value(senderIp);
}

void CommunicationClass::CloseAdapterEndpoints() {
    for (const AdapterEndpoint& adapter : std::as_const(AdapterEndpoints)) {
        adapter.Endpoint->disconnect(this);
        adapter.Endpoint->Close();
        adapter.Endpoint->deleteLater();
    }
    AdapterEndpoints.clear();
}

void CommunicationClass::StopUdp() {
    UdpServer->Close();
    BoundAddress.clear();
    CloseAdapterEndpoints();
    HeardOn.clear();
}

bool CommunicationClass::IsUdpBound() const {
    return UdpServer->IsBound() || !AdapterEndpoints.isEmpty();
}

QString CommunicationClass::BoundIP() const {
    return BoundAddress;
}

quint16 CommunicationClass::BoundPort() const {
    return AdapterEndpoints.isEmpty() ? UdpServer->LocalPort()
                                      : AdapterEndpoints.first().Endpoint->LocalPort();
}

bool CommunicationClass::SendUdpFrom(UdpEndpoint* endpoint, const QByteArray& bytes) {
    QString error;
    if (!endpoint->Send(bytes, QHostAddress(Udp.BroadcastAddress), Udp.RemotePort, &error)) {
        WriteLog(QStringLiteral("UDP Send ERROR: ") + error);
        return false;
    }
    return true;
}

bool CommunicationClass::SendUdp(const QByteArray& bytes) {
    // A broadcast to no unit in particular starts a scan. A unit on a network that two adapters
    // reach answers on both: the first answer of the scan names its adapter (the quicker way to it),
    // and a unit moved to another network is found where it is now.
    HeardOn.clear();
    return BroadcastOnEveryAdapter(bytes);
}

bool CommunicationClass::BroadcastOnEveryAdapter(const QByteArray& bytes) {
    WriteLog(QStringLiteral("Broadcast UDP TX. Length: ") + QString::number(bytes.size()) +
             QStringLiteral(". Data: ") + BytesToHexText(bytes));
    if (AdapterEndpoints.isEmpty())
        return SendUdpFrom(UdpServer, bytes);
    // Every adapter is tried even when one fails: the others' units must still be reached.
    bool any = false;
    for (const AdapterEndpoint& adapter : std::as_const(AdapterEndpoints))
        any = SendUdpFrom(adapter.Endpoint, bytes) || any;
    return any;
}

void CommunicationClass::OnUdpDatagram(const QByteArray& data, const QHostAddress& sender,
                                       const QString& adapterIp) {
    const QString ip = HostAddressText(sender);
    WriteLog(QStringLiteral("UDP Read. RemoteIP: ") + ip + QStringLiteral(". Length: ") +
             QString::number(data.size()));
    WriteLog(QStringLiteral("UDP Data: ") + BytesToHexText(data));
    // While a unit is reached over TCP, its list is the only one shown; broadcast replies of
    // other units must not slip into it.
    if (StartsConfigPacket(data) && !IsRemoteConnectionOpen()) {
        // Bounded: a flood of forged senders must not grow it without end.
        if (HeardOn.size() >= MAX_HEARD_SENDERS && !HeardOn.contains(ip))
            HeardOn.clear();
        if (!HeardOn.contains(ip))
            HeardOn.insert(ip, adapterIp);
        Q_EMIT configPacketReceived(data, ip, SOCKET_UDP);
    }
}

// ---- TCP ----

void CommunicationClass::Connect(const QString& host, quint16 port) {
    WriteLog(QStringLiteral("TCP Connecting. Port: ") + QString::number(port) + QStringLiteral(". Host: ") +
             host + QStringLiteral(". SourceIP: ") + AdapterAddress);
    if (TcpClient->state() != QAbstractSocket::UnconnectedState)
        TcpClient->abort();
    TcpFramer.Clear();
    TcpClient->connectToHost(host, port);
}

void CommunicationClass::Disconnect() {
    switch (TcpClient->state()) {
    case QAbstractSocket::UnconnectedState:
        return;
    case QAbstractSocket::ConnectedState:
        // Sends what is still queued, then reports through OnTcpDisconnected.
        TcpClient->disconnectFromHost();
        return;
    default:
        // Still looking up or connecting: no disconnect signal would come, so report it here.
        TcpClient->abort();
        TcpFramer.Clear();
        WriteLog(QStringLiteral("TCP Disconnected"));
        Q_EMIT tcpDisconnected();
        return;
    }
}

bool CommunicationClass::IsRemoteConnectionOpen() const {
    return TcpClient->state() != QAbstractSocket::UnconnectedState;
}

bool CommunicationClass::IsTcpConnected() const {
    return TcpClient->state() == QAbstractSocket::ConnectedState;
}

bool CommunicationClass::SendTcp(const QByteArray& bytes) {
    if (DebugLog::instance().writing())
        WriteLog(QStringLiteral("TCP TX. Length: ") + QString::number(bytes.size()) +
                 QStringLiteral(". Data: ") + BytesToHexText(bytes));
    // A packet only partly taken is as good as lost: the unit cannot parse the rest.
    if (!IsTcpConnected() || TcpClient->write(bytes) != bytes.size()) {
        WriteLog(QStringLiteral("TCP Send ERROR"));
        return false;
    }
    // Out now rather than on the event loop's next pass: every request waits for its answer, so a
    // packet left in the socket's buffer is time added to each round trip.
    TcpClient->flush();
    return true;
}

void CommunicationClass::OnTcpConnected() {
    // Requests and answers are small and strictly alternate: waiting to coalesce them only delays.
    TcpClient->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    WriteLog(QStringLiteral("TCP Connected"));
    Q_EMIT tcpConnected();
}

void CommunicationClass::OnTcpDisconnected() {
    TcpFramer.Clear();
    WriteLog(QStringLiteral("TCP Disconnected"));
    Q_EMIT tcpDisconnected();
}

void CommunicationClass::OnTcpError() {
    const QAbstractSocket::SocketError error = TcpClient->error();
    // The peer closing its end is an ordinary disconnect, reported as such.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    WriteLog(QStringLiteral("TCP Error: ") + QString::number(static_cast<int>(error)));
    Q_EMIT tcpError(static_cast<int>(error), TcpClient->errorString());
}

void CommunicationClass::OnTcpReadyRead() {
    const QByteArray bytes = TcpClient->readAll();
    if (bytes.isEmpty())
        return;
    const QString ip = HostAddressText(TcpClient->peerAddress());
    WriteLog(QStringLiteral("TCP Read. Length: ") + QString::number(bytes.size()) +
             QStringLiteral(". Port: ") + QString::number(TcpClient->peerPort()) +
             QStringLiteral(". RemoteIP: ") + ip);
    if (DebugLog::instance().writing())
        WriteLog(QStringLiteral("TCP Data: ") + BytesToHexText(bytes));

    const TcpPacketFramer::Result framed = TcpFramer.Push(bytes);
    for (const QByteArray& skipped : framed.Skipped) {
        WriteLog(QStringLiteral("TCP Skipped. Length: ") + QString::number(skipped.size()) +
                 QStringLiteral(". Data: ") + BytesToHexText(skipped));
    }
    for (const QByteArray& packet : framed.Packets)
        Q_EMIT configPacketReceived(packet, ip, SOCKET_TCP);
}

bool CommunicationClass::SendConfigPacket(const QByteArray& packet, int socketType, const QString& remoteIp) {
    switch (socketType) {
    case SOCKET_UDP: {
        const QString adapterIp = remoteIp.isEmpty() ? QString() : HeardOn.value(remoteIp);
        for (const AdapterEndpoint& adapter : std::as_const(AdapterEndpoints)) {
            if (adapter.IP == adapterIp) {
                WriteLog(QStringLiteral("Broadcast UDP TX via ") + adapterIp + QStringLiteral(". Length: ") +
                         QString::number(packet.size()) + QStringLiteral(". Data: ") +
                         BytesToHexText(packet));
                return SendUdpFrom(adapter.Endpoint, packet);
            }
        }
        return remoteIp.isEmpty() ? SendUdp(packet) : BroadcastOnEveryAdapter(packet);
    }
    case SOCKET_TCP:
        return SendTcp(packet);
    default:
        return false;
    }
}
