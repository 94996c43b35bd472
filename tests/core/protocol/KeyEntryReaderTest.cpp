/*
 * Checks that KeyEntryReader walks entries laid out as a 2-byte id, a 2-byte length and the value.
 * It stops inside the range it is given and reports an overrun only when a header or value passes
 * that range's end. A reader made by OfPacket ends before the checksum and footer.
 */
#include "core/protocol/KeyEntryReader.h"

#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

using namespace configtest;

// In "value runs past", entry 0x0001 (length 1, value AA) ends at 5. The next header claims 3
// bytes where 2 remain, so the reader overruns and stays at 5. For "length 0xFFFF" it stays at 0.
TEST(KeyEntryReader, WalksInsideItsRangeAndTellsAnOverrunFromAnEnd) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        QList<quint16> Ids;
        bool Overran;
        qsizetype StopsAt;
    };
    const QList<Case> cases = {
        {"empty", QByteArray(), {}, false, 0},
        {"two entries", Hex("00 01 00 02 AA BB 10 23 00 00"), {0x0001, 0x1023}, false, 10},
        {"value runs past", Hex("00 01 00 01 AA 00 05 00 03 01 02"), {0x0001}, true, 5},
        {"header cut short", Hex("00 01 00 00 00 05 00"), {0x0001}, true, 4},
        {"length 0xFFFF", Hex("00 07 FF FF 01 02 03"), {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        KeyEntryReader reader(c.Bytes, 0, c.Bytes.size());
        KeyEntryView entry;
        QList<quint16> ids;
        while (reader.Next(entry))
            ids.append(entry.Id);
        EXPECT_EQ(ids, c.Ids);
        EXPECT_EQ(reader.Overran(), c.Overran);
        EXPECT_EQ(reader.Position(), c.StopsAt);
    }
}

TEST(KeyEntryReader, APacketsEntriesEndAtItsPayloadChecksum) {
    const QByteArray packet = UnitPacket(UNIT_MAC, Entry(5, Hex("01 02")) + Entry(0x00DD, Hex("00 00 00")));
    KeyEntryReader reader = KeyEntryReader::OfPacket(packet);
    KeyEntryView entry;
    ASSERT_TRUE(reader.Next(entry));
    EXPECT_EQ(entry.Id, 5);
    EXPECT_EQ(entry.Value, Hex("01 02"));
    EXPECT_EQ(entry.Position, CONFIG_ENTRIES_OFFSET);
    ASSERT_TRUE(reader.Next(entry));
    EXPECT_EQ(entry.Id, 0x00DD);
    // The second entry starts 6 bytes later: a 4-byte header plus a 2-byte value.
    EXPECT_EQ(entry.Position, CONFIG_ENTRIES_OFFSET + 6);
    // The checksum and footer are never read as an entry.
    EXPECT_FALSE(reader.Next(entry));
    EXPECT_FALSE(reader.Overran());
    // A length field that claims more than arrived still stops inside the bytes.
    KeyEntryReader cut = KeyEntryReader::OfPacket(packet.first(24));
    while (cut.Next(entry)) {
    }
    EXPECT_LE(cut.Position(), 24);
}
