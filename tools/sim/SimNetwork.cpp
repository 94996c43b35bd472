/*
 * Puts simulated units on the network, giving each one an address, a share of UDP sockets and its
 * own TCP server. A request from either carrier goes through Answer, which feeds the unit's
 * HandleRequest and then its misbehaviour. UDP replies go back by datagram, optionally delayed and
 * broadcast. TCP replies pass through a SimTcpLink, which frames the incoming stream and paces the
 * outgoing writes. Every handler and link refers to a unit by its index in Units, so Start builds
 * that vector before opening sockets, and Stop tears down links and sockets before clearing it.
 */
#include "sim/SimNetwork.h"

#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/MacText.h"
#include "sim/SimRecorder.h"
#include "sim/SimUnit.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <utility>

namespace {

// A request stream that grows past this without holding a packet is noise; it is thrown away.
constexpr qsizetype MAX_TCP_BUFFER = 1024 * 1024;

// Carrier labels passed to the recorder and to RequestHandled.
const QString CARRIER_UDP = QStringLiteral("udp");
const QString CARRIER_TCP = QStringLiteral("tcp");

} // namespace

QString SimRemoteText(const QHostAddress& address, quint16 port) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    const QString host = isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

// One TCP connection to one unit: reassembles requests from the stream and writes the replies in
// order, with the delays, splits and joins the unit's misbehaviour asks for.
class SimTcpLink : public QObject {
public:
    // The link is a child of the network and the socket a child of the link. Deleting a link
    // therefore frees its socket, and destroying the network frees both.
    SimTcpLink(SimNetwork* network, int unitIndex, QTcpSocket* socket)
        : QObject(network), Network(network), UnitIndex(unitIndex), Socket(socket) {
        socket->setParent(this);
        // Disables Nagle's algorithm, so the kernel does not hold back small replies or merge
        // split pieces.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Remote = SimRemoteText(socket->peerAddress(), socket->peerPort());
        Idle.setSingleShot(true);
        Pump.setSingleShot(true);
        Flush.setSingleShot(true);
        connect(socket, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
        // A partial request left unfinished for TcpIdleDropMs is thrown away, so a lost fragment
        // cannot block the stream.
        connect(&Idle, &QTimer::timeout, this, [this] { Buffer.clear(); });
        connect(&Pump, &QTimer::timeout, this, [this] { PumpQueue(); });
        // A reply held for coalescing that finds no partner within CoalesceFlushMs goes out alone,
        // with no reply delay.
        connect(&Flush, &QTimer::timeout, this, [this] {
            if (!Held.isEmpty()) {
                Queue.append(Write{0, Held});
                Held.clear();
                PumpQueue();
            }
        });
    }

    QTcpSocket* socket() const { return Socket; }

private:
    // One socket write, made after a pause of WaitMs.
    struct Write {
        int WaitMs = 0;
        QByteArray Bytes;
    };

    void OnReadyRead() {
        Buffer += Socket->readAll();
        if (Buffer.size() > MAX_TCP_BUFFER)
            Buffer.clear();
        // One read can deliver several requests, so frames are taken out until the buffer is empty
        // or holds only an unfinished one.
        for (;;) {
            const SimNetwork::FrameScan scan = SimNetwork::ScanForFrame(Buffer);
            // No usable frame start at all, so everything buffered is noise.
            if (scan.Result == SimNetwork::FrameScan::None) {
                Buffer.clear();
                Idle.stop();
                return;
            }
            if (scan.Result == SimNetwork::FrameScan::Incomplete) {
                // Bytes before the pending start are garbage. Keeping the rest lets a later read
                // complete the frame, and every read that leaves a frame pending restarts the idle
                // timer.
                Buffer.remove(0, scan.Start);
                Idle.start(Network->Config.TcpIdleDropMs);
                return;
            }
            const QByteArray frame = Buffer.mid(scan.Start, scan.Length);
            // Removes the frame together with any bytes before it. The answer is queued before the
            // next frame is scanned, so replies leave in request order.
            Buffer.remove(0, scan.Start + scan.Length);
            Idle.stop();
            Enqueue(Network->Answer(UnitIndex, frame, CARRIER_TCP, Remote));
            if (Buffer.isEmpty())
                return;
        }
    }

    // Settings are read on every call, so a changed misbehaviour applies to the next reply.
    void Enqueue(const QList<QByteArray>& packets) {
        if (packets.isEmpty())
            return;
        const SimMisbehaviourSettings& settings = Network->Units[UnitIndex].Unit->Misbehaviour.Settings();
        QList<QByteArray> writes;
        // Replies are paired into single writes, and an odd one is held to pair with a later
        // reply. For example, three replies with nothing held give one write of p1+p2 and hold p3,
        // starting the flush timer. A later single reply then makes the write p3+p4 and stops the
        // timer.
        if (settings.CoalesceTcpReplies) {
            for (const QByteArray& packet : packets) {
                if (Held.isEmpty()) {
                    Held = packet;
                } else {
                    writes.append(Held + packet);
                    Held.clear();
                }
            }
            if (Held.isEmpty())
                Flush.stop();
            else
                Flush.start(settings.CoalesceFlushMs);
        } else {
            writes = packets;
        }
        // Only the first piece of this batch waits DelayMs. Later pieces of the same write wait
        // SplitGapMs, and the first piece of any further write follows at once.
        int wait = settings.DelayMs;
        for (const QByteArray& bytes : writes) {
            const QList<QByteArray> pieces =
                Network->Units[UnitIndex].Unit->Misbehaviour.SplitForStream(bytes);
            for (int i = 0; i < pieces.size(); ++i) {
                Queue.append(Write{i == 0 ? wait : settings.SplitGapMs, pieces[i]});
                wait = 0;
            }
        }
        PumpQueue();
    }

    // Only one pause runs at a time: while Pump is active, new writes simply queue behind it.
    void PumpQueue() {
        while (!Queue.isEmpty()) {
            if (Pump.isActive())
                return;
            Write& head = Queue.first();
            if (head.WaitMs > 0) {
                Pump.start(head.WaitMs);
                // Cleared before returning, so the timer's call writes this entry instead of
                // pausing again.
                head.WaitMs = 0;
                return;
            }
            // A write for a socket that is no longer connected is discarded, but still removed so
            // the queue drains.
            if (Socket->state() == QAbstractSocket::ConnectedState) {
                Socket->write(head.Bytes);
                // Hand the reply to the kernel at once: waiting for the next turn of the loop costs
                // a whole wake-up per request, and the pieces of a split reply must leave as
                // separate writes anyway.
                Socket->flush();
                Network->RecordSent(UnitIndex, CARRIER_TCP, Remote, head.Bytes);
            }
            Queue.removeFirst();
        }
    }

    SimNetwork* Network;
    int UnitIndex;
    QTcpSocket* Socket;
    QString Remote;
    // Stream bytes not yet taken as a request.
    QByteArray Buffer;
    // Writes waiting their turn, in reply order.
    QList<Write> Queue;
    QByteArray Held; // a reply waiting for a second one to share its write
    QTimer Idle;
    QTimer Pump;
    QTimer Flush;
};

SimNetwork::SimNetwork(QObject* parent) : QObject(parent) {}

SimNetwork::~SimNetwork() {
    Stop();
}

// Tries each start byte in order. A candidate short of its header or of its stated length is
// remembered as pending only if it is the first such. A candidate with a bad length or a failing
// checksum is skipped. For example, a cut packet whose header promises 40 bytes, followed by a
// whole valid packet, returns the second as Complete. None is returned when no start byte exists
// or every candidate was skipped.
SimNetwork::FrameScan SimNetwork::ScanForFrame(const QByteArray& buffer) {
    FrameScan pending;
    for (qsizetype start = buffer.indexOf(static_cast<char>(CONFIG_START_BYTE)); start >= 0;
         start = buffer.indexOf(static_cast<char>(CONFIG_START_BYTE), start + 1)) {
        const qsizetype available = buffer.size() - start;
        if (available < CONFIG_HEADER_SIZE) {
            if (pending.Result == FrameScan::None)
                pending = FrameScan{FrameScan::Incomplete, start, 0};
            continue;
        }
        const int payloadLength = ConfigEnvelopeClass::PayloadLength(buffer.mid(start, CONFIG_HEADER_SIZE));
        if (payloadLength < CONFIG_MIN_PAYLOAD_LENGTH)
            continue;
        const qsizetype length = payloadLength + CONFIG_ENVELOPE_OVERHEAD;
        if (available < length) {
            if (pending.Result == FrameScan::None)
                pending = FrameScan{FrameScan::Incomplete, start, length};
            continue;
        }
        // A later start that makes a sound packet wins over an earlier one still waiting for
        // bytes: the earlier one was a cut or lying packet.
        if (ConfigEnvelopeClass::VerifyConfigPacketChecksum(buffer.mid(start, length), length) == 1)
            return FrameScan{FrameScan::Complete, start, length};
    }
    return pending;
}

// An out-of-range index gives a null address, port 0 or 0 connections rather than failing.
QHostAddress SimNetwork::UnitAddress(int index) const {
    if (index < 0 || index >= UnitCount())
        return {};
    return Units[static_cast<size_t>(index)].Address;
}

quint16 SimNetwork::UnitTcpPort(int index) const {
    if (index < 0 || index >= UnitCount() || Units[static_cast<size_t>(index)].Tcp == nullptr)
        return 0;
    return Units[static_cast<size_t>(index)].Tcp->serverPort();
}

int SimNetwork::TcpConnectionCount(int index) const {
    if (index < 0 || index >= UnitCount())
        return 0;
    return static_cast<int>(Units[static_cast<size_t>(index)].Links.size());
}

bool SimNetwork::Start(const QList<SimUnit*>& units, const SimNetworkOptions& options, QString* error) {
    // Starting again first undoes any previous run.
    Stop();
    Config = options;
    const quint32 first = options.FirstUnitAddress.toIPv4Address();
    for (int k = 0; k < units.size(); ++k) {
        UnitEndpoint endpoint;
        endpoint.Unit = units[k];
        if (!units[k]->Address.isEmpty())
            endpoint.Address = QHostAddress(units[k]->Address);
        else
            endpoint.Address = QHostAddress(options.SingleAddress ? first : first + static_cast<quint32>(k));
        Units.push_back(endpoint);
    }
    // Set before the sockets open. A failure on either carrier undoes everything through Stop,
    // which clears it again.
    Running = true;
    if ((options.EnableUdp && !StartUdp(error)) || (options.EnableTcp && !StartTcp(error))) {
        Stop();
        return false;
    }
    return true;
}

bool SimNetwork::StartUdp(QString* error) {
    // Every UDP socket binds the same port with address sharing, so the listen socket and the
    // per-address sockets can coexist.
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    ListenSocket = new QUdpSocket(this);
    if (!ListenSocket->bind(Config.ListenAddress, Config.UnitUdpPort, shared)) {
        if (error != nullptr)
            *error = QStringLiteral("Cannot listen for broadcasts on %1: %2")
                         .arg(SimRemoteText(Config.ListenAddress, Config.UnitUdpPort),
                              ListenSocket->errorString());
        return false;
    }
    // Read back so that a UnitUdpPort of 0 resolves to one actual port, which every per-address
    // socket then shares.
    UdpPort = ListenSocket->localPort();
    // Datagrams on the listen socket, such as broadcasts, are offered to every unit. Each unit
    // decides through its own request handling whether a datagram is meant for it.
    QList<int> everyUnit;
    for (int k = 0; k < UnitCount(); ++k)
        everyUnit.append(k);
    connect(ListenSocket, &QUdpSocket::readyRead, this,
            [this, everyUnit] { ReadDatagrams(ListenSocket, everyUnit); });

    // One socket per distinct address. Units on the same address share it, and each of them is
    // offered every datagram it receives.
    for (int k = 0; k < UnitCount(); ++k) {
        UnitEndpoint& endpoint = Units[static_cast<size_t>(k)];
        AddressSocket* owner = nullptr;
        for (const auto& candidate : AddressSockets) {
            if (candidate->Address == endpoint.Address)
                owner = candidate.get();
        }
        if (owner == nullptr) {
            auto created = std::make_unique<AddressSocket>();
            created->Address = endpoint.Address;
            created->Socket = new QUdpSocket(this);
            if (!created->Socket->bind(endpoint.Address, UdpPort, shared)) {
                if (error != nullptr)
                    *error =
                        QStringLiteral(
                            "Cannot bind the unit address %1: %2 (every 127.x.y.z address works on "
                            "Linux; another address must belong to an interface)")
                            .arg(SimRemoteText(endpoint.Address, UdpPort), created->Socket->errorString());
                return false;
            }
            // The raw pointer stays valid after the move into the vector, since moving the
            // unique_ptr does not move the object it owns. The lambda reads UnitIndexes at each
            // call, so indexes appended later in this loop are included.
            AddressSocket* raw = created.get();
            connect(raw->Socket, &QUdpSocket::readyRead, this,
                    [this, raw] { ReadDatagrams(raw->Socket, raw->UnitIndexes); });
            AddressSockets.push_back(std::move(created));
            owner = raw;
        }
        owner->UnitIndexes.append(k);
        endpoint.Udp = owner;
    }
    return true;
}

bool SimNetwork::StartTcp(QString* error) {
    for (int k = 0; k < UnitCount(); ++k) {
        UnitEndpoint& endpoint = Units[static_cast<size_t>(k)];
        // Units sharing an address take the ports after the first one's.
        int sharing = 0;
        for (int j = 0; j < k; ++j) {
            if (Units[static_cast<size_t>(j)].Address == endpoint.Address)
                ++sharing;
        }
        // With TcpPort 5000, three units on one address listen on 5000, 5001 and 5002, while a
        // unit alone on another address uses 5000. With TcpPort 0, each server picks a free port,
        // which UnitTcpPort reports.
        const quint16 port = Config.TcpPort == 0 ? 0 : static_cast<quint16>(Config.TcpPort + sharing);
        endpoint.Tcp = new QTcpServer(this);
        if (!endpoint.Tcp->listen(endpoint.Address, port)) {
            if (error != nullptr)
                *error = QStringLiteral("Cannot listen for TCP on %1: %2")
                             .arg(SimRemoteText(endpoint.Address, port), endpoint.Tcp->errorString());
            return false;
        }
        connect(endpoint.Tcp, &QTcpServer::newConnection, this, [this, k] { AcceptConnections(k); });
    }
    return true;
}

void SimNetwork::Stop() {
    for (UnitEndpoint& endpoint : Units) {
        // Links are taken out of the list first, and their sockets are cut from this object's
        // handlers. This keeps the disconnected handler from editing the list or scheduling
        // deletion of links being deleted here.
        const QList<SimTcpLink*> links = std::exchange(endpoint.Links, {});
        for (SimTcpLink* link : links) {
            link->socket()->disconnect(this); // no "disconnected" bookkeeping while tearing down
            // Drops the connection at once and discards anything still unwritten.
            link->socket()->abort();
            delete link;
        }
        delete endpoint.Tcp;
    }
    Units.clear();
    // Deleting the per-address sockets here closes them, releasing their ports before a following
    // Start binds again.
    for (const auto& owner : AddressSockets)
        delete owner->Socket;
    AddressSockets.clear();
    delete ListenSocket;
    ListenSocket = nullptr;
    // With everything reset, a second Stop, such as the one in the destructor, finds nothing left
    // to tear down.
    UdpPort = 0;
    Running = false;
}

void SimNetwork::ReadDatagrams(QUdpSocket* socket, const QList<int>& unitIndexes) {
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            continue;
        // A datagram is handled once for each unit sharing the socket.
        for (const int index : unitIndexes)
            HandleDatagram(index, datagram.data(), datagram.senderAddress(),
                           static_cast<quint16>(datagram.senderPort()));
    }
}

void SimNetwork::HandleDatagram(int unitIndex, const QByteArray& datagram, const QHostAddress& sender,
                                quint16 port) {
    const QList<QByteArray> replies = Answer(unitIndex, datagram, CARRIER_UDP, SimRemoteText(sender, port));
    if (replies.isEmpty())
        return;
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    // With ReplyByBroadcast set, replies go to BroadcastAddress. Otherwise they go straight back
    // to the sender, with an IPv4-mapped sender converted to plain IPv4.
    QHostAddress destination =
        Config.ReplyByBroadcast ? Config.BroadcastAddress : (isIpv4 ? QHostAddress(ipv4) : sender);
    // A unit on a loopback address broadcasts on loopback only, never out of a real interface.
    if (destination == QHostAddress(QHostAddress::Broadcast) &&
        Units[static_cast<size_t>(unitIndex)].Address.isLoopback())
        destination = QHostAddress(QStringLiteral("127.255.255.255"));
    // WorkstationPort, when set, replaces the sender's source port as the reply port.
    const quint16 destinationPort = Config.WorkstationPort != 0 ? Config.WorkstationPort : port;
    const int delay = Units[static_cast<size_t>(unitIndex)].Unit->Misbehaviour.Settings().DelayMs;
    SendDatagrams(unitIndex, replies, destination, destinationPort, delay);
}

void SimNetwork::SendDatagrams(int unitIndex, const QList<QByteArray>& packets,
                               const QHostAddress& destination, quint16 port, int delayMs) {
    // A delayed send may fire after Stop has deleted the socket. Using the socket as the timer's
    // context drops the timer along with it, and the QPointer check covers the lambda too.
    QPointer<QUdpSocket> socket = Units[static_cast<size_t>(unitIndex)].Udp->Socket;
    // Packets and destination are captured by value, so they outlive this call for a delayed send.
    auto send = [this, unitIndex, packets, destination, port, socket] {
        if (socket.isNull())
            return;
        const QString remote = SimRemoteText(destination, port);
        for (const QByteArray& packet : packets) {
            socket->writeDatagram(packet, destination, port);
            RecordSent(unitIndex, CARRIER_UDP, remote, packet);
        }
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, socket.data(), send);
    else
        send();
}

void SimNetwork::AcceptConnections(int unitIndex) {
    UnitEndpoint& endpoint = Units[static_cast<size_t>(unitIndex)];
    // Each connection gets its own link, so several clients can talk to one unit at once.
    while (endpoint.Tcp->hasPendingConnections()) {
        QTcpSocket* socket = endpoint.Tcp->nextPendingConnection();
        auto* link = new SimTcpLink(this, unitIndex, socket);
        endpoint.Links.append(link);
        // The link removes itself on disconnect. It uses deleteLater because the signal comes from
        // the link's own socket, and the index check covers a Stop that has emptied Units.
        connect(socket, &QTcpSocket::disconnected, this, [this, unitIndex, link] {
            if (unitIndex < UnitCount())
                Units[static_cast<size_t>(unitIndex)].Links.removeAll(link);
            link->deleteLater();
        });
    }
}

QList<QByteArray> SimNetwork::Answer(int unitIndex, const QByteArray& request, const QString& carrier,
                                     const QString& remote) {
    SimUnit& unit = *Units[static_cast<size_t>(unitIndex)].Unit;
    const QString mac = unit.MacText();
    // A silent unit still records requests aimed at its MAC or at the all-0xFF MAC, but
    // HandleRequest is not called and no reply goes out.
    if (unit.Misbehaviour.IsSilent()) {
        // A unit that stopped answering still hears what is meant for it.
        const QByteArray target = request.mid(CONFIG_MAC_OFFSET, MAC_BYTES);
        if (Recorder != nullptr && (target == unit.Mac() || target == QByteArray(MAC_BYTES, '\xFF')))
            Recorder->record(SimRecord::Received, mac, carrier, remote, request);
        return {};
    }
    if (unit.Restarting())
        return {}; // switched off for the moment: it hears nothing
    const QList<QByteArray> replies = unit.HandleRequest(request);
    if (unit.TakeRestart()) // after this answer has been written
        QTimer::singleShot(0, this, [this, unitIndex] { RestartUnit(unitIndex); });
    // Requests the unit judged to be for another unit are not recorded, so a datagram offered to
    // every unit is logged only by the units it concerns.
    if (Recorder != nullptr && !unit.LastRequestWasForAnotherUnit())
        Recorder->record(SimRecord::Received, mac, carrier, remote, request);
    // Only requests that produced replies count toward StopAfterRequests. With StopAfterRequests =
    // 1, the first answered request is counted, and the next one finds IsSilent true at the top.
    if (!replies.isEmpty())
        unit.Misbehaviour.AcceptRequest();
    // The count reported is taken before misbehaviour drops or duplicates anything.
    Q_EMIT RequestHandled(unitIndex, carrier, static_cast<int>(replies.size()));
    return unit.Misbehaviour.ApplyToReplies(replies);
}

void SimNetwork::RestartUnit(int unitIndex) {
    if (!Running || unitIndex >= UnitCount())
        return;
    UnitEndpoint& endpoint = Units[static_cast<size_t>(unitIndex)];
    // Nobody can connect until the unit is up again: the port shuts before the connections end, so
    // a tool that reconnects at once is refused rather than let in and cut off.
    const bool listening = endpoint.Tcp != nullptr && endpoint.Tcp->isListening();
    // The current port is remembered so the unit comes back on the same one, even when the system
    // chose it at first.
    const quint16 port = listening ? endpoint.Tcp->serverPort() : 0;
    if (listening)
        endpoint.Tcp->close();
    // Connections end as a restarting unit ends them (what is queued still goes out).
    for (SimTcpLink* link : endpoint.Links)
        link->socket()->disconnectFromHost();
    // Without a TCP server there is nothing to reopen.
    if (!listening)
        return;
    QTimer::singleShot(endpoint.Unit->RestartMs, this, [this, unitIndex, port] {
        // If Stop ran during the restart time, or the unit is gone, the reopen is skipped.
        if (!Running || unitIndex >= UnitCount())
            return;
        UnitEndpoint& up = Units[static_cast<size_t>(unitIndex)];
        // A failed relisten only warns, and the unit then takes no TCP connections until the
        // network is started again.
        if (up.Tcp != nullptr && !up.Tcp->isListening() && !up.Tcp->listen(up.Address, port))
            qWarning("Simulated unit %d could not listen again after its restart", unitIndex);
    });
}

void SimNetwork::RecordSent(int unitIndex, const QString& carrier, const QString& remote,
                            const QByteArray& bytes) {
    // Sent packets are logged under the unit's MAC text. Nothing is logged without a recorder or
    // for an index out of range.
    if (Recorder == nullptr || unitIndex >= UnitCount())
        return;
    Recorder->record(SimRecord::Sent, Units[static_cast<size_t>(unitIndex)].Unit->MacText(), carrier, remote,
                     bytes);
}
