/*
 * Tests the simulated site as a whole: the demo contents LoadDemo builds, saving to and loading
 * from a JSON file, refusing bad site files, and starting and stopping its network listeners and
 * serial devices. Each test builds its own SimSite and calls LoadDemo first. Equal ToJson output
 * is the test for "unchanged" and for "round-tripped". Network tests bind to loopback addresses
 * and use port 0 or a probed free port, so the operating system picks ports that are not in use.
 */
#include "sim/SimSite.h"

#include "SimTestSupport.h"
#include "sim/SimSerialDevice.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The demo site holds three units with products 1, 3 and 4, each with enough log history to page
// through.
TEST(SimSiteTest, DemoSiteHoldsTheUnitsAndTheSerialDeviceATrainingNeeds) {
    SimSite site;
    site.LoadDemo();
    ASSERT_EQ(site.UnitCount(), 3);
    const int products[] = {1, 3, 4};
    const int inputs[] = {8, 3, 2};
    for (int k = 0; k < 3; ++k) {
        const SimUnit& unit = site.Unit(k);
        EXPECT_EQ(unit.ProductCode(), products[k]);
        EXPECT_EQ(unit.Inputs.size(), inputs[k]);
        // Only the unit at DEMO_PASSWORD_UNIT has a password; every other demo unit has an empty
        // one.
        EXPECT_EQ(unit.Password().isEmpty(), k != SimSite::DEMO_PASSWORD_UNIT);
        EXPECT_GE(unit.Logs.Events.size(), 200);
        EXPECT_GE(unit.Logs.DebugLog.size(), 2048);
        EXPECT_GE(unit.Logs.Arp.size(), 30);
        EXPECT_FALSE(unit.Logs.IpSockets.isEmpty());
        EXPECT_FALSE(unit.Logs.GprsSockets.isEmpty());
        // Only the product 3 unit, index 1, has a radio section, so the checks below can
        // dereference Unit(1).Radio.
        EXPECT_EQ(unit.Radio.has_value(), products[k] == 3);
    }
    EXPECT_EQ(site.Unit(SimSite::DEMO_PASSWORD_UNIT).Password(), QLatin1String(SimSite::DEMO_PASSWORD));
    EXPECT_GE(site.Unit(1).Radio->Devices.size(), 12);
    EXPECT_EQ(site.Unit(1).Radio->Zones.size(), 4);
    EXPECT_EQ(site.UnitMacs().size(), 3);
    // removeDuplicates returns how many entries it dropped, so 0 means the three MACs are
    // distinct.
    EXPECT_EQ(site.UnitMacs().removeDuplicates(), 0);
    ASSERT_EQ(site.SerialDeviceCount(), 2);
    EXPECT_EQ(site.SerialDevice(0)->HardwareType(), 5);
    EXPECT_EQ(site.SerialDevice(1)->HardwareType(), 3);
    EXPECT_NE(site.SerialDevice(0)->MacText(), site.SerialDevice(1)->MacText());
    // FindUnit matches MAC text without regard to case and returns the site's own unit object; a
    // MAC that no unit has gives nullptr.
    EXPECT_EQ(site.FindUnit(site.Unit(1).MacText().toLower()), &site.Unit(1));
    EXPECT_EQ(site.FindUnit(QStringLiteral("00-00-00-00-00-00")), nullptr);
}

TEST(SimSiteTest, SiteFileRoundTripsThroughDisk) {
    SimSite site;
    site.LoadDemo();
    // A non-default misbehaviour setting on unit 0 checks that the file carries per-unit settings,
    // not just what LoadDemo would rebuild.
    site.Unit(0).Misbehaviour.SetSettings([] {
        SimMisbehaviourSettings settings;
        settings.DropFraction = 0.25;
        return settings;
    }());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QString error;
    ASSERT_TRUE(site.SaveFile(path, &error)) << error.toStdString();

    SimSite loaded;
    ASSERT_TRUE(loaded.LoadFile(path, &error)) << error.toStdString();
    EXPECT_EQ(loaded.ToJson(), site.ToJson());
    EXPECT_EQ(loaded.Unit(0).Misbehaviour.Settings().DropFraction, 0.25);
    // The demo password survives the save and load with the rest of the site.
    EXPECT_EQ(loaded.Unit(2).Password(), QLatin1String(SimSite::DEMO_PASSWORD));
}

// Each case fails at a different stage: JSON parsing, top-level type, type of Units, a unit's own
// fields, a MAC shared by two units (two copies of demo product 1), and a serial device's fields.
TEST(SimSiteTest, BadSiteFilesAreRefusedAndLeaveTheSiteAsItWas) {
    QTemporaryDir dir;
    const struct {
        const char* Name;
        QByteArray Text;
    } cases[] = {
        {"not JSON", "{ units"},
        {"not an object", "[1, 2]"},
        {"units not an array", R"({"Units": {}})"},
        {"bad unit", R"({"Units": [{"Mac": "nope"}]})"},
        {"same MAC twice", R"({"Units": [{"Demo": 1}, {"Demo": 1}]})"},
        {"bad serial device", R"({"SerialDevices": [{"Mac": 5}]})"},
    };
    SimSite site;
    site.LoadDemo();
    // Snapshot taken once; after every refused load the site must still match it.
    const QJsonObject before = site.ToJson();
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.json"));
        QFile file(path);
        // Truncate makes sure a shorter case leaves no tail of the previous case's text in the
        // shared file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.Text);
        file.close();
        QString error;
        EXPECT_FALSE(site.LoadFile(path, &error)) << c.Name;
        EXPECT_FALSE(error.isEmpty()) << c.Name;
        EXPECT_EQ(site.ToJson(), before) << c.Name;
    }
    QString error;
    // A missing file is refused too, and the error names the file.
    EXPECT_FALSE(site.LoadFile(dir.filePath(QStringLiteral("missing.json")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.json")));
}

TEST(SimSiteTest, StartsOnChosenPortsAndReportsWhereEachUnitIs) {
    SimSite site;
    site.LoadDemo();
    SimNetworkOptions options;
    // Units get consecutive addresses from FirstUnitAddress, so unit k listens on 127.0.0.(20 +
    // k).
    options.FirstUnitAddress = QHostAddress(QStringLiteral("127.0.0.20"));
    // Port 0 lets the system choose, so the test only checks that a nonzero port is reported.
    options.UnitUdpPort = 0;
    options.TcpPort = 0;
    QString error;
    ASSERT_TRUE(site.Start(options, &error)) << error.toStdString();
    EXPECT_TRUE(site.IsRunning());
    EXPECT_NE(site.UnitUdpPort(), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(site.UnitAddress(k), QHostAddress(QStringLiteral("127.0.0.%1").arg(20 + k)));
        EXPECT_NE(site.UnitTcpPort(k), 0);
    }
    ASSERT_EQ(site.SerialDevicePaths().size(), 2);
    for (const QString& path : site.SerialDevicePaths())
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    // After Stop a unit's TCP port reads back as 0.
    site.Stop();
    EXPECT_FALSE(site.IsRunning());
    EXPECT_EQ(site.UnitTcpPort(0), 0);
}

TEST(SimSiteTest, OneGivenAddressPutsEveryUnitThereWithItsOwnTcpPort) {
    // The system hands out a free port, which is closed again and used as the base. base + 1 and
    // base + 2 are not checked, so Start may still fail; the test skips in that case.
    QTcpServer probe; // finds a free run of ports
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const quint16 base = probe.serverPort();
    probe.close();

    SimSite site;
    site.LoadDemo();
    // Without serial devices, the test depends only on the TCP ports.
    site.RemoveSerialDevices();
    SimNetworkOptions options;
    options.FirstUnitAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    options.SingleAddress = true;
    options.UnitUdpPort = 0;
    options.TcpPort = base;
    QString error;
    if (!site.Start(options, &error))
        GTEST_SKIP() << "ports taken meanwhile: " << error.toStdString();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(site.UnitAddress(k), QHostAddress(QStringLiteral("127.0.0.1")));
        // With SingleAddress, TcpPort is the first of a run of ports: unit k gets base + k.
        EXPECT_EQ(site.UnitTcpPort(k), base + k);
    }
}

TEST(SimSiteTest, AFailedStartSaysWhyAndLeavesNothingOpen) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress(QStringLiteral("127.0.0.3")), 0));
    SimSite site;
    site.LoadDemo();
    SimNetworkOptions options;
    options.UnitUdpPort = 0;
    options.TcpPort = squatter.serverPort(); // unit 1 (127.0.0.3) cannot have it
    QString error;
    EXPECT_FALSE(site.Start(options, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.3"))) << error.toStdString();
    EXPECT_FALSE(site.IsRunning());
    // UDP port back at 0 shows that a failed Start leaves no listener open.
    EXPECT_EQ(site.UnitUdpPort(), 0);
    // Either no serial device path was handed out, or device 0 is closed again.
    EXPECT_TRUE(site.SerialDevicePaths().value(0).isEmpty() || !site.SerialDevice(0)->IsOpen());
}

} // namespace
