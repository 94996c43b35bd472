// The main window's actions on several selected units and its "Language" box, on the demo site.
#include "app/DemoMode.h"
#include "core/app/MainClass.h"
#include "core/jobs/BulkJobRunner.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyLabels.h"
#include "gui/app/AppWindows.h"
#include "gui/app/BulkActions.h"
#include "gui/app/BulkSetKeysDialog.h"
#include "gui/app/TFormBulkResults.h"
#include "gui/app/UnitListModel.h"
#include "gui/unit/SettingsTreeWidget.h"
#include "gui/unit/TFormUnitInfo.h"
#include "sim/SimSite.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Screenshots for a person to look at; nothing checks them.
void Shoot(QWidget& widget, const QString& name) {
    // Creates the folder if needed; a failed save is ignored.
    QDir().mkpath(QStringLiteral("/tmp/shots/t16b"));
    widget.grab().save(QStringLiteral("/tmp/shots/t16b/") + name);
}

class BulkAndLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        site.LoadDemo();
        QString error;
        ASSERT_TRUE(DemoMode::StartSite(site, &error)) << error.toStdString();
        // The windows are built from the demo options, and every test starts with a scan that has
        // listed all the site's units.
        windows = std::make_unique<AppWindows>(DemoMode::ToolOptions(site));
        Scan().show();
        Scan().ScanForUnits();
        ASSERT_TRUE(WaitUntil([&] { return Scan().UnitList().rowCount() == site.UnitCount(); }));
    }
    void TearDown() override {
        windows.reset();
        // The label language is set through a static call, so it is reset here; otherwise a
        // Swedish choice would carry into later tests.
        KeyLabels::SetCurrentLanguage(LabelLanguage::English);
    }
    TFormScan& Scan() { return windows->Scan(); }
    QTableView* List() { return Scan().findChild<QTableView*>(QStringLiteral("UnitListView")); }

    TempHome home;
    SimSite site;
    std::unique_ptr<AppWindows> windows;
};

TEST_F(BulkAndLanguageTest, CtrlASelectsEveryUnitAndTheResultsWindowFollowsTheRunAndSavesCsv) {
    QTableView* list = List();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QStringList macs = Scan().SelectedMacs();
    ASSERT_EQ(macs.size(), site.UnitCount());
    // Ctrl+click takes one row out again, Shift+click brings the range back.
    const QRect last = list->visualRect(Scan().UnitList().index(2, 0));
    // Index 2 is the last of the demo site's three units (the summary below counts 3). A
    // Ctrl+click on it leaves the others selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, last.center());
    EXPECT_EQ(Scan().SelectedMacs().size(), site.UnitCount() - 1);
    // A plain click on row 0 sets the anchor, so the Shift+click on row 2 selects rows 0 to 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(Scan().UnitList().index(0, 0)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, last.center());
    macs = Scan().SelectedMacs();
    ASSERT_EQ(macs.size(), site.UnitCount());

    // The pop-up offers the four actions on the selection.
    auto* menu = Scan().findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions.append(action->text());
    for (const char* caption : {"Back up selected", "Set keys on selected\u2026", "Reboot selected",
                                "Update firmware on selected\u2026"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;

    Scan()
        .findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))
        ->setText(QLatin1String(SimSite::DEMO_PASSWORD));
    BulkJob job;
    job.Action = BulkJob::Kind::Backup;
    job.Password = QLatin1String(SimSite::DEMO_PASSWORD);
    // Run returns once the job is started. The results window already holds one row per MAC, and
    // the runner is then awaited for up to 60 s.
    ASSERT_TRUE(Scan().Bulk().Run(job, macs));
    TFormBulkResults* results = Scan().Bulk().ResultsWindow();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    auto* rows = results->findChild<QTreeWidget*>(QStringLiteral("BulkResultsList"));
    ASSERT_EQ(rows->topLevelItemCount(), site.UnitCount());
    ASSERT_TRUE(WaitUntil([&] { return !Scan().Bulk().Runner().Running(); }, 60000));
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
        EXPECT_EQ(rows->topLevelItem(i)->text(TFormBulkResults::COLUMN_STATUS), QStringLiteral("Done"))
            << rows->topLevelItem(i)->text(TFormBulkResults::COLUMN_DETAIL).toStdString();
    EXPECT_EQ(results->findChild<QLabel*>(QStringLiteral("BulkSummaryLabel"))->text(),
              QStringLiteral("Back up on 3 units: 3 done, 0 failed, 0 skipped. Finished."));
    // Cancel is disabled once the run has finished.
    EXPECT_FALSE(results->findChild<QPushButton*>(QStringLiteral("BulkCancelButton"))->isEnabled());
    Shoot(*results, QStringLiteral("bulk_results.png"));

    const QString csv = home.path() + QStringLiteral("/results.csv");
    ASSERT_TRUE(results->SaveCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Trimming drops the final newline, so the split gives one header line and three unit lines.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).startsWith("Mac;IP;Product;Result;"));
}

TEST_F(BulkAndLanguageTest, TheSetKeysDialogRefusesAValueTheKeyCannotTakeAndStaysOpen) {
    BulkSetKeysDialog dialog(3, QString());
    ASSERT_TRUE(dialog.SelectKey(KeyIds::KEY_IP_ADDRESS));
    // 300 is outside 0..255 for an IPv4 part. accept() must refuse it, keep the dialog visible and
    // fill the problem label.
    dialog.SetValueText(QStringLiteral("300.1.1.1"));
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("BulkProblemLabel"))->text().isEmpty());
    dialog.SetValueText(QStringLiteral("10.0.0.9"));
    dialog.accept();
    // Once the value is valid, the same accept() closes the dialog as Accepted.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Change().ValueText, QStringLiteral("10.0.0.9"));
    // Status keys and input keys are not offered.
    EXPECT_FALSE(dialog.SelectKey(KeyIds::KEY_PRODUCT_INFO));
    EXPECT_FALSE(dialog.SelectKey(KeyIds::KEY_INPUT_ADDRESS + 1));
}

TEST_F(BulkAndLanguageTest, SvenskaShowsSwedishCaptionsInTheSettingsListAndIsSaved) {
    auto* language = Scan().findChild<QComboBox*>(QStringLiteral("LanguageBox"));
    ASSERT_NE(language, nullptr);
    Scan().ChooseLanguage(SettingsFile::LANGUAGE_SWEDISH);
    EXPECT_EQ(language->currentText(), QStringLiteral("Svenska"));
    QFile settings(windows->Main().SettingsPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The settings file stores Swedish as LANGUAGE=1, on a CRLF-terminated line.
    EXPECT_TRUE(settings.readAll().contains("LANGUAGE=1\r\n"));
    Shoot(Scan(), QStringLiteral("main_window_svenska.png"));

    // Opened unit: the rows are still found by their English label, and painted in Swedish.
    List()->setCurrentIndex(Scan().UnitList().index(0, 0));
    QTest::keyClick(List(), Qt::Key_Return);
    TFormUnitInfo& unitWindow = windows->UnitInfo();
    ASSERT_TRUE(WaitUntil([&] { return unitWindow.isVisible(); }));
    SettingsTreeWidget& rows = unitWindow.SettingsListView();
    // The settings list fills after the unit answers, so the row is waited for rather than read at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return rows.FindRow(QStringLiteral("IP Address")) != nullptr; }));
    QTreeWidgetItem* row = rows.FindRow(QStringLiteral("IP Address"));
    ASSERT_NE(row->parent(), nullptr);
    // The row lives under a group, so the group's top-level index is built first and the caption
    // cell is then addressed as a child of it.
    const QModelIndex group = rows.model()->index(rows.indexOfTopLevelItem(row->parent()), 0);
    const QModelIndex index =
        rows.model()->index(row->parent()->indexOfChild(row), SettingsTreeWidget::COLUMN_CAPTION, group);
    // The model still holds the English label; the Swedish text comes only from the delegate.
    EXPECT_EQ(index.data().toString(), QStringLiteral("IP Address"));
    // What the list's delegate paints for the caption cell. The protected initStyleOption is
    // reached through a member pointer named in a derived class, so the delegate (of the list's
    // own type) is called as what it is, without a cast to a type it is not.
    struct Peek : QStyledItemDelegate {
        // &Peek::initStyleOption names the member QStyledItemDelegate declares, so the pointer's
        // type is a member of QStyledItemDelegate and applies to the list's delegate.
        static auto InitStyleOption() { return &Peek::initStyleOption; }
    };
    auto* delegate = qobject_cast<QStyledItemDelegate*>(rows.itemDelegateForIndex(index));
    ASSERT_NE(delegate, nullptr);
    QStyleOptionViewItem shown;
    (delegate->*Peek::InitStyleOption())(&shown, index);
    EXPECT_EQ(shown.text, QStringLiteral("IP adress"));
    Shoot(unitWindow, QStringLiteral("unit_window_svenska.png"));

    // Back to English: the saved line and the captions follow.
    Scan().ChooseLanguage(SettingsFile::LANGUAGE_ENGLISH);
    (delegate->*Peek::InitStyleOption())(&shown, index);
    // The same index is painted again after switching, and the caption follows without reopening
    // the unit window.
    EXPECT_EQ(shown.text, QStringLiteral("IP Address"));
}

} // namespace
