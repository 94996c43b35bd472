#include "core/transport/SerialFrameParser.h"

#include "core/protocol/ByteReader.h"

namespace {

// Moves on by count bytes, or to the end of the batch when fewer are left: a frame's fixed
// length may reach past the batch, and then the walk is over.
void SkipAtMost(ByteReader& reader, qsizetype count) {
    reader.skip(qMin(count, reader.remaining()));
}

// The reader is just past the leading space.
void ParseTextLine(ByteReader& reader, qsizetype start, QList<SerialFrameItem>& items) {
    SerialFrameItem item;
    item.Type = SerialFrameItem::Kind::TextLine;
    item.Position = static_cast<int>(start);
    // The line feed itself is left for the walk, which skips it as an ordinary byte.
    const QByteArray line = reader.readUntil(SerialFrameParser::LINE_FEED);
    item.LookedAt = static_cast<int>(line.size());
    item.Text = QString::fromLatin1(line).remove(QLatin1Char(SerialFrameParser::CARRIAGE_RETURN));
    items.append(item);
}

// The reader is just past 0xEE.
void ParsePoll(ByteReader& reader, qsizetype start, QList<SerialFrameItem>& items) {
    SerialFrameItem item;
    item.Type = SerialFrameItem::Kind::Poll;
    item.Position = static_cast<int>(start);
    if (reader.canRead(1))
        item.PollByte = reader.peekU8();
    items.append(item);
    SkipAtMost(reader, SerialFrameParser::POLL_LENGTH - 1);
}

// The reader is just past 0x12. False when the walk must end.
bool ParseReply(ByteReader& reader, qsizetype start, QList<SerialFrameItem>& items) {
    SerialFrameItem item;
    item.Position = static_cast<int>(start);
    constexpr int TYPE_AND_LENGTH = SerialFrameParser::REPLY_HEADER_LENGTH - 1;
    if (reader.canRead(1))
        item.ItemType = reader.peekU8();
    if (reader.canRead(TYPE_AND_LENGTH))
        item.ValueLength = reader.peekU16LE(1);

    if (item.ValueLength < 0 || !reader.canRead(TYPE_AND_LENGTH + item.ValueLength)) {
        item.Type = SerialFrameItem::Kind::CutOff;
        items.append(item);
        return false;
    }
    item.Type = SerialFrameItem::Kind::Reply;
    item.Frame = reader.readBytes(TYPE_AND_LENGTH + item.ValueLength);
    item.TrailerMissing = reader.atEnd();
    items.append(item);
    // The trailing byte is not checked, so it may well be missing at the end of the batch.
    SkipAtMost(reader, SerialFrameParser::REPLY_TRAILER_LENGTH);
    return true;
}

} // namespace

QList<SerialFrameItem> SerialFrameParser::Parse(const QByteArray& batch) {
    QList<SerialFrameItem> items;
    ByteReader reader(batch);
    while (!reader.atEnd()) {
        const qsizetype start = reader.position();
        switch (reader.readU8()) {
        case TEXT_START:
            ParseTextLine(reader, start, items);
            break;
        case POLL_START:
            ParsePoll(reader, start, items);
            break;
        case REPLY_START:
            if (!ParseReply(reader, start, items))
                return items;
            break;
        default:
            break; // not the start of anything: skipped
        }
    }
    return items;
}
