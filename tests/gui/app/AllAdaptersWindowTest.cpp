/*
 * Tests the main scan window with its adapter choice set to all adapters, on the demo site and two
 * loopback addresses. One scan must list each unit once and tag it with 127.0.0.50. An opened
 * unit's requests must leave only from its tagged adapter, and choosing one adapter must bind to
 * it and hide the adapter column. The second test shows that the choice is written to the settings
 * file whenever it changes, and restored when the window is created again, even when LocalIP names
 * a single address. Create rebuilds the services and the form from the fixture's options, so a
 * second call acts like a fresh start in the same temporary home.
 */
#include "app/DemoMode.h"
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/app/SettingsFile.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/app/TFormScan.h"
#include "gui/app/UnitListModel.h"
#include "sim/SimSite.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two adapters, both on loopback, and the demo site answering on it. The second adapter comes
// first, so a unit tagged with it was not tagged by accident of being the only or first address.
const QString SECOND_ADAPTER = QStringLiteral("127.0.0.50");

class AllAdaptersWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The site is loaded and started first, because ToolOptions builds the options from it.
        site.LoadDemo();
        QString error;
        ASSERT_TRUE(DemoMode::StartSite(site, &error)) << error.toStdString();
        // Without system adapters, the adapters are the site's loopback address and the extra
        // 127.0.0.50. That gives the three entries counted in the first test.
        options.SkipSystemAdapters = true;
        options.ExtraAdapters.append(AdapterObject{SECOND_ADAPTER, QStringLiteral("Second loopback"), -1});
        options = DemoMode::ToolOptions(site, options);
        // Set after ToolOptions, so the form receives "all" whatever ToolOptions put in LocalIP.
        options.LocalIP = QStringLiteral("all");
        Create();
    }
    void Create() {
        // The form is destroyed before the services because it was built on a reference to
        // *services.
        form.reset();
        services.reset();
        services = std::make_unique<MainClass>(TFormScan::ServiceOptions(options));
        form = std::make_unique<TFormScan>(*services, options);
        form->show();
    }
    void Choose(int entry) {
        AdapterBox()->setCurrentIndex(entry);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand. This
        // runs the window's handler as a user's pick would.
        Q_EMIT AdapterBox()->activated(entry);
    }
    void TearDown() override {
        form.reset();
        services.reset();
    }
    UnitListModel& List() { return form->UnitList(); }
    QComboBox* AdapterBox() { return form->findChild<QComboBox*>(QStringLiteral("AdapterBox")); }
    QTableView* View() { return form->findChild<QTableView*>(QStringLiteral("UnitListView")); }
    // The workstation addresses the site heard UDP requests from since `from`.
    QStringList RequestSources(const QString& mac, qsizetype from = 0) {
        QStringList sources;
        const QList<SimRecord> records = site.Recorder().received(mac);
        for (qsizetype i = from; i < records.size(); ++i) {
            if (records.at(i).Carrier == QStringLiteral("udp"))
                sources.append(records.at(i).Remote.section(QLatin1Char(':'), 0, 0));
        }
        sources.removeDuplicates();
        sources.sort();
        return sources;
    }

    TempHome home;
    LogCapture log;
    SimSite site;
    TFormScan::Options options;
    std::unique_ptr<MainClass> services;
    std::unique_ptr<TFormScan> form;
};

} // namespace

TEST_F(AllAdaptersWindowTest, ScanOnAllAdaptersShowsTheAdapterAndOpeningAUnitUsesIt) {
    ASSERT_NE(AdapterBox(), nullptr);
    ASSERT_EQ(AdapterBox()->count(), 3);
    EXPECT_EQ(AdapterBox()->currentText(), QStringLiteral("All adapters"));
    CommunicationClass& transport = form->Main().Transport();
    EXPECT_EQ(transport.AllAdapterIPs(), QStringList({SECOND_ADAPTER, QStringLiteral("127.0.0.1")}));
    EXPECT_FALSE(View()->isColumnHidden(UnitListModel::COLUMN_ADAPTER));

    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ScanButton")), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return List().rowCount() == site.UnitCount(); }));
    // The extra 100 ms gives any late reply heard by the other adapter time to add a row before
    // the count is checked again.
    QTest::qWait(100);
    ASSERT_EQ(List().rowCount(), site.UnitCount()) << "a reply heard by both adapters is one row";
    const QString mac = List().Text(0, UnitListModel::COLUMN_MAC);
    // The discovery left by both adapters.
    EXPECT_EQ(RequestSources(mac), QStringList({QStringLiteral("127.0.0.1"), SECOND_ADAPTER}));
    // The site hears both adapters and answers each: the first answer names the adapter.
    for (int row = 0; row < List().rowCount(); ++row)
        EXPECT_EQ(List().Text(row, UnitListModel::COLUMN_ADAPTER), SECOND_ADAPTER) << row;
    EXPECT_EQ(List().headerData(UnitListModel::COLUMN_ADAPTER, Qt::Horizontal).toString(),
              QStringLiteral("Adapter"));

    // A screenshot is written only when that folder already exists; nothing checks it.
    const QDir shots(QStringLiteral("/tmp/shots/adapters"));
    if (shots.exists())
        form->grab().save(shots.filePath(QStringLiteral("all-adapters.png")));

    // The opened unit's requests leave by its adapter alone.
    UnitInfoClass* unit = form->Main().ConfigHandler().FindUnit(mac);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->AdapterIP, SECOND_ADAPTER);
    // Counts the records so far, so that RequestSources below sees only the requests caused by
    // RequestKeyGroup.
    const qsizetype before = site.Recorder().received(mac).size();
    form->Main().ConfigHandler().SetCurrentUnit(unit, QString::fromLatin1(SimSite::DEMO_PASSWORD));
    ASSERT_TRUE(form->Main().ConfigHandler().RequestKeyGroup(KeyIds::GROUP_IP));
    ASSERT_TRUE(WaitUntil([&] { return site.Recorder().received(mac).size() > before; }));
    QTest::qWait(100);
    EXPECT_EQ(RequestSources(mac, before), QStringList({SECOND_ADAPTER}));

    // One adapter again: one binding, and the column goes.
    Choose(1);
    EXPECT_FALSE(transport.IsAllAdapters());
    EXPECT_EQ(transport.BoundIP(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(View()->isColumnHidden(UnitListModel::COLUMN_ADAPTER));
}

TEST_F(AllAdaptersWindowTest, TheChoiceIsSavedAndComesBackAtTheNextStart) {
    Choose(1);
    EXPECT_FALSE(form->Main().Transport().IsAllAdapters());
    Choose(2);
    EXPECT_TRUE(form->Main().Transport().IsAllAdapters());
    SettingsValues saved;
    // No explicit save is called: choosing an entry alone writes AllAdapters to the settings file.
    ASSERT_TRUE(SettingsFile::Load(services->SettingsPath(), saved));
    EXPECT_TRUE(saved.AllAdapters);

    // Started again on one adapter's address, the saved choice wins.
    options.LocalIP = QStringLiteral("127.0.0.1");
    // Rebuilds the services and the window in the same home, so the saved settings are read again
    // and override LocalIP.
    Create();
    EXPECT_EQ(AdapterBox()->currentText(), QStringLiteral("All adapters"));
    EXPECT_TRUE(form->Main().Transport().IsAllAdapters());

    Choose(0);
    SettingsValues again;
    ASSERT_TRUE(SettingsFile::Load(services->SettingsPath(), again));
    EXPECT_FALSE(again.AllAdapters);
}
