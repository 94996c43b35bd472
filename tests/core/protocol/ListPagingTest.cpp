#include "ConfigTestSupport.h"
#include "core/protocol/ListPagingGuard.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/radio/RadioTestBytes.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace configtest;

namespace {

// A handler with one open unit, recording the list signals.
struct Lists {
    Lists() {
        unit = handler.FindOrCreateUnit(UNIT_MAC, UNIT_IP);
        handler.SetCurrentUnit(unit, QString());
        QObject::connect(&handler, &UnitConfigHandlerClass::listPage,
                         [this](UnitInfoClass*, quint16 key, bool more) {
                             pages.append({key, more});
                         });
        QObject::connect(&handler, &UnitConfigHandlerClass::listStopped,
                         [this](UnitInfoClass*, quint16, const QString& reason) { stops << reason; });
        QObject::connect(&handler, &UnitConfigHandlerClass::eventLogReady, [this] { ++eventLogs; });
    }
    void Reply(const QByteArray& entries) { handler.ParseConfig(UnitPacket(UNIT_MAC, entries), UNIT_IP, 0); }
    // An event-log page: more flag, next position, log bytes.
    static QByteArray EventPage(bool more, quint16 next, const QByteArray& bytes) {
        QByteArray value;
        value.append(char(more ? 1 : 0));
        value.append(static_cast<char>(next >> 8));
        value.append(static_cast<char>(next & 0xFF));
        return Entry(KeyIds::KEY_EVENT_LOG_PAGE, value + bytes);
    }
    // An ARP page: 13-byte records, each starting with its position.
    static QByteArray ArpPage(std::initializer_list<quint16> positions) {
        QByteArray value;
        for (const quint16 pos : positions) {
            value.append(static_cast<char>(pos >> 8));
            value.append(static_cast<char>(pos & 0xFF));
            value.append(Hex("C0 A8 01 01 02 00 00 00 00 01 05"));
        }
        return Entry(KeyIds::KEY_ARP_TABLE_PAGE, value);
    }
    // The positions of the page requests sent, in order.
    QList<int> RequestedPositions(quint16 key) const {
        QList<int> positions;
        for (const SentPacket& packet : sent.Packets) {
            const QByteArray entries = EntriesOf(packet.Packet);
            if (entries.size() == 6 && static_cast<quint8>(entries.at(0)) == (key >> 8) &&
                static_cast<quint8>(entries.at(1)) == (key & 0xFF))
                positions.append((static_cast<quint8>(entries.at(4)) << 8) |
                                 static_cast<quint8>(entries.at(5)));
        }
        return positions;
    }

    UnitConfigHandlerClass handler;
    UnitInfoClass* unit = nullptr;
    SentPackets sent{handler};
    QList<QPair<quint16, bool>> pages;
    QStringList stops;
    int eventLogs = 0;
};

} // namespace

TEST(ListPagingGuard, StopsWhenThePositionDoesNotMoveOnOrTooMuchCame) {
    struct Case {
        const char* Name;
        int Pages;    // pages that arrive before the next request
        qint64 Bytes; // bytes they held
        quint32 Next; // the next position asked for
        bool Allowed;
    };
    const Case cases[] = {
        {"moves on", 1, 100, 11, true},
        {"same position", 1, 100, 10, false},
        {"goes back", 1, 100, 3, false},
        {"4095 pages", ListPagingGuard::MAX_PAGES - 1, 100, 11, true},
        {"4096 pages", ListPagingGuard::MAX_PAGES, 100, 11, false},
        {"just under 16 MiB", 1, ListPagingGuard::MAX_BYTES - 1, 11, true},
        {"16 MiB", 1, ListPagingGuard::MAX_BYTES, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ListPagingGuard guard;
        guard.Start(10);
        for (int i = 0; i < c.Pages; ++i)
            guard.PageArrived(i == 0 ? static_cast<qsizetype>(c.Bytes) : 0);
        const QString reason = guard.CheckNext(c.Next);
        EXPECT_EQ(reason.isEmpty(), c.Allowed) << reason.toStdString();
        EXPECT_EQ(guard.IsStopped(), !c.Allowed);
        // A stopped list stays stopped until it is started again.
        if (!c.Allowed) {
            EXPECT_FALSE(guard.CheckNext(c.Next + 100).isEmpty());
            guard.Start(0);
            EXPECT_TRUE(guard.CheckNext(1).isEmpty());
        }
    }
}

TEST(ListPaging, AnEventLogWhosePositionStandsStillStopsAndShowsWhatCame) {
    LogCapture log;
    Lists l;
    ASSERT_TRUE(l.handler.RequestShortKey(KeyIds::KEY_EVENT_LOG_PAGE, 0));
    const QByteArray entry = Hex("01 02 03 04 05 06 07 08 00");
    l.Reply(Lists::EventPage(true, 0x40, entry));
    l.Reply(Lists::EventPage(true, 0x40, entry)); // the same position again: a unit going round
    EXPECT_EQ(l.RequestedPositions(KeyIds::KEY_EVENT_LOG_PAGE), QList<int>({0, 0x40}));
    EXPECT_TRUE(log.contains(QStringLiteral("List stopped. Key: 221. Next position 64 does not follow 64")));
    ASSERT_EQ(l.stops.size(), 1);
    // What arrived is shown rather than left in the accumulator.
    EXPECT_EQ(l.eventLogs, 1);
    EXPECT_EQ(l.unit->EventLog.size(), 2);
    EXPECT_TRUE(l.handler.EventLogAccumulator().isEmpty());
    // A new download starts afresh.
    ASSERT_TRUE(l.handler.RequestShortKey(KeyIds::KEY_EVENT_LOG_PAGE, 0));
    l.Reply(Lists::EventPage(true, 0x40, entry));
    EXPECT_EQ(l.RequestedPositions(KeyIds::KEY_EVENT_LOG_PAGE), QList<int>({0, 0x40, 0, 0x40}));
}

TEST(ListPaging, AnArpTableThatLoopsIsAskedOnceRoundAndNoMore) {
    LogCapture log;
    Lists l;
    ASSERT_TRUE(l.handler.RequestShortKey(KeyIds::KEY_ARP_TABLE_PAGE, 0));
    // Pages 1-2, 3-4, then the unit starts over at 1: position 2 would be asked again.
    l.Reply(Lists::ArpPage({1, 2}));
    l.Reply(Lists::ArpPage({3, 4}));
    l.Reply(Lists::ArpPage({1, 2}));
    EXPECT_EQ(l.RequestedPositions(KeyIds::KEY_ARP_TABLE_PAGE), QList<int>({0, 3, 5}));
    EXPECT_EQ(l.stops.size(), 1);
    const QList<QPair<quint16, bool>> expected = {{KeyIds::KEY_ARP_TABLE_PAGE, true},
                                                  {KeyIds::KEY_ARP_TABLE_PAGE, true},
                                                  {KeyIds::KEY_ARP_TABLE_PAGE, false}};
    EXPECT_EQ(l.pages, expected);
}

TEST(ListPaging, AListStopsAfter4096PagesAndAfter16MiB) {
    {
        LogCapture log;
        Lists l;
        ASSERT_TRUE(l.handler.RequestShortKey(KeyIds::KEY_ARP_TABLE_PAGE, 0));
        // One record per page, each position one further: an honest-looking list without an end.
        for (int page = 1; page <= ListPagingGuard::MAX_PAGES + 10; ++page)
            l.Reply(Lists::ArpPage({static_cast<quint16>(page)}));
        EXPECT_EQ(l.RequestedPositions(KeyIds::KEY_ARP_TABLE_PAGE).size(), ListPagingGuard::MAX_PAGES);
        EXPECT_EQ(l.stops, QStringList({QStringLiteral("4096 pages received")}));
    }
    {
        Lists l;
        ASSERT_TRUE(l.handler.RequestShortKey(KeyIds::KEY_EVENT_LOG_PAGE, 0));
        // Entries of 264 bytes each, so the log shown at the stop stays a modest list.
        const QByteArray bytes(60000, '\xFF');
        int pages = 0;
        for (quint16 next = 1; l.stops.isEmpty() && next < 1000; ++next, ++pages)
            l.Reply(Lists::EventPage(true, next, bytes));
        // 16 MiB is 280 pages of 60,003 bytes; the 280th page is the last one asked for.
        EXPECT_EQ(pages, 280);
        EXPECT_EQ(l.RequestedPositions(KeyIds::KEY_EVENT_LOG_PAGE).size(), 280);
        ASSERT_EQ(l.stops.size(), 1);
        EXPECT_TRUE(l.stops.first().endsWith(QStringLiteral("bytes collected")));
    }
}

TEST(ListPaging, EveryPageOfTheCurrentUnitIsReportedWithWhetherMoreWasAskedFor) {
    Lists l;
    ASSERT_TRUE(l.handler.RequestShortKey(KeyIds::KEY_EVENT_LOG_PAGE, 0));
    l.Reply(Lists::EventPage(true, 0x10, Hex("AA")));
    l.Reply(Lists::EventPage(false, 0, Hex("BB")));
    // Another unit's page is a plain key to the parser, not a page of the open list.
    l.handler.ParseConfig(UnitPacket(OTHER_MAC, Lists::EventPage(true, 0x20, Hex("CC"))), UNIT_IP, 0);
    const QList<QPair<quint16, bool>> expected = {{KeyIds::KEY_EVENT_LOG_PAGE, true},
                                                  {KeyIds::KEY_EVENT_LOG_PAGE, false}};
    EXPECT_EQ(l.pages, expected);
    EXPECT_TRUE(l.stops.isEmpty());
}

TEST(ListPaging, ABackupWaitingForAStoppedDeviceListTakesWhatCameAndMovesOn) {
    LogCapture log;
    Lists l;
    RecordingHooks hooks;
    hooks.Backup = true;
    l.handler.SetHooks(&hooks);
    ASSERT_TRUE(l.handler.RequestShortKey(KeyIds::KEY_IEEE_UNITS_PAGE, 0));
    DeviceBase device;
    device.Pos = 5;
    // The same page twice: the second one would ask for position 6 again.
    l.Reply(Entry(KeyIds::KEY_IEEE_UNITS_PAGE, device.Encode()));
    EXPECT_EQ(hooks.Calls.count(QStringLiteral("RequestNextBackupItem")), 0);
    l.Reply(Entry(KeyIds::KEY_IEEE_UNITS_PAGE, device.Encode()));
    EXPECT_EQ(l.RequestedPositions(KeyIds::KEY_IEEE_UNITS_PAGE), QList<int>({0, 6}));
    EXPECT_EQ(l.stops.size(), 1);
    EXPECT_TRUE(hooks.Calls.contains(QStringLiteral("CheckBackupList %1").arg(KeyIds::KEY_IEEE_UNITS_PAGE)));
    EXPECT_EQ(hooks.Calls.count(QStringLiteral("RequestNextBackupItem")), 1);
    EXPECT_EQ(l.unit->Devices.size(), 1);
}
