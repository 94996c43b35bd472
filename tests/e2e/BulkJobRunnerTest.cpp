// One job on several units, against the demo site over loopback UDP: every unit gets the job in
// turn, a silent unit fails alone, units of another product are skipped and named, and a cancel
// sends nothing more.
#include "core/jobs/BulkJobRunner.h"

#include "CliTestSupport.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>

namespace {

using State = BulkUnitResult::State;

// Runs the real services against the simulated site over loopback UDP, with a runner driving the
// shared config handler.
class BulkJobRunnerTest : public CliSiteTest {
protected:
    void SetUp() override {
        CliSiteTest::SetUp();
        CommunicationClass::UdpSettings udp;
        // Port 0 lets the system pick a free local port; requests go to the port the simulated
        // site listens on.
        udp.LocalPort = 0;
        udp.RemotePort = Site.UnitUdpPort();
        udp.BroadcastAddress = QStringLiteral("127.255.255.255");
        Services = std::make_unique<MainClass>(MainClass::Options{WorkDir(), udp});
        Services->CreateTransport();
        // Bind returns a negative value on failure, so the test stops there.
        ASSERT_GE(Services->Transport().Bind(CommunicationClass::AdapterChoice{
                      QStringLiteral("loopback"), QStringLiteral("127.0.0.1"), 0}),
                  0);
        Runner = std::make_unique<BulkJobRunner>(Handler());
        // A 600 ms answer timeout keeps the silent-unit case short.
        Runner->SetAnswerTimeoutMs(600);
    }
    void TearDown() override {
        // The runner holds a reference to the handler owned by Services, so it must be destroyed
        // first.
        Runner.reset();
        Services.reset();
        CliSiteTest::TearDown();
    }

    UnitConfigHandlerClass& Handler() { return Services->ConfigHandler(); }

    // A scan that every unit of the site answered.
    void Scan() {
        Handler().ScanForUnits(QString());
        // Waits until every unit of the site is known to the handler, so that later lookups by MAC
        // succeed.
        ASSERT_TRUE(
            WaitUntil([&] { return static_cast<int>(Handler().Units().size()) == Site.UnitCount(); }));
    }

    // A refused Start is recorded as a test failure with its reason. Otherwise the call waits
    // until the runner stops and returns false on timeout.
    bool Run(const BulkJob& job, const QStringList& macs, int timeoutMs = 20000) {
        QString reason;
        if (!Runner->Start(job, macs, &reason)) {
            ADD_FAILURE() << reason.toStdString();
            return false;
        }
        return WaitUntil([&] { return !Runner->Running(); }, timeoutMs);
    }

    // Results follow the order of the MAC list passed to Start.
    QList<State> States() const {
        QList<State> states;
        for (const BulkUnitResult& row : Runner->Results())
            states.append(row.Status);
        return states;
    }

    std::unique_ptr<MainClass> Services;
    std::unique_ptr<BulkJobRunner> Runner;
};

BulkJob Reboot() {
    BulkJob job;
    job.Action = BulkJob::Kind::Command;
    job.Codes = {KeyIds::COMMAND_REBOOT};
    job.CommandName = QStringLiteral("reboot");
    job.Password = QLatin1String(SimSite::DEMO_PASSWORD);
    return job;
}

} // namespace

TEST_F(BulkJobRunnerTest, ASilentUnitFailsAloneAndTheOthersStillGetTheCommand) {
    Scan();
    // The middle unit answered the scan and then falls silent.
    SimMisbehaviourSettings silent;
    // With StopAfterRequests at 0, unit 1 has already answered the scan but ignores every request
    // that follows.
    silent.StopAfterRequests = 0;
    Site.Unit(1).Misbehaviour.SetSettings(silent);
    // The handler's open unit before the run is the open unit after it.
    UnitInfoClass* open = Handler().FindUnit(Mac(2));
    // The runner must restore this unit and password after the run; the last two checks verify
    // that.
    Handler().SetCurrentUnit(open, QStringLiteral("pw"));

    // The fourth MAC is not in the site, so it fails with "did not answer the scan", while unit 1
    // fails on a missing acknowledgement.
    ASSERT_TRUE(Run(Reboot(), {Mac(0), Mac(1), Mac(2), QStringLiteral("02-00-00-00-00-99")}));
    EXPECT_EQ(States(), (QList<State>{State::Done, State::Failed, State::Done, State::Failed}));
    EXPECT_TRUE(Runner->Results().at(1).Outcome.startsWith(QStringLiteral("No acknowledgement")))
        << Runner->Results().at(1).Outcome.toStdString();
    EXPECT_TRUE(Runner->Results().at(3).Outcome.contains(QStringLiteral("did not answer the scan")));
    EXPECT_EQ(Site.Unit(0).Reboots(), 1);
    EXPECT_EQ(Site.Unit(2).Reboots(), 1);
    EXPECT_EQ(Runner->Results().at(0).Product, QStringLiteral("RDM22SMS v3.4.2"));
    EXPECT_EQ(Handler().CurrentUnit(), open);
    EXPECT_EQ(Handler().UnitPassword(), QStringLiteral("pw"));
}

TEST_F(BulkJobRunnerTest, SetKeysChecksTheValueOnceAndSkipsAUnitThatDoesNotReportTheKey) {
    BulkJob job;
    job.Action = BulkJob::Kind::SetKeys;
    job.Password = QLatin1String(SimSite::DEMO_PASSWORD);
    job.Changes = {KeyChange{KeyIds::KEY_SYSTEM_OWNER, QStringLiteral("Site 7"), 0, QString()}};
    // The key is removed before the scan, so unit 1 never reports it and is skipped rather than
    // written.
    Site.Unit(1).RemoveKey(KeyIds::KEY_SYSTEM_OWNER);
    Scan();
    ASSERT_TRUE(Run(job, {Mac(0), Mac(1), Mac(2)}));
    EXPECT_EQ(States(), (QList<State>{State::Done, State::Skipped, State::Done}));
    EXPECT_TRUE(Runner->Results().at(1).Outcome.contains(QStringLiteral("101")))
        << Runner->Results().at(1).Outcome.toStdString();
    EXPECT_EQ(Site.Unit(0).KeyValue(KeyIds::KEY_SYSTEM_OWNER).value_or(QByteArray()), QByteArray("Site 7"));
    EXPECT_EQ(Site.Unit(2).KeyValue(KeyIds::KEY_SYSTEM_OWNER).value_or(QByteArray()), QByteArray("Site 7"));
    // No write reached the skipped unit.
    EXPECT_TRUE(Writes(1).isEmpty());

    // A value the key cannot take is refused before any unit is touched.
    Site.Recorder().clear();
    BulkJob bad = job;
    // "300" is not a valid octet, so Start refuses the job, gives a reason and sends nothing.
    bad.Changes = {KeyChange{KeyIds::KEY_IP_ADDRESS, QStringLiteral("300.1.2.3"), 3, QString()}};
    QString reason;
    EXPECT_FALSE(Runner->Start(bad, {Mac(0)}, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(Site.Recorder().received().isEmpty());
}

TEST_F(BulkJobRunnerTest, FirmwareGoesOnlyToUnitsOfTheFilesProduct) {
    Scan();
    BulkJob job;
    job.Action = BulkJob::Kind::Firmware;
    job.Password = QLatin1String(SimSite::DEMO_PASSWORD);
    // The file names RDM22SMS; unit 0 is that product, and units 1 and 2 are skipped. BackupFirst
    // is false, so no backup reads are made first.
    job.FirmwareBytes = "PRODUCT:RDM22SMS;PVER:3.5.0;" + QByteArray(3000, 'f');
    job.BackupFirst = false;
    ASSERT_TRUE(Run(job, {Mac(0), Mac(1), Mac(2)}));
    EXPECT_EQ(States(), (QList<State>{State::Done, State::Skipped, State::Skipped}));
    EXPECT_EQ(Site.Unit(0).FirmwareUpdates(), 1);
    EXPECT_EQ(Site.Unit(1).FirmwareUpdates(), 0);
    // The skipped unit is named with its own product.
    EXPECT_TRUE(Runner->Results().at(1).Outcome.contains(QStringLiteral("RDM32 Q7 Gateway")))
        << Runner->Results().at(1).Outcome.toStdString();
}

TEST_F(BulkJobRunnerTest, BackupsWriteOneFilePerUnitAndCancelStopsTheRest) {
    Scan();
    BulkJob job;
    job.Action = BulkJob::Kind::Backup;
    job.Password = QLatin1String(SimSite::DEMO_PASSWORD);
    job.OutFolder = QDir(WorkDir()).filePath(QStringLiteral("bulk"));
    ASSERT_TRUE(QDir().mkpath(job.OutFolder));
    // The 60 s allowance covers reading every setting from two units.
    ASSERT_TRUE(Run(job, {Mac(0), Mac(2)}, 60000));
    EXPECT_EQ(States(), (QList<State>{State::Done, State::Done}));
    for (const BulkUnitResult& row : Runner->Results())
        EXPECT_TRUE(QFile::exists(row.File)) << row.File.toStdString();

    // Cancelled while the first unit is being read: nothing more goes to any of them.
    ASSERT_TRUE(Runner->Start(job, {Mac(0), Mac(1), Mac(2)}));
    // Cancel is called while the first unit is still being read.
    ASSERT_TRUE(WaitUntil([&] { return Runner->Results().at(0).Status == State::Running; }));
    Runner->Cancel();
    // Cancel is synchronous: the runner stops at once, and every row, including the one in
    // progress, becomes Cancelled.
    EXPECT_FALSE(Runner->Running());
    EXPECT_EQ(States(), (QList<State>{State::Cancelled, State::Cancelled, State::Cancelled}));
    // A request already on its way may still land; after that the wire stays quiet.
    WaitUntil([] { return false; }, 300);
    Site.Recorder().clear();
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(Site.Recorder().received().isEmpty());
}

// The header lists six columns, each followed by ';'. A field containing ';', '"' or a newline is
// wrapped in quotes with its inner quotes doubled, so Shop; "Main" becomes "Shop; ""Main""".
TEST(BulkJobRunnerCsv, OneLinePerUnitWithHostileTextsQuoted) {
    BulkUnitResult row;
    row.Mac = QStringLiteral("02-3C-A7-00-01-01");
    row.Ip = QStringLiteral("127.0.0.1");
    row.Product = QStringLiteral("Shop; \"Main\"");
    row.Status = State::Failed;
    row.Outcome = QStringLiteral("No acknowledgement\nwithin 3 s");
    EXPECT_EQ(BulkJobRunner::CsvText({row}),
              QStringLiteral("Mac;IP;Product;Result;Outcome;File;\n"
                             "02-3C-A7-00-01-01;127.0.0.1;\"Shop; \"\"Main\"\"\";Failed;"
                             "\"No acknowledgement\nwithin 3 s\";\n"));
}
