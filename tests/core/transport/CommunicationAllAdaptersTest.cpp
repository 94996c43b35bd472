#include "core/app/DebugLog.h"
#include "core/transport/CommunicationClass.h"
#include "core/transport/TransportTestPackets.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two loopback addresses stand in for two adapters: a socket bound to one of them sends its
// broadcasts from it, and unicast replies to it arrive on it alone.
const QString ADAPTER_A = QStringLiteral("127.0.0.2");
const QString ADAPTER_B = QStringLiteral("127.0.0.3");
constexpr QAbstractSocket::BindMode SHARED =
    QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

// A unit on the network behind one adapter: it hears every broadcast on loopback, but answers
// only requests that left by its own adapter (the other adapter's network cannot reach it), from
// its own address.
struct FakeUnit {
    FakeUnit(const QString& ip, const QString& network, quint16 port) : Network(network) {
        EXPECT_TRUE(Listener.bind(QHostAddress::AnyIPv4, port, SHARED));
        EXPECT_TRUE(Replier.bind(QHostAddress(ip), 0));
    }
    // Answers what it heard from its network; returns the senders of everything it heard.
    QStringList AnswerPending(const QByteArray& reply) {
        QStringList senders;
        while (Listener.hasPendingDatagrams()) {
            const QNetworkDatagram request = Listener.receiveDatagram();
            const QString sender = QHostAddress(request.senderAddress().toIPv4Address()).toString();
            senders << sender;
            if (sender == Network)
                Replier.writeDatagram(reply, request.senderAddress(),
                                      static_cast<quint16>(request.senderPort()));
        }
        return senders;
    }
    QString Network;
    QUdpSocket Listener;
    QUdpSocket Replier;
};

class AllAdaptersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Probe.bind(QHostAddress::AnyIPv4, 0, SHARED));
        Port = Probe.localPort();
        Probe.close();
        UnitA = std::make_unique<FakeUnit>(QStringLiteral("127.0.0.10"), ADAPTER_A, Port);
        UnitB = std::make_unique<FakeUnit>(QStringLiteral("127.0.0.11"), ADAPTER_B, Port);
        CommunicationClass::UdpSettings settings;
        settings.LocalPort = 0;
        settings.RemotePort = Port;
        settings.BroadcastAddress = QStringLiteral("127.255.255.255");
        Comm = std::make_unique<CommunicationClass>(settings);
    }

    // Waits until both units heard `count` requests each; returns their senders, A's then B's.
    std::pair<QStringList, QStringList> Exchange(int count) {
        QStringList a, b;
        const bool ok = WaitUntil([&] {
            a << UnitA->AnswerPending(MakeConfigPacket(0x02, "A"));
            b << UnitB->AnswerPending(MakeConfigPacket(0x02, "B"));
            return a.size() >= count && b.size() >= count;
        });
        EXPECT_TRUE(ok) << "heard " << a.size() << " and " << b.size();
        QTest::qWait(50); // nothing more may come
        a << UnitA->AnswerPending(MakeConfigPacket(0x02, "A"));
        b << UnitB->AnswerPending(MakeConfigPacket(0x02, "B"));
        a.sort();
        b.sort();
        return {a, b};
    }

    // A scan both units answer, one reply each.
    void Scan(QSignalSpy& packets) {
        const qsizetype before = packets.size();
        ASSERT_TRUE(Comm->SendUdp(MakeConfigPacket(0x01, "scan")));
        Exchange(2);
        ASSERT_TRUE(WaitUntil([&] { return packets.size() >= before + 2; }));
    }

    LogCapture Log;
    QUdpSocket Probe;
    quint16 Port = 0;
    std::unique_ptr<FakeUnit> UnitA;
    std::unique_ptr<FakeUnit> UnitB;
    std::unique_ptr<CommunicationClass> Comm;
};

} // namespace

TEST_F(AllAdaptersTest, ScanReachesEveryAdapterAndTagsEachReplyWithItsAdapter) {
    ASSERT_EQ(Comm->BindAll({ADAPTER_A, ADAPTER_B}), 1);
    EXPECT_TRUE(Comm->IsAllAdapters());
    EXPECT_EQ(Comm->AllAdapterIPs(), QStringList({ADAPTER_A, ADAPTER_B}));
    QSignalSpy packets(Comm.get(), &CommunicationClass::configPacketReceived);

    ASSERT_TRUE(Comm->SendUdp(MakeConfigPacket(0x01, "scan")));
    const auto [heardByA, heardByB] = Exchange(2);
    // The broadcast left once by each adapter.
    EXPECT_EQ(heardByA, QStringList({ADAPTER_A, ADAPTER_B}));
    EXPECT_EQ(heardByB, QStringList({ADAPTER_A, ADAPTER_B}));

    ASSERT_TRUE(WaitUntil([&] { return packets.size() >= 2; }));
    QTest::qWait(50);
    ASSERT_EQ(packets.size(), 2) << "each reply is handed on once";
    EXPECT_EQ(Comm->AdapterOf(QStringLiteral("127.0.0.10")), ADAPTER_A);
    EXPECT_EQ(Comm->AdapterOf(QStringLiteral("127.0.0.11")), ADAPTER_B);
    EXPECT_EQ(Comm->AdapterOf(QStringLiteral("127.0.0.12")), QString());
}

TEST_F(AllAdaptersTest, RequestToAUnitLeavesOnlyByTheAdapterItAnsweredOn) {
    ASSERT_EQ(Comm->BindAll({ADAPTER_A, ADAPTER_B}), 1);
    QSignalSpy packets(Comm.get(), &CommunicationClass::configPacketReceived);
    ASSERT_NO_FATAL_FAILURE(Scan(packets));

    struct Case {
        QString UnitIp;
        QStringList ExpectedSenders; // as each unit hears them
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.10"), {ADAPTER_A}},
        {QStringLiteral("127.0.0.11"), {ADAPTER_B}},
        // Never heard: no adapter is known, so every adapter carries it.
        {QStringLiteral("127.0.0.12"), {ADAPTER_A, ADAPTER_B}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(
            Comm->SendConfigPacket(MakeConfigPacket(0x03, "open"), CommunicationClass::SOCKET_UDP, c.UnitIp));
        const auto [heardByA, heardByB] = Exchange(static_cast<int>(c.ExpectedSenders.size()));
        EXPECT_EQ(heardByA, c.ExpectedSenders) << c.UnitIp.toStdString();
        EXPECT_EQ(heardByB, c.ExpectedSenders) << c.UnitIp.toStdString();
    }
}

TEST_F(AllAdaptersTest, BindingOneAdapterAgainEndsAllAdapters) {
    ASSERT_EQ(Comm->BindAll({ADAPTER_A, QStringLiteral("not an ip"), ADAPTER_B}), 1);
    EXPECT_EQ(Comm->AllAdapterIPs(), QStringList({ADAPTER_A, ADAPTER_B})) << "a bad adapter is skipped";

    ASSERT_EQ(Comm->Bind(CommunicationClass::AdapterChoice{QStringLiteral("lo"), ADAPTER_B, 0}), 1);
    EXPECT_FALSE(Comm->IsAllAdapters());
    ASSERT_TRUE(Comm->SendUdp(MakeConfigPacket(0x01, "scan")));
    const auto [heardByA, heardByB] = Exchange(1);
    EXPECT_EQ(heardByA, QStringList({ADAPTER_B}));

    EXPECT_EQ(Comm->BindAll({QStringLiteral("not an ip")}), -1);
    EXPECT_FALSE(Comm->IsUdpBound());
}

TEST_F(AllAdaptersTest, BroadcastReplyOnAnInterfaceSharedByTwoAdaptersIsHandedOnOnce) {
    // 127.0.0.1 and 127.0.0.2 both sit on loopback: a reply broadcast there reaches both
    // adapters' ports, but must count once, as heard on the first of them.
    const QString first = QStringLiteral("127.0.0.1");
    ASSERT_EQ(Comm->BindAll({first, ADAPTER_A}), 1);
    QSignalSpy packets(Comm.get(), &CommunicationClass::configPacketReceived);

    QUdpSocket unit;
    ASSERT_TRUE(unit.bind(QHostAddress(QStringLiteral("127.0.0.12")), 0));
    unit.writeDatagram(MakeConfigPacket(0x02, "C"), QHostAddress(QStringLiteral("127.255.255.255")),
                       Comm->BoundPort());
    ASSERT_TRUE(WaitUntil([&] { return packets.size() >= 1; }));
    QTest::qWait(100);
    EXPECT_EQ(packets.size(), 1);
    EXPECT_EQ(Comm->AdapterOf(QStringLiteral("127.0.0.12")), first);
}

TEST_F(AllAdaptersTest, EachScanLearnsTheAdaptersAfresh) {
    ASSERT_EQ(Comm->BindAll({ADAPTER_A, ADAPTER_B}), 1);
    QSignalSpy packets(Comm.get(), &CommunicationClass::configPacketReceived);
    ASSERT_NO_FATAL_FAILURE(Scan(packets));
    EXPECT_EQ(Comm->AdapterOf(QStringLiteral("127.0.0.10")), ADAPTER_A);

    // The unit was moved to the other adapter's network: the next scan finds it there.
    UnitA->Network = ADAPTER_B;
    ASSERT_NO_FATAL_FAILURE(Scan(packets));
    EXPECT_EQ(Comm->AdapterOf(QStringLiteral("127.0.0.10")), ADAPTER_B);
}
