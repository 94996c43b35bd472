/*
 * Checks how ConfigEnvelopeClass builds configuration packets and how its static checks take
 * received ones apart. As the tests read it, a packet is a 17-byte header (start byte, 6 MAC
 * bytes, 8 cipher-block bytes, and a 2-byte big-endian payload length N). This is followed by N
 * payload bytes that begin with the type byte and end in a 2-byte payload checksum, then a 16-bit
 * counter, a 16-bit packet checksum and an end byte. Each envelope object numbers its packets from
 * 1, and only packets actually built use up a number. DISCOVERY_EXAMPLE is the expected first
 * discovery request, and the verification tests damage copies of it at fixed offsets.
 */
#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/protocol/ByteWriter.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// The 49-byte request that a fresh envelope builds first with an empty password: 17 header bytes,
// a 27-byte payload and the 5-byte footer.
const QByteArray DISCOVERY_EXAMPLE =
    QByteArray::fromHex("B0FFFFFFFFFFFF0000000000000000001B02000100000005000000"
                        "690000007000000075000000650000"
                        "01BB0001093DF0");

// Fixes the packet checksum after a test has changed bytes before it.
void RepairPacketChecksum(QByteArray& packet) {
    // Sums every byte before the last three into a wrapping 16-bit value and stores it big-endian
    // in the two bytes before the end byte. Only full packets are passed in.
    quint16 sum = 0;
    for (qsizetype i = 0; i < packet.size() - 3; ++i)
        sum = static_cast<quint16>(sum + static_cast<quint8>(packet.at(i)));
    packet[packet.size() - 3] = static_cast<char>(sum >> 8);
    packet[packet.size() - 2] = static_cast<char>(sum & 0xFF);
}

// Reads the big-endian counter that sits 5 bytes from the end, in front of the packet checksum and
// the end byte. For the 49-byte example these are offsets 44 and 45.
quint16 CounterOf(const QByteArray& packet) {
    ByteReader reader(packet);
    reader.seek(packet.size() - 5);
    return reader.readU16BE();
}

} // namespace

TEST(ConfigEnvelope, DiscoveryAsFirstPacketIsTheKnownFortyNineBytes) {
    LogCapture log;
    ConfigEnvelopeClass envelope;
    const QByteArray packet = envelope.BuildDiscoveryRequest(QString());
    EXPECT_EQ(packet.toHex(' ').toUpper(), DISCOVERY_EXAMPLE.toHex(' ').toUpper());
    // Building the first packet leaves the counter at 1.
    EXPECT_EQ(envelope.PacketCounter(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Create Header. Mac: FF-FF-FF-FF-FF-FF")));
    // Only the first 44 bytes, header and payload, appear in the data line, and the 5-byte footer
    // does not.
    EXPECT_TRUE(log.contains(QStringLiteral("Uncrypted. Length: 44. Data: ") +
                             BytesToHexText(DISCOVERY_EXAMPLE.first(44))));
    // The header line comes before the data line.
    EXPECT_LT(log.lines().indexOf(QStringLiteral("Create Header. Mac: FF-FF-FF-FF-FF-FF")),
              log.lines().indexOf(QStringLiteral("Uncrypted. Length: 44. Data: ") +
                                  BytesToHexText(DISCOVERY_EXAMPLE.first(44))));

    // Both checks return 1 on an intact packet.
    EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size()), 1);
    EXPECT_EQ(ConfigEnvelopeClass::DecryptConfigPayload(packet), 1);
    // 49 = 17 + 27 + 5. The 27 bytes are the type byte, six empty key entries of 4 bytes each, and
    // the 2-byte payload checksum.
    EXPECT_EQ(ConfigEnvelopeClass::PayloadLength(packet), 27);
    EXPECT_EQ(ConfigEnvelopeClass::PacketType(packet), CONFIG_READ);
    EXPECT_EQ(ConfigEnvelopeClass::PacketMacText(packet), QStringLiteral("FF-FF-FF-FF-FF-FF"));
}

TEST(ConfigEnvelope, PasswordEntryFollowsTheTypeByte) {
    LogCapture log;
    ConfigEnvelopeClass envelope;
    const QByteArray packet = envelope.BuildDiscoveryRequest(QStringLiteral("ab\u00E5\u01415"));
    // A0 00, length 5, the low byte of each character; then the discovery entries.
    EXPECT_EQ(packet.mid(17, 10).toHex().toUpper(), QByteArray("02A0000005 6162E54135").replace(' ', ""));
    // The discovery entries follow the password entry unchanged, shifted by its 9 bytes: 4 for key
    // and length plus 5 characters.
    EXPECT_EQ(packet.mid(27, 24), DISCOVERY_EXAMPLE.mid(18, 24));
    EXPECT_EQ(ConfigEnvelopeClass::PayloadLength(packet), 27 + 9);
    EXPECT_EQ(packet.size(), 49 + 9);
    EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size()), 1);
    EXPECT_EQ(ConfigEnvelopeClass::DecryptConfigPayload(packet), 1);

    // A write with entries: header fields, counter and end byte land where a unit looks for them.
    const QByteArray entries = ConfigEnvelopeClass::KeyEntry(0x0005, QByteArray::fromHex("001A2B3C4D5E"));
    // This is the second packet of this envelope. The MAC text is given in lower case and logged
    // as given.
    const QByteArray write = envelope.BuildPacket(QStringLiteral("00-1a-2b-3c-4d-5e"), CONFIG_WRITE,
                                                  QStringLiteral("1234"), entries, REQUEST_BUFFER_SIZE);
    ByteReader reader(write);
    EXPECT_EQ(reader.readU8(), CONFIG_START_BYTE);
    EXPECT_EQ(reader.readBytes(6), QByteArray::fromHex("001A2B3C4D5E"));
    // Skips the 8 cipher-block bytes, which the next test shows are written as zeros.
    reader.skip(8);
    const quint16 n = reader.readU16BE();
    // N = type byte + password entry (4 + 4) + the 10-byte key entry (4 + 6) + the payload
    // checksum.
    EXPECT_EQ(n, 1 + 8 + 10 + 2);
    EXPECT_EQ(reader.readU8(), CONFIG_WRITE);
    EXPECT_EQ(reader.readU16BE(), KeyIds::KEY_PASSWORD);
    EXPECT_EQ(reader.readU16BE(), 4);
    EXPECT_EQ(reader.readBytes(4), QByteArray("1234"));
    EXPECT_EQ(reader.readBytes(10), entries);
    // Skips the 2-byte payload checksum to reach the counter.
    reader.skip(2);
    EXPECT_EQ(reader.readU16BE(), 2); // second packet of this envelope
    // Skips the packet checksum, so the end byte must come last.
    reader.skip(2);
    EXPECT_EQ(reader.readU8(), CONFIG_END_BYTE);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(reader.ok());
    EXPECT_TRUE(log.contains(QStringLiteral("Create Header. Mac: 00-1a-2b-3c-4d-5e")));
}

TEST(ConfigEnvelope, CipherBlockIsZeroedInEveryHeader) {
    LogCapture log;
    ConfigEnvelopeClass envelope;
    for (int round = 0; round < 3; ++round) {
        // Each round loads a different non-zero cipher block before building. Round 0 builds a
        // discovery with a password, and the later rounds build a plain read.
        envelope.Crypto().SetCipherBlock({0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, quint8(round + 1)});
        const QByteArray packet =
            round == 0 ? envelope.BuildDiscoveryRequest(QStringLiteral("pw"))
                       : envelope.BuildPacket(QStringLiteral("01-02-03-04-05-06"), CONFIG_READ, QString(),
                                              ConfigEnvelopeClass::KeyEntry(0xF000), REQUEST_BUFFER_SIZE);
        // Header bytes 7 to 14 are written as zeros, and the crypto object's block is left zeroed
        // after each build.
        EXPECT_EQ(packet.mid(7, 8), QByteArray(8, '\0')) << round;
        EXPECT_EQ(envelope.Crypto().CipherBlockAsBytes(), QByteArray(8, '\0')) << round;
    }
}

TEST(ConfigEnvelope, CounterWrapsAfter65535Packets) {
    ConfigEnvelopeClass envelope;
    // Logging off for the long run; the counter is all that matters here.
    DebugLog& debugLog = DebugLog::instance();
    const int savedCountdown = debugLog.countdown();
    // A countdown of 0 turns logging off for the 65535 builds. It is put back at the end, which
    // EXPECT failures do not skip.
    debugLog.setCountdown(0);
    QByteArray packet;
    for (int i = 1; i <= 65535; ++i)
        packet = envelope.BuildDiscoveryRequest(QString());
    // After 65535 packets the counter holds 65535. The next one wraps to 0, and the checksum still
    // verifies across the wrap.
    EXPECT_EQ(CounterOf(packet), 65535);
    EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size()), 1);
    packet = envelope.BuildDiscoveryRequest(QString());
    EXPECT_EQ(CounterOf(packet), 0);
    EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size()), 1);
    packet = envelope.BuildDiscoveryRequest(QString());
    EXPECT_EQ(CounterOf(packet), 1);
    debugLog.setCountdown(savedCountdown);
}

TEST(ConfigEnvelope, VerificationResults) {
    // Verify returns 1 when the sizes and the packet checksum agree, 2 when the sizes agree but
    // the packet checksum does not, and 0 when the sizes disagree. Decrypt returns 0 when the
    // payload checksum or the length field fails, while bytes outside the payload are covered only
    // by the packet checksum.
    struct Case {
        const char* Name;
        std::function<void(QByteArray&)> Damage;
        qsizetype LengthDelta; // received length relative to the bytes handed over
        int Verify;
        int Decrypt;
    } cases[] = {
        {"intact", [](QByteArray&) {}, 0, 1, 1},
        {"end byte is never checked", [](QByteArray& p) { p[48] = 0x00; }, 0, 1, 1},
        {"counter changed", [](QByteArray& p) { p[45] = 0x7F; }, 0, 2, 1},
        {"packet checksum changed", [](QByteArray& p) { p[47] = 0x3E; }, 0, 2, 1},
        {"MAC changed", [](QByteArray& p) { p[3] = 0x00; }, 0, 2, 1},
        {"payload changed, packet checksum repaired",
         [](QByteArray& p) {
             // Changes a payload byte. With the packet checksum repaired, only the payload
             // checksum can catch it.
             p[20] = 0x02;
             RepairPacketChecksum(p);
         },
         0, 1, 0},
        {"payload checksum changed, packet checksum repaired",
         [](QByteArray& p) {
             // Byte 43 is the last byte of the payload checksum.
             p[43] = char(0xBC);
             RepairPacketChecksum(p);
         },
         0, 1, 0},
        {"extra byte received", [](QByteArray& p) { p.append('\0'); }, 0, 0, 1},
        {"one byte missing", [](QByteArray& p) { p.chop(1); }, 0, 0, 1},
        {"length field one too small", [](QByteArray& p) { p[16] = 0x1A; }, 0, 0, 0},
        {"received length claims more than given", [](QByteArray&) {}, 1, 0, 1},
        {"received length below what was given", [](QByteArray& p) { p.append('\0'); }, -1, 1, 1},
    };
    for (const Case& c : cases) {
        QByteArray packet = DISCOVERY_EXAMPLE;
        c.Damage(packet);
        // LengthDelta changes only the length reported as received, not the bytes. With +1 it
        // claims a byte that is not there (0), and with -1 it hides the appended byte so the
        // packet verifies (1).
        EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size() + c.LengthDelta),
                  c.Verify)
            << c.Name;
        EXPECT_EQ(ConfigEnvelopeClass::DecryptConfigPayload(packet), c.Decrypt) << c.Name;
    }
}

TEST(ConfigEnvelope, ShortOrLyingPacketsNeverReadOutside) {
    // Every truncation of a valid packet, handed over in a buffer of exactly that size (so the
    // sanitizer sees any read past it), with its true length and with the length it claims.
    for (qsizetype length = 0; length < DISCOVERY_EXAMPLE.size(); ++length) {
        // An exact-size copy of the first length bytes, so nothing past them is readable.
        const QByteArray cut(DISCOVERY_EXAMPLE.constData(), length);
        // No truncation verifies, whether its true length or the full 49 is claimed.
        EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(cut, length), 0) << length;
        EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(cut, DISCOVERY_EXAMPLE.size()), 0)
            << length;
        // The payload checksum ends at byte 43: from 44 bytes on it is all there.
        EXPECT_EQ(ConfigEnvelopeClass::DecryptConfigPayload(cut), length >= 44 ? 1 : 0) << length;
        // The length field ends at byte 16, the type byte is byte 17 and the MAC fills bytes 1 to
        // 6. Each getter answers once its bytes are present and gives -1 or empty before that.
        EXPECT_EQ(ConfigEnvelopeClass::PayloadLength(cut), length >= 17 ? 27 : -1) << length;
        EXPECT_EQ(ConfigEnvelopeClass::PacketType(cut), length >= 18 ? CONFIG_READ : -1) << length;
        EXPECT_EQ(ConfigEnvelopeClass::PacketMacText(cut).isEmpty(), length < 7) << length;
    }
    // A negative received length is refused.
    EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(DISCOVERY_EXAMPLE, -1), 0);

    // A header announcing the largest payload, in a small buffer, and a caller believing it.
    QByteArray huge = DISCOVERY_EXAMPLE;
    // Sets the length field to 0xFFFF. 0xFFFF + 22 is the full length such a header implies (17
    // header + 5 footer), yet both checks still refuse the 49-byte buffer.
    huge[15] = char(0xFF);
    huge[16] = char(0xFF);
    EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(huge, huge.size()), 0);
    EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(huge, 0xFFFF + 22), 0);
    EXPECT_EQ(ConfigEnvelopeClass::DecryptConfigPayload(huge), 0);
}

TEST(ConfigEnvelope, PayloadWithoutTypeByteIsRefused) {
    // N = 2 or less leaves no room for a type byte; the checksums alone would pass it.
    for (int n = 0; n <= 2; ++n) {
        // Hand-built packets with N of 0, 1 and 2. Each has the start byte, 14 zero bytes for MAC
        // and cipher block, N zero payload bytes, counter 1, the packet checksum over all bytes
        // before it, and the end byte.
        ByteWriter writer(64);
        writer.writeU8(CONFIG_START_BYTE);
        writer.writeBytes(QByteArray(14, '\0'));
        writer.writeU16BE(quint16(n));
        writer.writeBytes(QByteArray(n, '\0'));
        writer.writeU16BE(0x0001);
        writer.writeU16BE(writer.sum16(0, writer.size()));
        writer.writeU8(CONFIG_END_BYTE);
        const QByteArray packet = writer.bytes();
        EXPECT_EQ(ConfigEnvelopeClass::DecryptConfigPayload(packet), 0) << n;
    }
}

TEST(ConfigEnvelope, PacketThatWouldNotFitIsNotBuilt) {
    LogCapture log;
    ConfigEnvelopeClass envelope;
    // Header 17 + type 1 + entry (4 + value) + checksum 2 + footer 5 = value + 29.
    const qsizetype fittingValue = REQUEST_BUFFER_SIZE - 29;
    const QByteArray fits = envelope.BuildPacket(
        QStringLiteral("01-02-03-04-05-06"), CONFIG_WRITE, QString(),
        ConfigEnvelopeClass::KeyEntry(0x00A8, QByteArray(fittingValue, 'a')), REQUEST_BUFFER_SIZE);
    EXPECT_EQ(fits.size(), REQUEST_BUFFER_SIZE);
    EXPECT_EQ(ConfigEnvelopeClass::VerifyConfigPacketChecksum(fits, fits.size()), 1);
    // The first built packet of this envelope gets counter 1.
    EXPECT_EQ(CounterOf(fits), 1);

    log.clear();
    const QByteArray tooLong = envelope.BuildPacket(
        QStringLiteral("01-02-03-04-05-06"), CONFIG_WRITE, QString(),
        ConfigEnvelopeClass::KeyEntry(0x00A8, QByteArray(fittingValue + 1, 'a')), REQUEST_BUFFER_SIZE);
    EXPECT_TRUE(tooLong.isEmpty());
    // One value byte more would make the packet 1301 bytes, one over REQUEST_BUFFER_SIZE. It is
    // refused before any data line is logged, and it uses no counter value.
    EXPECT_TRUE(log.contains(QStringLiteral("Request too long. Not sent. Length: 1301")));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("Uncrypted."))) << line.toStdString();

    // A password that pushes the discovery past its 1024-byte buffer is refused as well; a
    // refused packet does not use up a counter value.
    const QByteArray refused = envelope.BuildDiscoveryRequest(QString(1024 - 49 - 4 + 1, QLatin1Char('p')));
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Request too long. Not sent. Length: 1025")));
    const QByteArray longest = envelope.BuildDiscoveryRequest(QString(1024 - 49 - 4, QLatin1Char('p')));
    EXPECT_EQ(longest.size(), DISCOVERY_BUFFER_SIZE);
    // Counter 2, because the two refused packets in between used none.
    EXPECT_EQ(CounterOf(longest), 2);

    // A buffer too small even for the header.
    log.clear();
    // 16 bytes cannot hold the 17-byte header, so CreateHeader fails and the packet is empty.
    EXPECT_TRUE(
        envelope.BuildPacket(QStringLiteral("01-02-03-04-05-06"), CONFIG_READ, QString(), QByteArray(), 16)
            .isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("CreateHeader() error")));
    // Still 2, so a failed header uses no counter value either.
    EXPECT_EQ(envelope.PacketCounter(), 2);
}

TEST(ConfigEnvelope, StepByStepBuildMatchesTheWholeBuild) {
    LogCapture log;
    ConfigEnvelopeClass stepwise;
    // Builds by hand what BuildDiscoveryRequest built in the first test: header, type byte,
    // password entry, one empty entry per discovery key, then FinishPacket.
    ByteWriter packet(KEY_CHANGE_BUFFER_SIZE);
    ASSERT_TRUE(stepwise.CreateHeader(packet, BROADCAST_MAC_TEXT));
    EXPECT_EQ(packet.bytes().mid(15, 2), QByteArray("xx")); // length placeholder until the payload is known
    packet.writeU8(CONFIG_READ);
    // An empty password adds no entry: 17 header bytes + 1 type byte = 18.
    ASSERT_TRUE(stepwise.AddPasswordEntry(packet, QString()));
    EXPECT_EQ(packet.size(), 18);
    for (const quint16 key : DISCOVERY_KEYS)
        ASSERT_TRUE(ConfigEnvelopeClass::AppendKeyEntry(packet, key, QByteArray()));
    // FinishPacket, given the offset of the type byte, adds the rest and must reproduce the
    // example byte for byte, including counter 1.
    EXPECT_EQ(stepwise.FinishPacket(packet, CONFIG_TYPE_OFFSET), DISCOVERY_EXAMPLE);

    // Steps that cannot do their work say so and leave the counter alone.
    ByteWriter tiny(CONFIG_HEADER_SIZE + 1);
    stepwise.CreateHeader(tiny, BROADCAST_MAC_TEXT);
    tiny.writeU8(CONFIG_READ);
    // There is no room left for the payload checksum or the footer, so both steps fail and log an
    // error.
    EXPECT_FALSE(stepwise.AddPayloadChecksum(CONFIG_TYPE_OFFSET, tiny));
    EXPECT_TRUE(log.contains(QStringLiteral("AddPayloadChecksum() error")));
    EXPECT_FALSE(stepwise.CreateFooter(tiny));
    EXPECT_TRUE(log.contains(QStringLiteral("CreateFooter() error")));
    // The header written into tiny used no counter value; only the finished packet did.
    EXPECT_EQ(stepwise.PacketCounter(), 1);
}
