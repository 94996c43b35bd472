/*
 * Tests of the update path in CloudInterfaceClass, built on the core harness. SetCore links the
 * app to the core, and SetWorkFolder has to come before any download. File names from the cloud
 * are cut down to bare names or refused, and the update agent script is built so the change log
 * cannot add entries. Update services are queried once after the monitor's first answer, and the
 * packages they offer raise signals that QSignalSpy records. Downloads go through the core's
 * transfer manager into Download/<name>.part, and they end when the service denies them or the
 * message layer gives up.
 */
#include "CloudCoreHarness.h"
#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/cloud/app/DownloadFileName.h"
#include "core/cloud/app/UpdateAgentScript.h"
#include "core/cloud/transfer/TransferManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Harness = BasicCloudCoreHarness<CloudInterfaceClass>;

// Two update services with different prefixes, so a test can tell which one a request went to.
const QString UPDATE_A = QStringLiteral("SIM-0001:SERVICE_UPDATE");
const QString UPDATE_B = QStringLiteral("SIM-0002:SERVICE_UPDATE");

// Addresses the message to the client's own SourceID. The ReturnPath uses the first eight
// characters of source, and Software ends with the part after the colon. member and value pick
// Command or Response, and params is spliced in as raw JSON.
QByteArray FromService(const QString& source, const QString& type, const QString& member,
                       const QString& value, const QString& params = QStringLiteral("{}")) {
    return ServiceMessage(QStringLiteral("\"DestinationID\":\"") + CloudCoreHarness::SOURCE_ID +
                          QStringLiteral("\",\"SourceID\":\"") + source +
                          QStringLiteral("\",\"ReturnPath\":\"/topic/Nebryn.Service.") + source.left(8) +
                          QStringLiteral("\",\"MessageType\":\"") + type +
                          QStringLiteral("\",\"Software\":\"Nebryn ") + source.section(QLatin1Char(':'), 1) +
                          QStringLiteral("\",\"") + member + QStringLiteral("\":\"") + value +
                          QStringLiteral("\",\"PARAMS\":") + params);
}

// The four-string arg fills %1 to %4 in one pass, so a value containing "%2" is not substituted
// again.
QString Package(const QString& id, const QString& product, const QString& package, const QString& fileName) {
    return QStringLiteral("{\"PackageID\":\"%1\",\"Product\":\"%2\",\"Package\":\"%3\",\"Version\":\"2.1.0\","
                          "\"Size\":\"1234\",\"FileName\":\"%4\",\"ChangeLog\":\"Fixes\"}")
        .arg(id, product, package, fileName);
}

// A Response.UpdateInfo whose PARAMS holds a comma-joined Packages array.
QByteArray UpdateInfo(const QString& source, const QStringList& packages) {
    return FromService(
        source, QStringLiteral("Response"), QStringLiteral("Response"), QStringLiteral("Response.UpdateInfo"),
        QStringLiteral("{\"Packages\":[") + packages.join(QLatin1Char(',')) + QStringLiteral("]}"));
}

// The frames sent with this command, with their DestinationID and PARAMS members.
QStringList Sent(Harness& h, const QString& command, const char* param) {
    // Each entry reads "DestinationID|param" for one frame whose Command matches.
    QStringList out;
    // std::as_const stops the range-for from detaching the shared QList.
    for (const TStompFrame& frame : std::as_const(h.Sent)) {
        CloudJson::Ptr root = Harness::Json(frame);
        const cJSON* message = CloudJson::Object(root.get(), "MESSAGE");
        // Acks and responses have no Command, so they give empty text and are skipped.
        if (CloudJson::Text(message, "Command") == command)
            out.append(CloudJson::Text(message, "DestinationID") + QLatin1Char('|') +
                       CloudJson::Text(CloudJson::Object(message, "PARAMS"), param));
    }
    return out;
}

} // namespace

TEST(CloudUpdateTest, FileNamesFromTheCloudAreNeverPaths) {
    const struct {
        const char* Given;
        const char* Saved;
    } cases[] = {
        {"manual.pdf", "manual.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"/abs/firmware.bin", "firmware.bin"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"dir/", ""},
        {"a/..", ""},
        {"bad\nname", ""},
        {"tab\tname", ""},
        {"UpdateAgent.cfg", ""},
        {"updateagent", ""},
        {"x/UpdateAgent", ""},
        {"unitscope", ""},
    };
    // Only the last component survives either kind of separator. Names that are empty, dot-only,
    // end in a separator or contain control characters come out as "". So do the agent's files and
    // the program's own name in any case.
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFileName::Safe(QString::fromLatin1(c.Given)), QString::fromLatin1(c.Saved))
            << c.Given;
    // The program's own file name is refused too, whatever ProgramFileName returns.
    EXPECT_EQ(DownloadFileName::Safe(DownloadFileName::ProgramFileName()), QString());
}

TEST(CloudUpdateTest, TheAgentScriptHasSixEntriesWhateverTheChangeLogHolds) {
    // Each entry ends in CRLF, and the change log's line breaks become CRLF inside the ShowReport
    // braces.
    EXPECT_EQ(
        UpdateAgentScript::Build(QStringLiteral("Unitscope v2.0.16"), QStringLiteral("setup.bin"),
                                 QStringLiteral("Line 1\nLine 2"), QStringLiteral("unitscope")),
        QByteArray("StopProcess=Unitscope v2.0.16\r\nStartFile=setup.bin\r\nShowReport={Line 1\r\nLine 2}\r\n"
                   "Delay=2000\r\nDeleteFile=UpdateAgent.cfg\r\nDeleteFile=unitscope\r\n"));
    // The change log carries a closing brace, mixed line endings, control bytes and non-Latin-1
    // text.
    const QByteArray hostile = UpdateAgentScript::Build(
        QStringLiteral("Unitscope v2.0.16"), QStringLiteral("setup.bin"),
        QStringLiteral("ok}\r\nStartFile=evil\rDeleteFile=/home\x01\x1b\n\u00e9\u20ac"),
        QStringLiteral("unitscope"));
    // The brace is removed; a lone CR or LF and a CRLF each become one CRLF, and \x01 and \x1b are
    // dropped. é survives as the Latin-1 byte 0xE9, and € has no Latin-1 form, so it becomes '?'.
    // The injected lines stay inside the report.
    EXPECT_EQ(hostile, QByteArray("StopProcess=Unitscope v2.0.16\r\nStartFile=setup.bin\r\nShowReport={ok\r\n"
                                  "StartFile=evil\r\nDeleteFile=/home\r\n\xe9?}\r\nDelay=2000\r\n"
                                  "DeleteFile=UpdateAgent.cfg\r\nDeleteFile=unitscope\r\n"));
    // Only the braces of the report: nothing inside can close it early.
    EXPECT_EQ(hostile.count('}'), 1);
}

TEST(CloudUpdateTest, TheFirstPingAsksEveryUpdateServiceOnceAndAnswersFillTheWindows) {
    Harness h;
    h.App.SetCore(&h.Core);
    // The two pings register both update services before the monitor answers.
    h.Deliver(FromService(UPDATE_A, QStringLiteral("Ping"), QStringLiteral("Command"), QString()));
    h.Deliver(FromService(UPDATE_B, QStringLiteral("Ping"), QStringLiteral("Command"), QString()));
    const QByteArray ping =
        FromService(QStringLiteral("SIM-0001:SERVICE_MONITOR"), QStringLiteral("Response"),
                    QStringLiteral("Response"), QStringLiteral("Response.Ping"));
    QSignalSpy answered(&h.App, &CloudInterfaceClass::cloudAnswered);
    h.Deliver(ping);
    // The second identical answer emits no signal and sends no requests, so the count stays at
    // one.
    h.Deliver(ping);
    EXPECT_EQ(answered.count(), 1);
    // Four requests, not eight: the client's own product to both services, then the agent to both.
    EXPECT_EQ(Sent(h, QStringLiteral("Request.UpdateInfo"), "Product"),
              (QStringList{UPDATE_A + QStringLiteral("|Unitscope"), UPDATE_B + QStringLiteral("|Unitscope"),
                           UPDATE_A + QStringLiteral("|Update Agent"),
                           UPDATE_B + QStringLiteral("|Update Agent")}));

    QSignalSpy offered(&h.App, &CloudInterfaceClass::updateOffered);
    QSignalSpy manuals(&h.App, &CloudInterfaceClass::manualOffered);
    // The agent package is only stored, the package with an empty product is skipped, and a
    // software package for an unrequested product is ignored.
    h.Deliver(UpdateInfo(UPDATE_B, {Package(QStringLiteral("P-AGENT"), QStringLiteral("Update Agent"),
                                            QStringLiteral("Software"), QStringLiteral("agent.bin")),
                                    Package(QStringLiteral("P-EMPTY"), QString(), QStringLiteral("Manual"),
                                            QStringLiteral("x.pdf")),
                                    Package(QStringLiteral("P-Q7"), QStringLiteral("Q7"),
                                            QStringLiteral("Software"), QStringLiteral("q7.bin"))}));
    EXPECT_EQ(offered.count(), 0); // the agent is only remembered; Q7 is not what was asked
    EXPECT_EQ(manuals.count(), 0);
    EXPECT_EQ(h.App.AgentPackageID, QStringLiteral("P-AGENT"));
    // The client's own product raises updateOffered with its new version. The manual is offered
    // even though the software package for that product was ignored.
    h.Deliver(UpdateInfo(UPDATE_B, {Package(QStringLiteral("P-OWN"), QStringLiteral("Unitscope"),
                                            QStringLiteral("Software"), QStringLiteral("unitscope-2.1.bin")),
                                    Package(QStringLiteral("P-MAN"), QStringLiteral("Q7"),
                                            QStringLiteral("Manual"), QStringLiteral("q7.pdf"))}));
    ASSERT_EQ(offered.count(), 1);
    EXPECT_EQ(offered.first().at(0).toString(), QStringLiteral("Unitscope v2.1.0"));
    EXPECT_EQ(manuals.count(), 1);

    // The download asks the service that offered the package, into Download/<name>.part.
    QTemporaryDir work;
    h.App.SetWorkFolder(work.path());
    // Cleared so Sent() below sees only the download's frames.
    h.Sent.clear();
    // The request goes to B, the service that offered P-OWN, and the .part file exists as soon as
    // the download starts.
    ASSERT_TRUE(h.App.StartUpdateDownload());
    EXPECT_EQ(Sent(h, QStringLiteral("Request.FileData"), "ResourceID"),
              QStringList{UPDATE_B + QStringLiteral("|P-OWN")});
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("Download/unitscope-2.1.bin.part"))));
    // A DENY ends it, appends the reason and leaves nothing behind.
    const QString getId = Harness::Member(h.Sent.first(), "MessageID");
    h.Deliver(FromService(UPDATE_B, QStringLiteral("Response"), QStringLiteral("Response"),
                          QStringLiteral("Response.FileData"),
                          QStringLiteral("{\"Status\":\"DENY\",\"ID\":\"0\"}"))
                  .replace("\"PARAMS\"", ("\"AckID\":\"" + getId + "\",\"PARAMS\"").toLatin1()));
    // The reason is appended to the status text that was already shown.
    EXPECT_EQ(h.App.UpdateStatusText, QStringLiteral("Waiting... - Transfer Aborted"));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("Download/unitscope-2.1.bin.part"))));
    EXPECT_TRUE(h.Core.Transfers().Transfers().empty());
}

TEST(CloudUpdateTest, RefusedNamesAndUnfinishedManualsAreNeverWrittenOrOpened) {
    Harness h;
    h.App.SetCore(&h.Core);
    QTemporaryDir work;
    h.App.SetWorkFolder(work.path());
    // A ping gives the app an update service to ask.
    h.Deliver(FromService(UPDATE_A, QStringLiteral("Ping"), QStringLiteral("Command"), QString()));
    QSignalSpy refused(&h.App, &CloudInterfaceClass::fileNameRefused);
    h.Sent.clear();
    // A name that Safe refuses stops the download before any request is sent or any file is
    // created.
    EXPECT_FALSE(h.App.DownloadListedFile(QStringLiteral("P-1"), QStringLiteral("..\\UpdateAgent.cfg")));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.first().at(0).toString(),
              QStringLiteral("Refused file name from the cloud: ..\\UpdateAgent.cfg"));
    EXPECT_TRUE(Sent(h, QStringLiteral("Request.FileData"), "ResourceID").isEmpty());
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files).isEmpty());

    QSignalSpy opened(&h.App, &CloudInterfaceClass::openFileRequested);
    ASSERT_TRUE(h.App.DownloadListedFile(QStringLiteral("P-2"), QStringLiteral("manual.pdf")));
    // The failed transfer leaves the manual unopened; the same ID is then downloaded again.
    h.App.TransferFinished(QStringLiteral("P-2"), QStringLiteral("5"),
                           QStringLiteral("Transfer Failed (CRC)"));
    EXPECT_EQ(opened.count(), 0);
    ASSERT_TRUE(h.App.DownloadListedFile(QStringLiteral("P-2"), QStringLiteral("manual.pdf")));
    h.App.TransferFinished(QStringLiteral("P-2"), QStringLiteral("4"), QStringLiteral("Transfer Complete"));
    ASSERT_EQ(opened.count(), 1);
    // The file opened is the final name, without .part.
    EXPECT_EQ(opened.first().at(0).toString(), work.filePath(QStringLiteral("Download/manual.pdf")));
}

TEST(CloudUpdateTest, ADownloadWhoseRequestsGoUnansweredEndsWhenTheMessageLayerGivesUp) {
    Harness h;
    h.App.SetCore(&h.Core);
    QTemporaryDir work;
    h.App.SetWorkFolder(work.path());
    h.Deliver(FromService(UPDATE_A, QStringLiteral("Ping"), QStringLiteral("Command"), QString()));
    QSignalSpy status(&h.App, &CloudInterfaceClass::fileListStatusChanged);
    ASSERT_TRUE(h.App.DownloadListedFile(QStringLiteral("P-3"), QStringLiteral("manual.pdf")));
    // The service stays alive (it keeps pinging) but never answers the GET.
    for (int second = 0; second < 110; second += 10) {
        h.Tick(10);
        h.Deliver(FromService(UPDATE_A, QStringLiteral("Ping"), QStringLiteral("Command"), QString()));
    }
    EXPECT_TRUE(h.Core.Transfers().Transfers().empty());
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("Download failed: Transfer Aborted"));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("Download/manual.pdf.part"))));
}
