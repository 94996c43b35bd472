/*
 * Exercises the client's "cloud updates" and "cloud download" commands against one ActiveMQ broker
 * started once for the suite. Each case starts its own simulated file services with chosen faults,
 * serving from a temporary Files folder. SetUp fills that folder with a deterministic file of
 * about 1 MiB and a sample manual. Cli runs the client with a temporary Work folder, and the
 * checks look at what lands in Work/Download. Together the cases show that a damaged chunk is
 * resent and the file still arrives byte for byte. They also show that failed downloads keep an
 * existing file and leave no .part file, and that names sent by the cloud cannot place files
 * outside Download.
 */
#include "CloudBrokerSupport.h"
#include "core/cloud/transfer/TransferCodec.h"
#include "sim/CloudSimServices.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One broker for every case; each case runs its own scripted services with its own faults.
class CloudDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Port = CloudBroker::FreePort();
        Broker = std::make_unique<CloudBroker>();
        // The start outcome is kept so that each SetUp can decide to skip or fail; the suite setup
        // itself does not abort.
        Outcome = Broker->Start({Port});
    }
    static void TearDownTestSuite() { Broker.reset(); }

    void SetUp() override {
        // Only a missing Java or ActiveMQ skips the case; any other start failure fails it with
        // the broker's error.
        if (Outcome == CloudBroker::NoJava)
            GTEST_SKIP() << "Java or ActiveMQ is not installed here: " << Broker->StartError().toStdString();
        ASSERT_EQ(Outcome, CloudBroker::Started) << Broker->StartError().toStdString();
        ASSERT_TRUE(Files.isValid() && Work.isValid());
        // About 1 MiB that is not a whole number of chunks, plus the sample files.
        Big = QByteArray(1048576 + 12345, Qt::Uninitialized);
        // Fixed seed. Each step computes x * 1103515245 + 12345, which wraps modulo 2^32 in
        // quint32, and the top 8 bits become the next byte. Big is therefore identical on every
        // run and can be compared byte for byte.
        quint32 x = 12345;
        for (char& c : Big) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        QFile big(Files.filePath(QStringLiteral("big.bin")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(Big);
        big.close();
        ASSERT_TRUE(QFile::copy(QStringLiteral(QT_TESTCASE_SOURCEDIR "/data/cloud/Q7-Manual.txt"),
                                Files.filePath(QStringLiteral("Q7-Manual.txt"))));
    }

    // Needs the Files folder that SetUp filled. It replaces any previous services and waits up to
    // 10 s for the new ones to report ready.
    void StartServices(const CloudSimFiles::Faults& faults) {
        CloudSimServices::Options options;
        options.Broker = Endpoint();
        options.FilesFolder = Files.path();
        options.Faults = faults;
        Services = std::make_unique<CloudSimServices>(options);
        Services->Start();
        ASSERT_TRUE(WaitUntil([&] { return Services->IsReady(); }, 10000));
    }

    static QString Endpoint() { return QStringLiteral("127.0.0.1:") + QString::number(Port); }

    CloudCliRun Cli(const QStringList& command) {
        return RunCloudCli(QStringList{QStringLiteral("--broker"), Endpoint(), QStringLiteral("--work-dir"),
                                       Work.path(), QStringLiteral("--json"), QStringLiteral("cloud")} +
                           command);
    }
    QString Downloaded(const QString& name) const {
        return Work.filePath(QStringLiteral("Download/") + name);
    }

    static inline quint16 Port = 0;
    static inline std::unique_ptr<CloudBroker> Broker;
    static inline CloudBroker::Outcome Outcome = CloudBroker::Failed;
    QTemporaryDir Files;
    QTemporaryDir Work;
    QByteArray Big;
    std::unique_ptr<CloudSimServices> Services;
};

// Returns an empty array when the file cannot be opened, so a missing file never equals non-empty
// expected content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(CloudDownloadTest, UpdatesAreListedAndAFileArrivesByteForByteDespiteADamagedChunk) {
    CloudSimFiles::Faults faults;
    faults.DamageChunk = true;
    StartServices(faults);

    // The listing for "Q7 v1.0" must also contain packages of the other names checked below; the
    // check is for presence only, not for order or count.
    const CloudCliRun list = Cli({QStringLiteral("updates"), QStringLiteral("Q7 v1.0")});
    ASSERT_EQ(list.ExitCode, 0) << list.Err.constData();
    QStringList ids;
    for (const QJsonValue& row : QJsonDocument::fromJson(list.Out).array())
        ids.append(row.toObject().value(QStringLiteral("PackageID")).toString());
    for (const char* id : {"Unitscope|Software|big.bin", "Update Agent|Software|Q7-Manual.txt",
                           "Q7|Software|big.bin", "Q7|Manual|Q7-Manual.txt"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;

    const CloudCliRun run =
        Cli({QStringLiteral("download"), QStringLiteral("Q7|Manual|big.bin"), QStringLiteral("Q7")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.constData();
    EXPECT_EQ(ReadAll(Downloaded(QStringLiteral("big.bin"))), Big);
    // DamageChunk spoils one chunk. One resend, together with the byte-for-byte match above, shows
    // the client asked for that chunk again once and recovered.
    EXPECT_EQ(Services->Files().Resends, 1);
    EXPECT_TRUE(run.Err.contains("big.bin 100 %")) << run.Err.constData();
    // A finished download leaves no big.bin.part beside the file.
    EXPECT_FALSE(QFile::exists(Downloaded(QStringLiteral("big.bin.part"))));
}

TEST_F(CloudDownloadTest, DenialsBadChecksumsShortFilesAndUnknownPackagesFailAndKeepTheOldFile) {
    // An existing big.bin at the download target; every failing case below must leave its content
    // untouched.
    QDir().mkpath(Work.filePath(QStringLiteral("Download")));
    QFile old(Downloaded(QStringLiteral("big.bin")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the good old file");
    old.close();

    // Each case pairs a fault with a package and a text expected on stderr. The last case has no
    // fault and asks for a package that the services do not offer.
    const struct {
        const char* What;
        CloudSimFiles::Faults Faults;
        const char* Package;
        const char* Message;
    } cases[] = {
        {"deny", {.Deny = true}, "Unitscope|Software|big.bin", "denied"},
        {"wrong TotalCRC", {.WrongTotalCrc = true}, "Unitscope|Software|big.bin", "checksum does not match"},
        {"short END", {.ShortEnd = true}, "Unitscope|Software|big.bin", "ended after"},
        {"nobody offers it", {}, "Unitscope|Software|nothing.bin", "No update service offers the package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The previous iteration's services were reset at the end of the loop, so only this case's
        // faults are active.
        StartServices(c.Faults);
        const CloudCliRun run = Cli({QStringLiteral("download"), QString::fromLatin1(c.Package)});
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.constData();
        // Even with --json, a failed download writes nothing to stdout.
        EXPECT_TRUE(run.Out.isEmpty());
        EXPECT_EQ(ReadAll(Downloaded(QStringLiteral("big.bin"))), QByteArray("the good old file"));
        EXPECT_FALSE(QFile::exists(Downloaded(QStringLiteral("big.bin.part"))));
        Services.reset();
    }
}

TEST_F(CloudDownloadTest, FileNamesFromTheCloudNeverLeaveTheDownloadFolder) {
    // HostileNames makes the services send file names that contain path parts.
    StartServices({.HostileNames = true});
    const CloudCliRun refused =
        Cli({QStringLiteral("download"), QStringLiteral("Unitscope|Software|agent-script")});
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_TRUE(refused.Err.contains("Refused file name from the cloud: ..\\UpdateAgent.cfg"))
        << refused.Err.constData();
    // The refused name is never created next to Download in Work.
    EXPECT_FALSE(QFile::exists(Work.filePath(QStringLiteral("UpdateAgent.cfg"))));

    // "../../Q7-Manual.txt" lands as Download/Q7-Manual.txt.
    const CloudCliRun run =
        Cli({QStringLiteral("download"), QStringLiteral("Unitscope|Software|Q7-Manual.txt")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.constData();
    EXPECT_EQ(ReadAll(Downloaded(QStringLiteral("Q7-Manual.txt"))),
              ReadAll(Files.filePath(QStringLiteral("Q7-Manual.txt"))));
    // After both downloads Work holds only the Download folder, so nothing was written outside it.
    EXPECT_EQ(QDir(Work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Download")});
}
