/*
 * Exercises three cloud windows against a real CloudInterfaceClass, driving them only through its
 * signals and public calls and then reading back the widgets' texts, values and visibility. Each
 * test builds its own interface and window, emits what the interface would emit when the service
 * answers, and checks how the window reacts. Screenshots are saved along the way for a person to
 * look at. The file-list test points the interface at a temporary work folder, so the download
 * step creates its folder there and nowhere else.
 */
#include "core/cloud/app/CloudInterfaceClass.h"
#include "gui/cloud/TFormFilelist.h"
#include "gui/cloud/TFormUnitscopeAbout.h"
#include "gui/cloud/TFormUpdateInfo.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Windows are grabbed for a person to look at.
void Shot(QWidget& window, const char* name) {
    // mkpath also succeeds when the folder already exists, so every shot can call this without
    // setting anything up first.
    QDir().mkpath(QStringLiteral("/tmp/shots/cloud"));
    window.grab().save(QStringLiteral("/tmp/shots/cloud/") + QString::fromLatin1(name) +
                       QStringLiteral(".png"));
}

// The fields follow the package's declaration order; only the id, size, file and description vary,
// and the other four are fixed for every manual.
CloudPackage Manual(const char* id, const char* description, const char* file, const char* size) {
    return {QString::fromLatin1(id),          QStringLiteral("Q7"),
            QStringLiteral("Manual"),         QStringLiteral("1.0"),
            QString::fromLatin1(size),        QString::fromLatin1(file),
            QString::fromLatin1(description), QStringLiteral("SIM-0001:SERVICE_UPDATE")};
}

} // namespace

TEST(CloudWindowsTest, TheUpdateWindowShowsTheOfferAndTheDownloadsProgress) {
    CloudInterfaceClass cloud;
    TFormUpdateInfo window(cloud);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Update Information"));
    // The offer signal alone must bring the window up; no show() is called before the visibility
    // check.
    Q_EMIT cloud.updateOffered(
        QStringLiteral("Unitscope v2.1.0"), QStringLiteral("5242880"),
        QStringLiteral("2.1.0\n- Faster cloud downloads\n- Manuals open only when complete"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Label4->text(), QStringLiteral("Unitscope v2.1.0"));
    // The download line stays hidden until the status signal below.
    EXPECT_FALSE(window.Label7->isVisible());
    Q_EMIT cloud.updateStatusVisible(true);
    // The transfer calls that follow name the same package ID that is set here as the update
    // package.
    cloud.UpdatePackageID = QStringLiteral("P-1");
    cloud.TransferProgress(QStringLiteral("P-1"), 140); // never past 100
    EXPECT_EQ(window.Progress->value(), 100);
    // After a clamped 100, a lower value still goes through, so the bar follows each report rather
    // than only rising.
    cloud.TransferProgress(QStringLiteral("P-1"), 42);
    EXPECT_EQ(window.Label7->text(), QStringLiteral("Downloading Update: 42 %"));
    EXPECT_EQ(window.Progress->value(), 42);
    Shot(window, "update-info");
    // A failed transfer appends its message to the last progress text instead of replacing it, as
    // the expected label shows.
    cloud.TransferFinished(QStringLiteral("P-1"), QStringLiteral("5"),
                           QStringLiteral("Transfer Failed (CRC)"));
    EXPECT_EQ(window.Label7->text(), QStringLiteral("Downloading Update: 42 % - Transfer Failed (CRC)"));
}

TEST(CloudWindowsTest, TheFileListSortsWithoutCaseAndDownloadsTheSelectedRow) {
    QTemporaryDir work;
    CloudInterfaceClass cloud;
    cloud.SetWorkFolder(work.path());
    TFormFilelist window(cloud);
    window.show();
    Q_EMIT cloud.manualOffered(Manual("M-2", "installation guide", "q7-install.pdf", "120034"));
    Q_EMIT cloud.manualOffered(Manual("M-1", "Alarm receiver setup", "q7-receivers.pdf", "88211"));
    Q_EMIT cloud.manualOffered(Manual("M-3", "Zone wiring", "q7-zones.pdf", "45120"));
    QTreeWidget& list = *window.List;
    ASSERT_EQ(list.topLevelItemCount(), 3);
    // Sorting without case gives Alarm, installation, Zone; a case-sensitive order would put
    // "Zone" before "installation", since 'Z' comes before 'i'.
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Alarm receiver setup"));
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("installation guide"));
    // Setting the header's indicator re-sorts the list, so the ID column now leads with M-1
    // although M-2 arrived first.
    list.header()->setSortIndicator(TFormFilelist::COLUMN_ID, Qt::AscendingOrder);
    EXPECT_EQ(list.topLevelItem(0)->text(TFormFilelist::COLUMN_ID), QStringLiteral("M-1"));
    EXPECT_EQ(window.StatusLabel->text(), QStringLiteral("Select file to download"));

    // Nothing selected: nothing happens; a selected row downloads (no service here, so only
    // the status and the download folder show it).
    list.setCurrentItem(nullptr);
    // With no current item the call leaves the status text as it was.
    window.DownloadSelected();
    EXPECT_EQ(window.StatusLabel->text(), QStringLiteral("Select file to download"));
    list.setCurrentItem(list.topLevelItem(1));
    window.DownloadSelected();
    // Row 1 holds M-2 after the ID sort, so its ID and file name are what the interface keeps for
    // the transfer.
    EXPECT_EQ(cloud.DownloadID, QStringLiteral("M-2"));
    EXPECT_EQ(cloud.DownloadName, QStringLiteral("q7-install.pdf"));
    // The folder is created under the work folder set at the start of the test.
    EXPECT_TRUE(QDir(work.filePath(QStringLiteral("Download"))).exists());
    Q_EMIT cloud.fileListStatusChanged(QStringLiteral("Downloading file: 37 %"));
    Q_EMIT cloud.fileListProgressChanged(37);
    Shot(window, "file-list");
    Q_EMIT cloud.fileListCleared();
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

TEST(CloudWindowsTest, TheAboutWindowNamesVersionReleaseBuildAndScreen) {
    CloudInterfaceClass cloud;
    TFormUnitscopeAbout window(cloud);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About Unitscope"));
    EXPECT_EQ(window.ProductLabel->text(), QStringLiteral("Unitscope v2.0.16"));
    EXPECT_EQ(window.ReleaseLabel->text(), QStringLiteral("Release Date: 2017-03-08"));
    // The pattern is hours, minutes and seconds followed by a three-letter month, a day padded
    // with a space and a four-digit year, the layout of the standard __TIME__ and __DATE__ macros.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Compiled: \\d\\d:\\d\\d:\\d\\d [A-Z][a-z]{2} [ \\d]\\d \\d{4}$"))
            .match(window.BuildLabel->text())
            .hasMatch())
        << window.BuildLabel->text().toStdString();
    EXPECT_TRUE(window.ScreenLabel->text().startsWith(QStringLiteral("Screen Size: ")));
    EXPECT_EQ(window.ProductLabel->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    Shot(window, "about");
    // A click near the window's top-left corner is enough to hide it.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(window.isVisible());
}
