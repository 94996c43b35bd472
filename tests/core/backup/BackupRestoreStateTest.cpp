/*
 * Drives the core backup and restore state machines through a handler whose outgoing packets are
 * captured. Tests feed replies and acknowledgements by hand and advance time with TimerTick. The
 * Open fixture creates the unit, makes it current and exposes the handler's jobs, so each test
 * checks which requests went out and what the job reported. The remaining tests cover how the
 * settings file parser treats malformed and odd input, how a built file orders its members and
 * encodes key data, and how file names stay distinct within one second.
 */
#include "../protocol/ConfigTestSupport.h"
#include "core/backup/RestorePlanClass.h"
#include "core/backup/SettingsFileClass.h"
#include "core/backup/UnitBackupClass.h"
#include "core/backup/UnitRestoreClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

using namespace configtest;

namespace {

// A handler with a unit of product 4 open (two inputs, no radio).
struct Open {
    // Declared first because sent and jobs are built from it, and members initialise in
    // declaration order.
    UnitConfigHandlerClass handler;
    SentPackets sent{handler};
    UnitInfoClass* unit = nullptr;
    UnitJobsClass& jobs = UnitJobsClass::Of(handler);
    // Holds the backup files the tests write; it is removed with the fixture.
    QTemporaryDir dir;

    Open() {
        unit = handler.FindOrCreateUnit(UNIT_MAC, UNIT_IP);
        // Stored as the raw bytes 00 04, before the unit becomes current.
        unit->SetKeyData(112, QByteArray::fromHex("0004"));
        handler.SetCurrentUnit(unit, QString());
    }
    void Reply(const QByteArray& entries, const QString& mac = UNIT_MAC) {
        // Every reply comes from the unit's IP; passing another MAC makes it a different unit's
        // reply from the same address.
        handler.ParseConfig(UnitPacket(mac, entries), UNIT_IP, 0);
    }
    void Ack(const QString& mac = UNIT_MAC) {
        // An acknowledgement is an empty entry list sent with the write-ack command.
        handler.ParseConfig(UnitPacket(mac, QByteArray(), CONFIG_WRITE_ACK), UNIT_IP, 0);
    }
    // The first entry id of each request sent.
    QList<int> Requested() const {
        QList<int> ids;
        for (const SentPacket& packet : sent.Packets) {
            const QByteArray entries = EntriesOf(packet.Packet);
            // Each entry starts with a big-endian 16-bit id, so the bytes F0 00 give 0xF000.
            ids.append((static_cast<quint8>(entries.at(0)) << 8) | static_cast<quint8>(entries.at(1)));
        }
        return ids;
    }
};

// Key 150 carries the address that input items are matched on, followed by keys 151 and 152.
QByteArray InputReply(const char* address) {
    return Entry(150, address) + Entry(151, "Door") + Entry(152, "\x02");
}

} // namespace

TEST(BackupStateTest, EveryItemOnceAndOnlyTheUnitsOwnAnswersCount) {
    Open open;
    UnitBackupClass& backup = open.jobs.Backup();
    QStringList lines;
    QObject::connect(&backup, &UnitBackupClass::progressLine, [&](const QString& line) { lines << line; });
    QString path = QDir(open.dir.path()).filePath(QStringLiteral("unit.cfg"));
    // The first request goes out at once, asking for id 0xF000.
    ASSERT_TRUE(backup.StartBackup(true, path));
    EXPECT_EQ(open.Requested(), QList<int>{0xF000});

    // Another unit's answer to the same group, and a reply of keys no item waits for, change nothing.
    open.handler.FindOrCreateUnit(OTHER_MAC, UNIT_IP);
    open.Reply(Entry(4, "\x01"), OTHER_MAC);
    open.Reply(Entry(105, "X v1"));
    EXPECT_EQ(open.sent.size(), 1);

    open.Reply(Entry(4, "\x01"));
    // The same answer again (a duplicate) does not complete the next item.
    open.Reply(Entry(4, "\x01"));
    // The first valid answer completed item 0xF000 and asked for 0xF001; the duplicate caused no
    // further request.
    EXPECT_EQ(open.Requested(), (QList<int>{0xF000, 0xF001}));
    // These seven answer the following items in turn; key 150's reply holds inputs 1 and 2
    // together, and key 4608's value is text.
    for (const quint16 key : {20, 40, 100, 150, 180, 220, 4608}) {
        if (key == 150)
            open.Reply(InputReply("1") + InputReply("2"));
        else
            open.Reply(Entry(key, key == 4608 ? QByteArray("13*") : QByteArray("\x01")));
    }
    // Input 002's answer while 001 is asked for does not complete it.
    open.Reply(InputReply("2"));
    // Input items are named key:three-digit address, and input 001 is still waiting.
    EXPECT_EQ(backup.Remaining().first(), QStringLiteral("150:001"));
    open.Reply(InputReply("1"));
    open.Reply(InputReply("2"));
    EXPECT_FALSE(backup.Running());
    // Index 9 is the ninth item's line (eight items come before it), which is input 001.
    EXPECT_EQ(lines.size(), 12); // start, ten items, done
    EXPECT_EQ(lines.first(), QStringLiteral("Backup start!"));
    EXPECT_EQ(lines[9], QStringLiteral("Downloading input 001..."));
    EXPECT_EQ(lines.last(), QStringLiteral("Backup done!"));
    // Completion writes the file at the given path.
    EXPECT_TRUE(QFile::exists(path));
}

TEST(BackupStateTest, UnansweredItemIsDroppedAfterTwentySecondsAndNamed) {
    Open open;
    UnitBackupClass& backup = open.jobs.Backup();
    bool complete = true;
    QString message;
    QString written;
    QObject::connect(&backup, &UnitBackupClass::finished, [&](bool c, const QString& m, const QString& p) {
        complete = c, message = m, written = p;
    });
    const QString path = QDir(open.dir.path()).filePath(QStringLiteral("unit.cfg"));
    ASSERT_TRUE(backup.StartBackup(true, path));
    // Nothing answers: each item waits 20 ticks, then the next one is asked for.
    for (int tick = 0; tick < 19; ++tick)
        open.handler.TimerTick();
    EXPECT_EQ(open.sent.size(), 1);
    // The twentieth tick gives up on the first item and sends the second request.
    open.handler.TimerTick();
    EXPECT_EQ(open.sent.size(), 2);
    // Nine more items of 20 ticks each end the run; the bound stops the loop if the run does not
    // end.
    for (int tick = 0; tick < 20 * 9 && backup.Running(); ++tick)
        open.handler.TimerTick();
    EXPECT_FALSE(backup.Running());
    EXPECT_FALSE(complete);
    // Unanswered items are named in the order they were requested.
    EXPECT_TRUE(
        message.startsWith(QLatin1String("Backup incomplete: no answer for IP settings, GPRS settings")))
        << message.toStdString();
    EXPECT_EQ(written, path); // what arrived (nothing) is still saved
}

TEST(BackupStateTest, NewScanCancelsTheRun) {
    Open open;
    UnitBackupClass& backup = open.jobs.Backup();
    QString message;
    QObject::connect(&backup, &UnitBackupClass::finished,
                     [&](bool, const QString& m, const QString&) { message = m; });
    // Started without a file path this time.
    ASSERT_TRUE(backup.StartBackup(false));
    // Clearing the units ends the run and reports it as cancelled.
    open.handler.ClearUnits();
    EXPECT_FALSE(backup.Running());
    EXPECT_TRUE(message.startsWith(QLatin1String("Backup cancelled")));
    open.handler.TimerTick(); // nothing left to touch the destroyed unit
}

TEST(RestoreStateTest, OnlyTheRestoredUnitsAcknowledgementsCount) {
    Open open;
    UnitRestoreClass& restore = open.jobs.Restore();
    QJsonArray keys;
    // Twelve keys, 4608 to 4619, each with the data byte 41 and the text A.
    for (int id = 4608; id < 4608 + 12; ++id)
        keys.append(QJsonObject{{QStringLiteral("Key"), QString::number(id)},
                                {QStringLiteral("Data"), QStringLiteral("41 ")},
                                {QStringLiteral("StringData"), QStringLiteral("A")}});
    QString reason;
    const SettingsFileClass::Document document =
        SettingsFileClass::Parse(QJsonDocument(QJsonObject{{QStringLiteral("Keys"), keys}}).toJson(), reason);
    ASSERT_TRUE(restore.StartRestore(
        RestorePlanClass::FromDocument(document.get(), RestorePlanClass::ALL_SECTIONS, 0)));
    // Only one packet is in flight before it is acknowledged.
    EXPECT_EQ(open.sent.size(), 1);
    open.handler.FindOrCreateUnit(OTHER_MAC, UNIT_IP);
    open.Ack(OTHER_MAC);
    EXPECT_EQ(open.sent.size(), 1);
    EXPECT_EQ(restore.Written(), 0);
    // Ten counted as written after the first acknowledgement means the first packet carried ten of
    // the twelve keys, and the second carries the other two.
    open.Ack();
    EXPECT_EQ(restore.Written(), 10);
    EXPECT_EQ(open.sent.size(), 2);
    QString end;
    QObject::connect(&restore, &UnitRestoreClass::finished,
                     [&](UnitRestoreClass::Outcome, const QString& t) { end = t; });
    // The second acknowledgement finishes the restore.
    open.Ack();
    EXPECT_EQ(end, QStringLiteral("Restoring unit done!"));
    open.Ack(); // a late acknowledgement finds nothing in flight
    EXPECT_EQ(open.sent.size(), 2);
}

TEST(RestoreStateTest, UnacknowledgedPacketIsSentThreeTimesThenTimesOut) {
    Open open;
    UnitRestoreClass& restore = open.jobs.Restore();
    QString reason;
    const SettingsFileClass::Document document =
        SettingsFileClass::Parse(R"({"Keys":[{"Key":"4","Data":"1"},{"Key":"8","Data":"2"}]})", reason);
    QString end;
    QObject::connect(&restore, &UnitRestoreClass::finished,
                     [&](UnitRestoreClass::Outcome, const QString& t) { end = t; });
    ASSERT_TRUE(restore.StartRestore(
        RestorePlanClass::FromDocument(document.get(), RestorePlanClass::ALL_SECTIONS, 0)));
    // Tick 0 stands for the send StartRestore makes itself.
    QList<int> sendTicks{0};
    for (int tick = 1; tick <= 60; ++tick) {
        const qsizetype before = open.sent.size();
        open.handler.TimerTick();
        if (open.sent.size() > before)
            sendTicks.append(tick);
    }
    // A send at tick 0 and resends at 20 and 40; at 60 the third wait runs out and the run times
    // out without sending again.
    EXPECT_EQ(sendTicks, (QList<int>{0, 20, 40}));
    EXPECT_EQ(end, QStringLiteral("Restoring unit: Timeout... (0 of 2 items written)"));
    // The resend repeats the first packet's first ten entry bytes.
    EXPECT_EQ(open.sent.at(0).Packet.mid(CONFIG_ENTRIES_OFFSET, 10),
              open.sent.at(2).Packet.mid(CONFIG_ENTRIES_OFFSET, 10));
}

TEST(BackupFileTest, ReadingBadAndOddFiles) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Parses;
    };
    // Only the last two parse: a leading UTF-8 byte-order mark is skipped, and a lone Latin-1 byte
    // is still accepted.
    const Case cases[] = {
        {"not JSON", "hello", false},
        {"empty", "", false},
        {"truncated", R"({"UnitMac":"00-1A)", false},
        {"an array", "[1,2]", false},
        {"binary", QByteArray("\x00\x01\xFF\xFE", 4), false},
        {"byte-order mark", "\xEF\xBB\xBF{\"UnitMac\":\"00-1A-2B-3C-4D-5E\"}", true},
        {"Latin-1 text", "{\"UnitMac\":\"00-1A-2B-3C-4D-5E\",\"Keys\":[{\"Key\":101,\"Data\":\"G\xF6ran\"}]}",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QString reason;
        const SettingsFileClass::Document document = SettingsFileClass::Parse(c.Bytes, reason);
        EXPECT_EQ(document != nullptr, c.Parses);
        if (!c.Parses) {
            // Every failure gives the same fixed reason, not the parser's detail.
            EXPECT_EQ(reason, QStringLiteral("Error reading config file"));
        }
    }
    QString reason;
    const SettingsFileClass::Document latin = SettingsFileClass::Parse(
        "{\"UnitMac\":\"00-1a-2b-3c-4d-5e\",\"Keys\":[{\"Key\":101,\"Data\":\"G\xF6ran\"}]}", reason);
    const cJSON* key = cJSON_GetArrayItem(SettingsFileClass::Array(latin.get(), "Keys"), 0);
    EXPECT_EQ(SettingsFileClass::Text(key, "Key"), QStringLiteral("101")); // a number read as decimal text
    EXPECT_EQ(SettingsFileClass::Text(key, "Data"), QStringLiteral("G\u00F6ran"));
    // UNIT_MAC is upper case and the file's MAC is lower case, yet they match, so the comparison
    // ignores case.
    EXPECT_FALSE(UnitRestoreClass::IsOtherUnitsFile(SettingsFileClass::UnitMacBytes(latin.get()), UNIT_MAC));
    EXPECT_TRUE(UnitRestoreClass::IsOtherUnitsFile(QByteArray(), UNIT_MAC)); // no MAC: another unit's
}

TEST(BackupFileTest, WrittenMemberByMember) {
    Open open;
    open.unit->SetKeyValue(4, 1); // Use DHCP, held as a number
    open.unit->SetKeyData(101, QByteArray("A\x01"
                                          "B",
                                          3)); // System Owner, held as bytes
    InputObjectClass* input = open.unit->FindOrAddInput(QStringLiteral("1"));
    input->Text = QStringLiteral("Door");
    input->Status = 1;
    // A fixed time makes FileSaved predictable.
    const SettingsFileClass::Document document =
        SettingsFileClass::Build(*open.unit, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    const QByteArray text = SettingsFileClass::Print(document.get());
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    // Seven top-level members; below, their positions in the printed text must rise in the listed
    // order.
    EXPECT_EQ(root.keys().size(), 7);
    // Members in their fixed order.
    QStringList order;
    for (const char* name : {"UnitMac", "DeviceFirmware", "FileSaved", "Keys", "Inputs", "Zones", "Devices"})
        order.append(QString::number(text.indexOf(QByteArray("\"") + name + "\"")));
    QStringList sorted = order;
    // Sorted as numbers, because as text 100 would sort before 20.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(order, sorted);
    EXPECT_EQ(root.value(QStringLiteral("FileSaved")).toString(), QStringLiteral("2026-01-02 03:04:05"));
    const QJsonArray keys = root.value(QStringLiteral("Keys")).toArray();
    QJsonObject dhcp;
    QJsonObject owner;
    for (const QJsonValue& key : keys) {
        if (key.toObject().value(QStringLiteral("Key")).toString() == QLatin1String("4"))
            dhcp = key.toObject();
        if (key.toObject().value(QStringLiteral("Key")).toString() == QLatin1String("101"))
            owner = key.toObject();
    }
    EXPECT_EQ(dhcp.value(QStringLiteral("Data")).toString(), QStringLiteral("1"));
    // A numeric key gets Data only; a byte key also gets StringData.
    EXPECT_FALSE(dhcp.contains(QStringLiteral("StringData")));
    // Each byte is written as a hex pair followed by a space, and the non-printing byte 01 shows
    // as a dot in StringData.
    EXPECT_EQ(owner.value(QStringLiteral("Data")).toString(), QStringLiteral("41 01 42 "));
    EXPECT_EQ(owner.value(QStringLiteral("StringData")).toString(), QStringLiteral("A.B"));
    const QJsonObject in = root.value(QStringLiteral("Inputs")).toArray().at(0).toObject();
    // Status 1 is written as Alarm, and a Type never set appears as 65535.
    EXPECT_EQ(in.value(QStringLiteral("Status")).toString(), QStringLiteral("Alarm"));
    EXPECT_EQ(in.value(QStringLiteral("Type")).toString(), QStringLiteral("65535"));

    // Two backups in the same second get two files.
    const QDateTime now = QDateTime::currentDateTime();
    const QString first = SettingsFileClass::FreeFileName(open.dir.path(), UNIT_MAC, now);
    QString reason;
    ASSERT_TRUE(SettingsFileClass::Write(first, text, reason));
    // The first file now exists, so the same MAC and second give a name ending in _2.
    const QString second = SettingsFileClass::FreeFileName(open.dir.path(), UNIT_MAC, now);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second.endsWith(QLatin1String("_2.cfg")));
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("UnitSettings_00-1A-2B-3C-4D-5E_")));
}
