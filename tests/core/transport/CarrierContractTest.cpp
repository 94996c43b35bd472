// One contract for the three carriers of CommunicationClass: whatever the wire, the program's
// bytes reach the peer whole, the peer's packets come back whole and in order, and a carrier that
// was closed can be opened again and works as before. Each carrier has a small harness that plays
// the peer at the other end (a unit on UDP, a unit on TCP, a serial device on a pseudo-terminal).
#include "core/app/DebugLog.h"
#include "core/transport/CommunicationClass.h"
#include "core/transport/TransportTestPackets.h"
#include "support/ByteLiterals.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <pty.h>
#include <unistd.h>

namespace {

const QHostAddress LOCALHOST(QStringLiteral("127.0.0.1"));

QByteArray ConfigRequest(int n) {
    return MakeConfigPacket(0x02, Hex("0001 0000") + QByteArray(1, char(n)), static_cast<quint16>(n));
}

QByteArray ConfigReply(int n) {
    return MakeConfigPacket(0x04, Hex("0001 0004") + QByteArray("unit") + QByteArray(n, char(n)),
                            static_cast<quint16>(n));
}

// A unit on loopback that hears our broadcasts and answers to the port they came from.
class UdpCarrier {
public:
    UdpCarrier() {
        EXPECT_TRUE(Unit.bind(QHostAddress::AnyIPv4, 0,
                              QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        CommunicationClass::UdpSettings settings;
        settings.LocalPort = 0;
        settings.RemotePort = Unit.localPort();
        settings.BroadcastAddress = QStringLiteral("127.255.255.255");
        Comm = std::make_unique<CommunicationClass>(settings);
        Received = std::make_unique<QSignalSpy>(Comm.get(), &CommunicationClass::configPacketReceived);
    }

    void Open() {
        const CommunicationClass::AdapterChoice loopback{QStringLiteral("lo"), LOCALHOST.toString(), 0};
        ASSERT_EQ(Comm->Bind(loopback), 1);
    }
    void Close() {
        Comm->StopUdp();
        EXPECT_FALSE(Comm->IsUdpBound());
    }
    bool ProgramSends(const QByteArray& bytes) {
        return Comm->SendConfigPacket(bytes, CommunicationClass::SOCKET_UDP);
    }
    QByteArray PeerReceives(qsizetype) {
        QNetworkDatagram datagram;
        EXPECT_TRUE(WaitUntil([&] {
            if (Unit.hasPendingDatagrams())
                datagram = Unit.receiveDatagram();
            return datagram.isValid();
        }));
        return datagram.data();
    }
    // A datagram is a packet: each one goes on its own.
    void PeerSends(const QList<QByteArray>& packets) {
        for (const QByteArray& packet : packets)
            Unit.writeDatagram(packet, LOCALHOST, Comm->BoundPort());
    }
    static QByteArray Request(int n) { return ConfigRequest(n); }
    static QByteArray Reply(int n) { return ConfigReply(n); }
    static QByteArray Delivered(int n) { return ConfigReply(n); }
    static void ExpectOrigin(const QList<QVariant>& args) {
        EXPECT_EQ(args.at(1).toString(), LOCALHOST.toString());
        EXPECT_EQ(args.at(2).toInt(), CommunicationClass::SOCKET_UDP);
    }
    static QString SentLogLine(const QByteArray& bytes) {
        return QStringLiteral("Broadcast UDP TX. Length: %1. Data: %2")
            .arg(bytes.size())
            .arg(BytesToHexText(bytes));
    }
    static QString SendFailedLogPrefix() { return QStringLiteral("UDP Send ERROR: "); }

    QUdpSocket Unit;
    std::unique_ptr<CommunicationClass> Comm;
    std::unique_ptr<QSignalSpy> Received;
};

// A unit reached over TCP: the test holds the server end of each connection.
class TcpCarrier {
public:
    TcpCarrier() {
        EXPECT_TRUE(Server.listen(QHostAddress::LocalHost));
        Comm = std::make_unique<CommunicationClass>();
        Received = std::make_unique<QSignalSpy>(Comm.get(), &CommunicationClass::configPacketReceived);
    }

    void Open() {
        QSignalSpy connected(Comm.get(), &CommunicationClass::tcpConnected);
        Comm->Connect(LOCALHOST.toString(), Server.serverPort());
        ASSERT_TRUE(WaitUntil([&] { return connected.size() == 1 && Server.hasPendingConnections(); }));
        Unit = Server.nextPendingConnection();
        ASSERT_NE(Unit, nullptr);
    }
    void Close() {
        QSignalSpy disconnected(Comm.get(), &CommunicationClass::tcpDisconnected);
        Comm->Disconnect();
        EXPECT_TRUE(WaitUntil([&] { return disconnected.size() == 1; }));
        EXPECT_FALSE(Comm->IsRemoteConnectionOpen());
        EXPECT_TRUE(WaitUntil([&] { return Unit->state() == QAbstractSocket::UnconnectedState; }));
    }
    bool ProgramSends(const QByteArray& bytes) {
        return Comm->SendConfigPacket(bytes, CommunicationClass::SOCKET_TCP);
    }
    QByteArray PeerReceives(qsizetype count) {
        QByteArray heard;
        EXPECT_TRUE(WaitUntil([&] {
            heard += Unit->readAll();
            return heard.size() >= count;
        }));
        return heard;
    }
    // A stream knows no packets: they go in one write.
    void PeerSends(const QList<QByteArray>& packets) {
        for (const QByteArray& packet : packets)
            Unit->write(packet);
        Unit->flush();
    }
    static QByteArray Request(int n) { return ConfigRequest(n); }
    static QByteArray Reply(int n) { return ConfigReply(n); }
    static QByteArray Delivered(int n) { return ConfigReply(n); }
    static void ExpectOrigin(const QList<QVariant>& args) {
        EXPECT_EQ(args.at(1).toString(), LOCALHOST.toString());
        EXPECT_EQ(args.at(2).toInt(), CommunicationClass::SOCKET_TCP);
    }
    static QString SentLogLine(const QByteArray& bytes) {
        return QStringLiteral("TCP TX. Length: %1. Data: %2").arg(bytes.size()).arg(BytesToHexText(bytes));
    }
    static QString SendFailedLogPrefix() { return QStringLiteral("TCP Send ERROR"); }

    QTcpServer Server;
    QTcpSocket* Unit = nullptr;
    std::unique_ptr<CommunicationClass> Comm;
    std::unique_ptr<QSignalSpy> Received;
};

// A serial device on a pseudo-terminal pair: the program opens the slave side by its path, the
// test plays the device on the master side. The test keeps its own slave descriptor open, so the
// terminal outlives the program closing its port.
class SerialCarrier {
public:
    SerialCarrier() {
        char name[256] = {};
        EXPECT_EQ(openpty(&Master, &Slave, name, nullptr, nullptr), 0);
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        SlavePath = QString::fromLocal8Bit(name);
        Comm = std::make_unique<CommunicationClass>();
        Comm->SetExtraSerialPorts({SlavePath});
        Received = std::make_unique<QSignalSpy>(Comm.get(), &CommunicationClass::serialFrameReceived);
    }
    ~SerialCarrier() {
        Comm.reset(); // the port closes before the device goes away
        close(Slave);
        close(Master);
    }

    void Open() { ASSERT_TRUE(Comm->OpenSerialPath(SlavePath)); }
    void Close() {
        Comm->CloseSerial();
        EXPECT_FALSE(Comm->IsSerialOpen());
    }
    bool ProgramSends(const QByteArray& bytes) { return Comm->SendSerial(bytes); }
    QByteArray PeerReceives(qsizetype count) {
        QByteArray got;
        EXPECT_TRUE(WaitUntil([&] {
            char buffer[256];
            const ssize_t n = read(Master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            return got.size() >= count;
        }));
        return got;
    }
    // A device sends its frames as one burst.
    void PeerSends(const QList<QByteArray>& frames) {
        const QByteArray burst = frames.join();
        ASSERT_EQ(write(Master, burst.constData(), burst.size()), burst.size());
    }
    // A read of item n; a reply carrying item n with n + 2 value bytes and its trailing byte.
    static QByteArray Request(int n) { return Bytes({0x11, n, 0x00, 0x00}); }
    static QByteArray Reply(int n) { return Bytes({0x12}) + Delivered(n) + Bytes({0x00}); }
    static QByteArray Delivered(int n) { return Bytes({n, n + 2, 0x00}) + QByteArray(n + 2, char(0x40 + n)); }
    static void ExpectOrigin(const QList<QVariant>&) {}
    static QString SentLogLine(const QByteArray& bytes) {
        return QStringLiteral("Send Serial. Len: %1. Data: %2").arg(bytes.size()).arg(BytesToHexText(bytes));
    }
    static QString SendFailedLogPrefix() { return QStringLiteral("Send SerialData ERROR"); }

    int Master = -1;
    int Slave = -1;
    QString SlavePath;
    std::unique_ptr<CommunicationClass> Comm;
    std::unique_ptr<QSignalSpy> Received;
};

template <typename Carrier> class CarrierContract : public ::testing::Test {
protected:
    // What the program handed on so far, checking where each one came from.
    QList<QByteArray> Delivered() const {
        QList<QByteArray> packets;
        for (const QList<QVariant>& args : *Peer.Received) {
            Carrier::ExpectOrigin(args);
            packets << args.at(0).toByteArray();
        }
        return packets;
    }

    bool Logged(const QString& prefix) const {
        return std::any_of(Log.lines().begin(), Log.lines().end(),
                           [&](const QString& line) { return line.startsWith(prefix); });
    }

    // The program sends request n; the peer must hear exactly its bytes.
    void RoundTrip(int n) {
        const QByteArray request = Carrier::Request(n);
        EXPECT_TRUE(Peer.ProgramSends(request));
        EXPECT_TRUE(Log.contains(Carrier::SentLogLine(request)));
        EXPECT_EQ(Peer.PeerReceives(request.size()), request);
    }

    LogCapture Log;
    Carrier Peer;
};

using Carriers = ::testing::Types<UdpCarrier, TcpCarrier, SerialCarrier>;
TYPED_TEST_SUITE(CarrierContract, Carriers);

} // namespace

TYPED_TEST(CarrierContract, ThePeerHearsWhatIsSentWhole) {
    this->Peer.Open();
    this->RoundTrip(1);
    this->RoundTrip(2);
}

TYPED_TEST(CarrierContract, PacketsSentTogetherArriveWholeAndInOrder) {
    this->Peer.Open();
    this->Peer.PeerSends({TypeParam::Reply(1), TypeParam::Reply(2), TypeParam::Reply(3)});
    ASSERT_TRUE(WaitUntil([&] { return this->Peer.Received->size() >= 3; }));
    // Anything handed on twice, or in pieces, would show up behind the last packet.
    this->Peer.PeerSends({TypeParam::Reply(4)});
    ASSERT_TRUE(WaitUntil([&] { return this->Peer.Received->size() >= 4; }));
    EXPECT_EQ(this->Delivered(), (QList<QByteArray>{TypeParam::Delivered(1), TypeParam::Delivered(2),
                                                    TypeParam::Delivered(3), TypeParam::Delivered(4)}));
}

TYPED_TEST(CarrierContract, AClosedCarrierRefusesToSendAndWorksAgainWhenReopened) {
    this->Peer.Open();
    this->RoundTrip(1);
    this->Peer.Close();

    EXPECT_FALSE(this->Peer.ProgramSends(TypeParam::Request(2)));
    EXPECT_TRUE(this->Logged(TypeParam::SendFailedLogPrefix()));

    this->Peer.Open();
    this->RoundTrip(3);
    this->Peer.PeerSends({TypeParam::Reply(5)});
    ASSERT_TRUE(WaitUntil([&] { return this->Peer.Received->size() >= 1; }));
    EXPECT_EQ(this->Delivered(), QList<QByteArray>{TypeParam::Delivered(5)});
}
