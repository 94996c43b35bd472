#include "core/protocol/ByteReader.h"
#include "core/protocol/ByteWriter.h"
#include "support/ByteLiterals.h"

#include <functional>
#include <gtest/gtest.h>

TEST(ByteReader, ReadsEachWidthInTheNamedByteOrder) {
    ByteReader reader(
        Bytes({0xB0, 0x12, 0x34, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF, 0xFF}));
    EXPECT_EQ(reader.readU8(), 0xB0);
    EXPECT_EQ(reader.readU16BE(), 0x1234);
    EXPECT_EQ(reader.readU16LE(), 0x3412);
    EXPECT_EQ(reader.readU32BE(), 0xDEADBEEFu);
    EXPECT_EQ(reader.readU32LE(), 0xEFBEADDEu);
    EXPECT_EQ(reader.readU8(), 0xFF);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(reader.ok());
}

TEST(ByteReader, ReadPastTheEndGivesZeroAndAStickyError) {
    // Each read kind, one byte short: 0, error set, position untouched.
    struct Case {
        const char* Name;
        qsizetype Available;
        std::function<quint64(ByteReader&)> Read;
    } cases[] = {
        {"u8", 0, [](ByteReader& r) { return quint64(r.readU8()); }},
        {"u16be", 1, [](ByteReader& r) { return quint64(r.readU16BE()); }},
        {"u16le", 1, [](ByteReader& r) { return quint64(r.readU16LE()); }},
        {"u32be", 3, [](ByteReader& r) { return quint64(r.readU32BE()); }},
        {"u32le", 3, [](ByteReader& r) { return quint64(r.readU32LE()); }},
        {"bytes", 4, [](ByteReader& r) { return quint64(r.readBytes(5).size()); }},
        {"sum", 4, [](ByteReader& r) { return quint64(r.readSum16(5)); }},
    };
    for (const Case& c : cases) {
        ByteReader reader(QByteArray(c.Available + 1, '\x7F'));
        reader.skip(1);
        EXPECT_EQ(c.Read(reader), 0u) << c.Name;
        EXPECT_TRUE(reader.hasError()) << c.Name;
        EXPECT_EQ(reader.position(), 1) << c.Name;
        // Sticky: even a read that would fit gives 0 now.
        EXPECT_EQ(reader.readU8(), 0) << c.Name;
        EXPECT_TRUE(reader.hasError()) << c.Name;
    }
}

TEST(ByteReader, SeekSkipAndNegativeCountsStayInside) {
    const QByteArray data = Bytes({1, 2, 3, 4});
    {
        ByteReader reader(data);
        reader.seek(4);
        EXPECT_TRUE(reader.ok());
        EXPECT_TRUE(reader.atEnd());
        reader.seek(5);
        EXPECT_TRUE(reader.hasError());
    }
    {
        ByteReader reader(data);
        reader.seek(-1);
        EXPECT_TRUE(reader.hasError());
    }
    {
        ByteReader reader(data);
        EXPECT_TRUE(reader.readBytes(-1).isEmpty());
        EXPECT_TRUE(reader.hasError());
    }
    {
        ByteReader reader(data);
        reader.skip(2);
        EXPECT_EQ(reader.readBytes(2), Bytes({3, 4}));
        reader.skip(1);
        EXPECT_TRUE(reader.hasError());
    }
    {
        // The sum wraps at 16 bits.
        ByteReader reader(QByteArray(300, '\xFF'));
        EXPECT_EQ(reader.readSum16(300), quint16((300 * 255) & 0xFFFF));
        EXPECT_TRUE(reader.ok());
    }
}

TEST(ByteReader, PeekLooksAheadWithoutMoving) {
    ByteReader reader(Bytes({0xB0, 0x12, 0x34, 0x56}));
    reader.skip(1);
    EXPECT_EQ(reader.peekU8(), 0x12);
    EXPECT_EQ(reader.peekU8(2), 0x56);
    EXPECT_EQ(reader.peekU16BE(1), 0x3456);
    EXPECT_EQ(reader.peekU16LE(0), 0x3412);
    EXPECT_EQ(reader.position(), 1);
    EXPECT_TRUE(reader.canRead(3));
    EXPECT_FALSE(reader.canRead(4));
    EXPECT_TRUE(reader.ok()); // asking is not an error
    EXPECT_EQ(reader.readU16BE(), 0x1234);

    // Looking past the end (or behind the position) is an error like reading there.
    const std::function<int(ByteReader&)> lookPastTheEnd[] = {
        [](ByteReader& r) { return int(r.peekU8(2)); },
        [](ByteReader& r) { return int(r.peekU16BE(1)); },
        [](ByteReader& r) { return int(r.peekU16LE(1)); },
        [](ByteReader& r) { return int(r.peekU8(-1)); },
    };
    for (const auto& look : lookPastTheEnd) {
        ByteReader shortReader(Bytes({1, 2, 3}));
        shortReader.skip(1);
        EXPECT_EQ(look(shortReader), 0);
        EXPECT_TRUE(shortReader.hasError());
        EXPECT_EQ(shortReader.position(), 1);
        EXPECT_FALSE(shortReader.canRead(1));
    }
}

TEST(ByteReader, ReadUntilStopsOnTheByteAndTellsWhenItIsMissing) {
    ByteReader reader(QByteArrayLiteral("ab;c;;tail"));
    EXPECT_EQ(reader.readUntil(';'), QByteArray("ab"));
    EXPECT_EQ(reader.peekU8(), ';'); // the delimiter is left for the caller
    reader.skip(1);
    EXPECT_EQ(reader.skipUntil(';'), 1); // "c"
    reader.skip(1);
    EXPECT_EQ(reader.readUntil(';'), QByteArray()); // empty field
    EXPECT_FALSE(reader.atEnd());
    reader.skip(1);
    EXPECT_EQ(reader.readUntil(';'), QByteArray("tail"));
    EXPECT_TRUE(reader.atEnd()); // no delimiter: the rest, and the reader at its end
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.readUntil(';'), QByteArray());

    ByteReader failed(QByteArrayLiteral("x;y"));
    failed.readU32BE();
    EXPECT_EQ(failed.readUntil(';'), QByteArray());
    EXPECT_EQ(failed.position(), 0);
}

TEST(ByteReader, SubReaderKeepsReadsInsideItsBytes) {
    ByteReader reader(Bytes({2, 0xAA, 0xBB, 0xCC, 0xDD}));
    const quint8 length = reader.readU8();
    ByteReader record = reader.subReader(length);
    EXPECT_EQ(reader.position(), 3); // the parent has moved past the record whatever is read in it
    EXPECT_EQ(record.size(), 2);
    EXPECT_EQ(record.readU8(), 0xAA);
    EXPECT_EQ(record.readU16BE(), 0); // would reach into the parent's next byte
    EXPECT_TRUE(record.hasError());
    EXPECT_TRUE(reader.ok()); // an error inside the record stays there
    EXPECT_EQ(reader.readU8(), 0xCC);

    // Too few bytes left: both readers fail and the parent does not move.
    ByteReader shortReader(Bytes({9, 1, 2}));
    shortReader.skip(1);
    ByteReader missing = shortReader.subReader(3);
    EXPECT_TRUE(missing.hasError());
    EXPECT_EQ(missing.size(), 0);
    EXPECT_TRUE(shortReader.hasError());
    EXPECT_EQ(shortReader.position(), 1);
    EXPECT_TRUE(shortReader.subReader(0).hasError()); // sticky

    ByteReader exact(Bytes({7}));
    ByteReader whole = exact.subReader(1);
    EXPECT_TRUE(exact.atEnd());
    EXPECT_EQ(whole.readU8(), 7);
    EXPECT_TRUE(whole.ok() && exact.ok());
}

TEST(ByteReader, ASubReaderIsAWindowNothingReadsPast) {
    // Views and look-ups inside a sub-reader stop at its end, though the bytes behind it are
    // shared with the parent and physically there.
    const QByteArray data = QByteArrayLiteral("ab;cd|ef;gh");
    ByteReader reader(data);
    reader.skip(3);
    ByteReader window = reader.subReader(3); // "cd|"
    EXPECT_EQ(window.readViewUntil(';'), QByteArrayView("cd|"));
    EXPECT_TRUE(window.atEnd()); // the ';' after the window was not found
    window.seek(0);
    EXPECT_EQ(window.skipUntil('|'), 2);
    ByteReader inner = window.subReader(1);
    EXPECT_EQ(inner.readView(1), QByteArrayView("|"));
    EXPECT_TRUE(inner.readView(1).isEmpty());
    EXPECT_TRUE(inner.hasError());
    window.seek(0);
    EXPECT_EQ(window.readBytes(3), QByteArray("cd|"));
    EXPECT_EQ(window.readU8(), 0);
    EXPECT_TRUE(window.hasError());
    window = ByteReader(data).subReader(2);
    window.seek(3);
    EXPECT_TRUE(window.hasError()); // seeking is inside the window too

    EXPECT_EQ(reader.readView(2), QByteArrayView("ef"));
    EXPECT_EQ(reader.readViewUntil('!'), QByteArrayView(";gh"));
    EXPECT_TRUE(reader.ok());
}

TEST(ByteWriter, WritesEachWidthInTheNamedByteOrder) {
    ByteWriter writer(32);
    writer.writeU8(0xB0);
    writer.writeU16BE(0x1234);
    writer.writeU16LE(0x1234);
    writer.writeU32BE(0xDEADBEEF);
    writer.writeU32LE(0xDEADBEEF);
    writer.writeBytes(Bytes({0x00, 0xFF}));
    EXPECT_EQ(writer.bytes(), Bytes({0xB0, 0x12, 0x34, 0x34, 0x12, 0xDE, 0xAD, 0xBE, 0xEF, 0xEF, 0xBE, 0xAD,
                                     0xDE, 0x00, 0xFF}));
    EXPECT_FALSE(writer.overflowed());
    EXPECT_TRUE(writer.patchU16BE(1, 0xABCD));
    EXPECT_TRUE(writer.patchU16LE(3, 0xABCD));
    EXPECT_EQ(writer.bytes().mid(1, 4), Bytes({0xAB, 0xCD, 0xCD, 0xAB}));
    EXPECT_EQ(writer.sum16(13, 2), 0xFF);
    EXPECT_EQ(writer.sum16(14, 2), 0); // outside what was written
}

TEST(ByteWriter, RefusesToGrowPastItsCapacity) {
    ByteWriter writer(5);
    EXPECT_TRUE(writer.writeU16BE(0x0102));
    EXPECT_FALSE(writer.writeU32BE(0x03040506)); // 3 bytes left: nothing of it is written
    EXPECT_EQ(writer.size(), 2);
    EXPECT_TRUE(writer.overflowed());
    // Sticky: a write that would fit is refused too, so a packet never has a hole in it.
    EXPECT_FALSE(writer.writeU8(7));
    EXPECT_EQ(writer.bytes(), Bytes({1, 2}));
    EXPECT_EQ(writer.requiredSize(), 2 + 4 + 1);

    ByteWriter exact(4);
    EXPECT_TRUE(exact.writeU32LE(1));
    EXPECT_EQ(exact.remaining(), 0);
    EXPECT_FALSE(exact.overflowed());
    EXPECT_FALSE(exact.writeBytes(QByteArray(1, 'x')));
    EXPECT_EQ(exact.size(), 4);

    ByteWriter patch(4);
    patch.writeU16BE(0);
    EXPECT_FALSE(patch.patchU16BE(1, 0xFFFF)); // would reach past the written bytes
    EXPECT_EQ(patch.bytes(), Bytes({0, 0}));
}

TEST(ByteWriter, TextsGoOutAsTheLowByteOfEachCharacter) {
    ByteWriter writer(8);
    writer.writeTextLowBytes(QStringLiteral("a\u00E5\u0141"));
    EXPECT_EQ(writer.bytes(), Bytes({0x61, 0xE5, 0x41}));
}
