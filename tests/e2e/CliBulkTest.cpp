// The command line on several units (several MACs or --all), and Swedish labels, against the demo
// site: one row per unit, exit status 1 when any unit failed, the rows printed all the same.
#include "CliTestSupport.h"
#include "core/unit/KeyIds.h"

#include <QDir>
#include <QFile>

namespace {

// Collects the Status column in row order, so comparing the list against an expected list also
// checks that the rows come out in the order the units were named.
QStringList Statuses(const QList<QJsonObject>& rows) {
    QStringList statuses;
    for (const QJsonObject& row : rows)
        statuses.append(row.value(QStringLiteral("Status")).toString());
    return statuses;
}

} // namespace

// Inherits the demo site, the in-process runner and the helpers Udp, Mac, Rows and Writes from
// CliSiteTest; it adds nothing of its own.
class CliBulkTest : public CliSiteTest {};

TEST_F(CliBulkTest, CommandOnSeveralMacsReportsEachUnitAndFailsWhenOneStaysSilent) {
    // Unit 1 answers only its first request, the discovery, so it is found but the reboot that
    // follows gets no answer.
    SimMisbehaviourSettings silent;
    silent.StopAfterRequests = 1; // the scan, then nothing
    Site.Unit(1).Misbehaviour.SetSettings(silent);
    const CliResult result = RunInProcess(Udp(QStringLiteral("1")) +
                                          QStringList{QStringLiteral("--json"), QStringLiteral("command"),
                                                      Mac(0), Mac(1), QStringLiteral("reboot")});
    // One silent unit is enough to make the whole run end with status 1, yet unit 0 is still
    // rebooted exactly once, so a failure does not stop the other units.
    EXPECT_EQ(result.ExitCode, 1) << result.Err.toStdString();
    const QList<QJsonObject> rows = result.Rows();
    ASSERT_EQ(rows.size(), 2) << result.Out.toStdString();
    EXPECT_EQ(Statuses(rows), (QStringList{QStringLiteral("Done"), QStringLiteral("Failed")}));
    EXPECT_EQ(rows.at(0).value(QStringLiteral("Mac")).toString(), Mac(0));
    EXPECT_TRUE(result.Err.contains(Mac(1).toUtf8())) << result.Err.toStdString();
    EXPECT_EQ(Site.Unit(0).Reboots(), 1);
}

// The Swedish label is accepted as a key name without --swedish, and the password is given because
// one of the three demo units asks for it.
TEST_F(CliBulkTest, SetAllTakesTheSwedishLabelAndWritesEveryUnit) {
    const CliResult result = RunInProcess(
        Udp(QStringLiteral("1")) +
        QStringList{QStringLiteral("--json"), QStringLiteral("--password"), QStringLiteral("1234"),
                    QStringLiteral("set"), QStringLiteral("--all"), QStringLiteral("Systemägare=Site 9")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(Statuses(result.Rows()), QStringList(3, QStringLiteral("Done")));
    // Each unit's stored owner key is checked directly in the simulator, rather than trusting the
    // Done rows alone.
    for (int unit = 0; unit < Site.UnitCount(); ++unit)
        EXPECT_EQ(Site.Unit(unit).KeyValue(KeyIds::KEY_SYSTEM_OWNER).value_or(QByteArray()),
                  QByteArray("Site 9"));
}

// The file names a product that only one demo unit runs. The others are reported as Skipped with
// the product in their Result, and the run still exits 0.
TEST_F(CliBulkTest, FirmwareOnAllSkipsOtherProductsWithoutFailing) {
    ASSERT_TRUE(QDir().mkpath(WorkDir()));
    const QString path = WorkDir() + QStringLiteral("/rdm22.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PRODUCT:RDM22SMS;PVER:3.5.0;" + QByteArray(2500, 'f'));
    file.close();
    const CliResult result = RunInProcess(
        Udp(QStringLiteral("1")) + QStringList{QStringLiteral("--json"), QStringLiteral("--password"),
                                               QStringLiteral("1234"), QStringLiteral("firmware"),
                                               QStringLiteral("--all"), path, QStringLiteral("--no-backup")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QList<QJsonObject> rows = result.Rows();
    ASSERT_EQ(rows.size(), 3);
    int done = 0;
    for (const QJsonObject& row : rows) {
        const QString status = row.value(QStringLiteral("Status")).toString();
        done += status == QStringLiteral("Done") ? 1 : 0;
        if (status == QStringLiteral("Skipped")) {
            EXPECT_TRUE(row.value(QStringLiteral("Result")).toString().contains(QStringLiteral("RDM22SMS")));
        }
    }
    // Exactly one Done row, and unit 0 is the one that stored the firmware.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Site.Unit(0).FirmwareUpdates(), 1);
}

// --swedish changes only the labels printed in the rows; the English label must not appear
// alongside the Swedish one.
TEST_F(CliBulkTest, SwedishLabelsInTheRows) {
    const CliResult result =
        RunInProcess(Udp() + QStringList{QStringLiteral("--json"), QStringLiteral("--swedish"),
                                         QStringLiteral("read"), Mac(0), QStringLiteral("System")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    QStringList labels;
    for (const QJsonObject& row : result.Rows())
        labels.append(row.value(QStringLiteral("Label")).toString());
    EXPECT_TRUE(labels.contains(QStringLiteral("Systemägare")))
        << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("System Owner")));
}

// Each case either names several units for a command that takes one unit, or mixes a MAC with
// --all. Every case must end with usage status 2, and the recorder must hold no received packet
// from any of the runs.
TEST_F(CliBulkTest, WhatWorksOnOneUnitOnlyIsRefusedBeforeAnythingIsSent) {
    const QList<QStringList> cases = {
        {QStringLiteral("read"), Mac(0), Mac(1), QStringLiteral("System")},
        {QStringLiteral("command"), Mac(0), Mac(1), QStringLiteral("set-mac"),
         QStringLiteral("02-3C-A7-00-01-09")},
        {QStringLiteral("set"), QStringLiteral("--all"), QStringLiteral("INPUT/001/Description=Door")},
        {QStringLiteral("firmware"), Mac(0), Mac(1), QStringLiteral("/nonexistent.bin"),
         QStringLiteral("--verify")},
        {QStringLiteral("command"), Mac(0), QStringLiteral("--all"), QStringLiteral("reboot")},
    };
    for (const QStringList& arguments : cases) {
        const CliResult result = RunInProcess(Udp() + arguments);
        EXPECT_EQ(result.ExitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(Site.Recorder().received().isEmpty());
}
