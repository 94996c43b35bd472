/*
 * Tests the TCP side of CommunicationClass against a QTcpServer on loopback that plays the unit.
 * The fixture listens, ConnectUnit connects the transport and takes the server's end of the
 * connection, and each test writes raw bytes from that end. The configPacketReceived spy made in
 * SetUp records every packet the transport hands on, and LogCapture keeps the debug log for the
 * remaining checks. Reads are counted from the log's "TCP Read" lines, so UnitWrites can wait
 * until each write has been read before the next one goes out, which keeps a packet's split points
 * as the test chose them.
 */
#include "core/app/DebugLog.h"
#include "core/transport/CommunicationClass.h"
#include "core/transport/TransportTestPackets.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString LOCALHOST = QStringLiteral("127.0.0.1");

// A unit reached over TCP: the test's server end of the connection.
class TcpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.listen(QHostAddress::LocalHost));
        // The spy exists before any connection, so packets from every connection in a test, a
        // reconnect included, land in the same list.
        Packets = std::make_unique<QSignalSpy>(&Comm, &CommunicationClass::configPacketReceived);
    }

    // Waits for both sides, tcpConnected on the transport and a pending connection on the server,
    // since either may come first. Unit is created as a child of the server, which deletes it.
    void ConnectUnit() {
        QSignalSpy connected(&Comm, &CommunicationClass::tcpConnected);
        Comm.Connect(LOCALHOST, Server.serverPort());
        ASSERT_TRUE(WaitUntil([&] { return connected.size() >= 1; }));
        ASSERT_TRUE(WaitUntil([&] { return Server.hasPendingConnections(); }));
        Unit = Server.nextPendingConnection();
        ASSERT_NE(Unit, nullptr);
    }

    // Writes from the unit's end and waits until the transport has read it.
    void UnitWrites(const QByteArray& bytes) {
        // The count must be taken before the write: taken after, it could already include the new
        // read, and the wait would then need one more read that never comes.
        const int readsBefore = TcpReads();
        Unit->write(bytes);
        ASSERT_TRUE(WaitUntil([&] { return TcpReads() > readsBefore; }));
    }

    // Recounts the whole captured log on every call.
    int TcpReads() const {
        int reads = 0;
        for (const QString& line : Log.lines())
            reads += line.startsWith(QStringLiteral("TCP Read. Length: ")) ? 1 : 0;
        return reads;
    }

    // Keeps only the first signal argument of each recorded packet, its bytes.
    QList<QByteArray> ReceivedPackets() const {
        QList<QByteArray> packets;
        for (const QList<QVariant>& args : *Packets)
            packets << args.at(0).toByteArray();
        return packets;
    }

    LogCapture Log;
    QTcpServer Server;
    CommunicationClass Comm;
    QTcpSocket* Unit = nullptr;
    std::unique_ptr<QSignalSpy> Packets;
};

// Two config packets with different payloads, so which packet was handed on, and in what order,
// can be told apart.
const QByteArray P1 = MakeConfigPacket(0x04, QByteArray::fromHex("0001000441424344"), 3);
const QByteArray P2 = MakeConfigPacket(0x04, QByteArray::fromHex("006500024F77"), 4);

} // namespace

TEST_F(TcpTest, ConnectsAndLogsTheWay) {
    ConnectUnit();
    EXPECT_TRUE(Log.contains(
        QStringLiteral("TCP Connecting. Port: %1. Host: 127.0.0.1. SourceIP: ").arg(Server.serverPort())));
    EXPECT_TRUE(Log.contains(QStringLiteral("TCP Connected")));
    EXPECT_TRUE(Comm.IsRemoteConnectionOpen());
    EXPECT_TRUE(Comm.IsTcpConnected());
}

// P1 is split at bytes 3 and 23. After the first two writes only part of the packet has come, and
// nothing may be handed on until the rest arrives. Because UnitWrites waits for each read, the log
// holds a read of exactly 3 bytes.
TEST_F(TcpTest, OnePacketInThreeWritesIsOnePacket) {
    ConnectUnit();
    UnitWrites(P1.left(3));
    UnitWrites(P1.mid(3, 20));
    EXPECT_EQ(Packets->size(), 0);
    UnitWrites(P1.mid(23));
    ASSERT_TRUE(WaitUntil([&] { return Packets->size() >= 1; }));
    EXPECT_EQ(ReceivedPackets(), QList<QByteArray>{P1});
    EXPECT_TRUE(Log.contains(
        QStringLiteral("TCP Read. Length: 3. Port: %1. RemoteIP: 127.0.0.1").arg(Server.serverPort())));
    EXPECT_TRUE(Log.contains(QStringLiteral("TCP Data: ") + BytesToHexText(P1.left(3))));
}

// The two leading bytes go out in the same write as P1; the packet is still found and the bytes
// before it are logged as skipped.
TEST_F(TcpTest, BytesBeforeAPacketAreSkippedAndLogged) {
    ConnectUnit();
    Unit->write(QByteArray::fromHex("0102") + P1);
    ASSERT_TRUE(WaitUntil([&] { return Packets->size() >= 1; }));
    EXPECT_EQ(ReceivedPackets(), QList<QByteArray>{P1});
    EXPECT_TRUE(Log.contains(QStringLiteral("TCP Skipped. Length: 2. Data: 01 02 ")));
}

TEST_F(TcpTest, AStrayHeaderDoesNotHoldUpTheRepliesBehindIt) {
    // A 0xB0 and a header claiming the largest payload, then the unit's real replies: they are
    // handed on as they arrive, not after 65,557 bytes, and the stray bytes are logged as skipped.
    ConnectUnit();
    // The first 17 bytes of P1 with its length field set to 0xFFFF: they begin like a packet but
    // claim far more payload than follows, so the transport has to find the real P1 behind them
    // instead of buffering for the claimed length.
    const QByteArray stray = WithLengthField(P1, 0xFFFF).left(17);
    UnitWrites(stray + P1);
    ASSERT_TRUE(WaitUntil([&] { return Packets->size() >= 1; }));
    UnitWrites(P2);
    ASSERT_TRUE(WaitUntil([&] { return Packets->size() >= 2; }));
    EXPECT_EQ(ReceivedPackets(), (QList<QByteArray>{P1, P2}));
    EXPECT_TRUE(Log.contains(QStringLiteral("TCP Skipped. Length: 17. Data: ") + BytesToHexText(stray)));
}

// Thirty bytes of P1 are still buffered when the unit hangs up. After reconnecting, P2 must be the
// only packet, so the leftover bytes were dropped rather than put in front of P2.
TEST_F(TcpTest, APartialPacketDoesNotOutliveItsConnection) {
    ConnectUnit();
    UnitWrites(P1.left(30));
    QSignalSpy disconnected(&Comm, &CommunicationClass::tcpDisconnected);
    Unit->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return disconnected.size() >= 1; }));
    EXPECT_TRUE(Log.contains(QStringLiteral("TCP Disconnected")));
    EXPECT_FALSE(Comm.IsRemoteConnectionOpen());
    // The peer closing is a disconnect, not an error.
    for (const QString& line : Log.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("TCP Error: "))) << line.toStdString();

    ConnectUnit();
    Unit->write(P2);
    ASSERT_TRUE(WaitUntil([&] { return Packets->size() >= 1; }));
    EXPECT_EQ(ReceivedPackets(), QList<QByteArray>{P2});
}

// The closed server makes the connect fail with a refusal. tcpError carries the socket error code
// and a non-empty text, and tcpDisconnected never fires because no connection was made.
TEST_F(TcpTest, ARefusedConnectionIsAnError) {
    const quint16 port = Server.serverPort();
    Server.close(); // nobody listens there any more
    QSignalSpy errors(&Comm, &CommunicationClass::tcpError);
    QSignalSpy disconnected(&Comm, &CommunicationClass::tcpDisconnected);
    Comm.Connect(LOCALHOST, port);
    ASSERT_TRUE(WaitUntil([&] { return errors.size() >= 1; }));
    EXPECT_EQ(errors.at(0).at(0).toInt(), static_cast<int>(QAbstractSocket::ConnectionRefusedError));
    EXPECT_FALSE(errors.at(0).at(1).toString().isEmpty());
    EXPECT_TRUE(
        Log.contains(QStringLiteral("TCP Error: %1").arg(int(QAbstractSocket::ConnectionRefusedError))));
    // The open state may drop only after the error has been handled, so it is waited for rather
    // than read at once.
    EXPECT_TRUE(WaitUntil([&] { return !Comm.IsRemoteConnectionOpen(); }));
    EXPECT_EQ(disconnected.size(), 0);
}

// Connect counts as open while the connection is still pending, and Disconnect emits
// tcpDisconnected before it returns, since the spy is read with no wait.
TEST_F(TcpTest, DisconnectWhileConnectingIsReported) {
    // 192.0.2.1 (TEST-NET-1) never answers, so the connection stays pending.
    QSignalSpy disconnected(&Comm, &CommunicationClass::tcpDisconnected);
    Comm.Connect(QStringLiteral("192.0.2.1"), 9);
    EXPECT_TRUE(Comm.IsRemoteConnectionOpen());
    Comm.Disconnect();
    EXPECT_EQ(disconnected.size(), 1);
    EXPECT_FALSE(Comm.IsRemoteConnectionOpen());
}
