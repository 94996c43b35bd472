// `set` with more values than one write packet holds: one packet per acknowledgement, and a run
// that stops short says how many packets the unit took.
#include "CliTestSupport.h"
#include "sim/SimMisbehaviour.h"

namespace {

using PacedWriteTest = CliSiteTest;

// Three values of 700 characters: each needs a write packet of its own.
QStringList ThreeLongValues() {
    return {QStringLiteral("101=") + QString(700, QLatin1Char('o')),
            QStringLiteral("113=") + QString(700, QLatin1Char('n')),
            QStringLiteral("114=") + QString(700, QLatin1Char('e'))};
}

} // namespace

TEST_F(PacedWriteTest, EveryPacketGoesOnceTheOneBeforeWasAcknowledged) {
    const CliResult result =
        RunInProcess(Udp() + QStringList{QStringLiteral("set"), Mac(0)} + ThreeLongValues());
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    const QList<SentPacket> writes = Writes(0);
    ASSERT_EQ(writes.size(), 3);
    const QList<quint16> keys = {101, 113, 114};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(writes[i].Entries.size(), 1);
        EXPECT_EQ(writes[i].Entries[0].Id, keys[i]);
    }
}

TEST_F(PacedWriteTest, AMissingAcknowledgementStopsTheRestAndSaysHowFarItGot) {
    SimMisbehaviourSettings lossy;
    lossy.DropAckEvery = 2; // the second packet is never acknowledged
    Site.SetMisbehaviourForAll(lossy);
    const CliResult result = RunInProcess(Udp(QStringLiteral("1")) +
                                          QStringList{QStringLiteral("set"), Mac(0)} + ThreeLongValues());
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(result.Err.contains("1 of 3 packets acknowledged")) << result.Err.constData();
    // The third packet was never sent.
    EXPECT_EQ(Writes(0).size(), 2);
}
