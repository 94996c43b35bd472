/*
 * Checks how RestorePlanClass turns a settings document into restore items. Each test builds the
 * JSON root in code, parses it with SettingsFileClass, and then reads the plan's Items, Refused,
 * GroupSize and PacketBytes. The tests cover how items are grouped into packets, which keys are
 * written back, how values are encoded and which values are refused.
 */
#include "core/backup/RestorePlanClass.h"
#include "core/backup/SettingsFileClass.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

namespace {

// Builds one key entry with the id given as decimal text. StringData is added only when it is
// non-empty, so numeric keys carry Data alone.
QJsonObject Key(int id, const QString& data, const QString& stringData = QString()) {
    QJsonObject key{{QStringLiteral("Key"), QString::number(id)}, {QStringLiteral("Data"), data}};
    if (!stringData.isEmpty())
        key.insert(QStringLiteral("StringData"), stringData);
    return key;
}

// Builds one device entry. It varies only by address and name, so device tests can change the one
// field they are about.
QJsonObject Device(const QString& address, const QString& name = QStringLiteral("Hall")) {
    return {{QStringLiteral("Address"), address},
            {QStringLiteral("Name"), name},
            {QStringLiteral("ZoneID"), QStringLiteral("2")},
            {QStringLiteral("InputTypes"), QJsonArray{QStringLiteral("3"), QStringLiteral("0")}}};
}

// Any parse failure reason is dropped here. A test that expects a refusal reads it from the plan's
// Refused list instead.
SettingsFileClass::Document Parse(const QJsonObject& root) {
    QString reason;
    return SettingsFileClass::Parse(QJsonDocument(root).toJson(), reason);
}

// By default every section is included and the password is 0; tests pass a section mask or a
// password only where they need one.
RestorePlanClass Plan(const QJsonObject& root, int sections = RestorePlanClass::ALL_SECTIONS,
                      int password = 0) {
    const SettingsFileClass::Document document = Parse(root);
    return RestorePlanClass::FromDocument(document.get(), sections, password);
}

// Splits the plan into consecutive packets. Each group starts where the previous one ended, since
// `from` advances by the size just appended. The loop therefore relies on GroupSize being
// positive.
QList<int> Groups(const RestorePlanClass& plan) {
    QList<int> groups;
    for (int from = 0; from < plan.Items.size(); from += groups.last())
        groups.append(plan.GroupSize(from));
    return groups;
}

// Lets expected bytes be written as spaced hex text. Spaces are removed before fromHex reads it.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

// Twenty-three text keys, two inputs and seven devices are planned. They come out as 10, 10 and 3
// keys, then 2 inputs, then 5 and 2 devices. A packet holds one kind of item only, with at most
// ten items, or five for devices.
TEST(RestorePlanTest, PacketsOfTenItemsOfOneKindAndFiveDevices) {
    QJsonArray keys;
    for (int id = 4608; id < 4608 + 23; ++id) // Contact ID codes: text keys
        keys.append(Key(id, QStringLiteral("31 33 2A "), QStringLiteral("13*")));
    QJsonArray inputs{QJsonObject{{QStringLiteral("Address"), QStringLiteral("1")},
                                  {QStringLiteral("Text"), QStringLiteral("Door")}},
                      QJsonObject{{QStringLiteral("Address"), QStringLiteral("2")},
                                  {QStringLiteral("Type"), QStringLiteral("4")}}};
    QJsonArray devices;
    for (int i = 0; i < 7; ++i)
        devices.append(Device(QStringLiteral("00124B00000000%1").arg(i, 2, 10, QLatin1Char('0'))));
    const RestorePlanClass plan = Plan({{QStringLiteral("Keys"), keys},
                                        {QStringLiteral("Inputs"), inputs},
                                        {QStringLiteral("Devices"), devices}});
    EXPECT_TRUE(plan.Refused.isEmpty()) << plan.Refused.join(QLatin1Char('\n')).toStdString();
    // With only DEVICES asked for, the keys in the document are ignored. Only the 5 + 2 device
    // groups remain.
    EXPECT_EQ(Groups(plan), (QList<int>{10, 10, 3, 2, 5, 2}));

    // Only the sections asked for.
    EXPECT_EQ(Groups(Plan({{QStringLiteral("Keys"), keys}, {QStringLiteral("Devices"), devices}},
                          RestorePlanClass::DEVICES)),
              (QList<int>{5, 2}));
}

// Ten keys each carry 200 data bytes, and password 8 is passed. Six entries take 6 × 204 = 1,224
// bytes and seven would take 1,428, so the first group closes at six.
TEST(RestorePlanTest, GroupClosesEarlyWhenThePacketWouldNotFit) {
    QJsonArray keys;
    const QString long200 = QString(QStringLiteral("41 ")).repeated(200);
    for (int id = 4608; id < 4608 + 10; ++id)
        keys.append(Key(id, long200, QStringLiteral("A")));
    const RestorePlanClass plan = Plan({{QStringLiteral("Keys"), keys}}, RestorePlanClass::ALL_SECTIONS, 8);
    const QList<int> groups = Groups(plan);
    EXPECT_EQ(groups, (QList<int>{6, 4})); // six entries of 204 bytes fit 1,300, seven do not
    // Walks the groups the same way Groups does. PacketBytes for every group must stay within
    // PACKET_CAPACITY.
    for (int from = 0, g = 0; g < groups.size(); from += groups[g++])
        EXPECT_LE(plan.PacketBytes(from, groups[g]), RestorePlanClass::PACKET_CAPACITY);

    // One key too long for any packet is refused, not cut.
    const RestorePlanClass huge =
        Plan({{QStringLiteral("Keys"),
               QJsonArray{Key(4608, QString(QStringLiteral("41 ")).repeated(1300), QStringLiteral("A"))}}});
    // A single key with 1,300 data bytes cannot fit any packet. It yields no item and one refusal
    // rather than a truncated entry.
    EXPECT_TRUE(huge.Items.isEmpty());
    EXPECT_EQ(huge.Refused.size(), 1);
}

// Every id in the list is skipped, including the unlisted 99999. Only the five settings keys
// appended afterwards become items, in document order, named "KEY:" plus the id.
TEST(RestorePlanTest, OnlySettingsKeysAreWrittenBack) {
    QJsonArray keys;
    // Address settings, MAC, password, status keys, actions (event log, sockets, Contact ID
    // command), counts with an action and signal levels stay as the unit has them.
    for (const int id : {1, 2, 3, 5, 100, 105, 112, 220, 224, 225, 4099, 4128, 4354, 150, 151, 99999})
        keys.append(Key(id, QStringLiteral("1")));
    keys.append(Key(4, QStringLiteral("1")));     // Use DHCP, Yes/No
    keys.append(Key(8, QStringLiteral("13")));    // Timezone, choice
    keys.append(Key(42, QStringLiteral("9999"))); // Server IP Port, number
    keys.append(Key(44, QStringLiteral("5405"))); // a duration: seconds as two bytes
    keys.append(Key(101, QStringLiteral("41 42 "), QStringLiteral("AB")));
    const RestorePlanClass plan = Plan({{QStringLiteral("Keys"), keys}});
    QStringList names;
    for (const RestoreItem& item : plan.Items)
        names.append(item.Name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("KEY:4"), QStringLiteral("KEY:8"), QStringLiteral("KEY:42"),
                                  QStringLiteral("KEY:44"), QStringLiteral("KEY:101")}));
    EXPECT_EQ(plan.Items[0].Entries, Hex("00 04 00 01 01"));
    EXPECT_EQ(plan.Items[1].Entries, Hex("00 08 00 01 0D"));
    EXPECT_EQ(plan.Items[2].Entries, Hex("00 2A 00 02 27 0F"));
    EXPECT_EQ(plan.Items[3].Entries, Hex("00 2C 00 02 15 1D"));
    EXPECT_EQ(plan.Items[4].Entries, Hex("00 65 00 02 41 42"));
}

// Nine refusals are expected: four keys, two zones and three devices. They are listed in that
// order, so index 0 is key 8, index 1 is key 42 with its 70000, and index 6 is the first device
// refusal.
TEST(RestorePlanTest, ValuesThatDoNotFitAreRefusedAndNamed) {
    const QJsonObject root{
        {QStringLiteral("Keys"),
         QJsonArray{Key(8, QStringLiteral("300")), Key(42, QStringLiteral("70000")),
                    Key(101, QStringLiteral("4G 42 "), QStringLiteral("?B")), Key(4, QStringLiteral("-1")),
                    Key(22, QStringLiteral("41 "), QStringLiteral("A"))}},
        {QStringLiteral("Zones"),
         QJsonArray{QJsonObject{{QStringLiteral("ZoneID"), QStringLiteral("300")}},
                    QJsonObject{{QStringLiteral("ZoneID"), QStringLiteral("2")},
                                {QStringLiteral("ActivationOutput"), QStringLiteral("banana")}}}},
        {QStringLiteral("Devices"),
         QJsonArray{Device(QStringLiteral("FFFFFFFFFFFFFFFF")), Device(QStringLiteral("00124B")),
                    Device(QStringLiteral("00124B000000000Z"))}},
    };
    const RestorePlanClass plan = Plan(root);
    // Key 22 is the only entry with a sound value. One bad field refuses the whole entry it
    // belongs to.
    EXPECT_EQ(plan.Items.size(), 1); // key 22 alone is sound
    ASSERT_EQ(plan.Refused.size(), 9) << plan.Refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(plan.Refused[0].startsWith(QLatin1String("KEY:8 (Timezone)")));
    EXPECT_TRUE(plan.Refused[1].contains(QLatin1String("70000")));
    EXPECT_TRUE(plan.Refused[6].contains(QLatin1String("all devices")));
}

// A whole zone becomes one item, and its Entries are compared byte for byte. The input includes an
// empty activation output, an empty fault output and an output written in "address:number" form.
TEST(RestorePlanTest, ZonesInTheUnitsOwnOutputForm) {
    const QJsonObject zone{
        {QStringLiteral("ZoneID"), QStringLiteral("4")},
        {QStringLiteral("Name"), QStringLiteral("Hall")},
        {QStringLiteral("AreaID"), QStringLiteral("1001")},
        {QStringLiteral("ActivationOutput"), QStringLiteral("")},
        {QStringLiteral("AlarmOutputs"),
         QJsonArray{QStringLiteral("1"), QStringLiteral("024F513700A10137:2")}},
        {QStringLiteral("FaultOutputs"), QJsonArray{QStringLiteral(""), QStringLiteral("12")}},
        {QStringLiteral("TwoSection"), QStringLiteral("1")},
        {QStringLiteral("AlarmOutputReloadTime"), QStringLiteral("300")}};
    const RestorePlanClass plan = Plan({{QStringLiteral("Zones"), QJsonArray{zone}}});
    ASSERT_EQ(plan.Items.size(), 1);
    EXPECT_EQ(plan.Items[0].Entries,
              Hex("10 35 00 2F  04  00 04 48 61 6C 6C  0D 04 31 30 30 31  01 02 00 00  0A 01 01  06 02 01 2C"
                  "  02 02 FE 01  03 09 02 4F 51 37 00 A1 01 37 02  04 02 00 00  05 02 FE 0C"));
}

// The input has seven fields, but the expected bytes hold fewer entries. The test name says the
// fields left out are ones the unit never reports.
TEST(RestorePlanTest, InputFieldsNeverReportedAreNotWritten) {
    const QJsonObject input{{QStringLiteral("Address"), QStringLiteral("3")},
                            {QStringLiteral("Text"), QStringLiteral("Door")},
                            {QStringLiteral("Type"), QStringLiteral("65535")},
                            {QStringLiteral("Balance"), QStringLiteral("2")},
                            {QStringLiteral("MaxTemp"), QStringLiteral("65535")},
                            {QStringLiteral("Delay"), QStringLiteral("30")},
                            {QStringLiteral("Status"), QStringLiteral("Alarm")}};
    const RestorePlanClass plan = Plan({{QStringLiteral("Inputs"), QJsonArray{input}}});
    ASSERT_EQ(plan.Items.size(), 1);
    EXPECT_EQ(plan.Items[0].Entries,
              Hex("00 96 00 03 00 01 33  00 97 00 04 44 6F 6F 72  00 99 00 01 02  00 9C 00 02 00 1E"));
}
