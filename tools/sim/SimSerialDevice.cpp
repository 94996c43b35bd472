/*
 * Simulates a serial-attached radio device on a pseudo-terminal. The tool's bytes arrive on the
 * master side, are buffered and cut into frames, and are then applied to an item map. Answers,
 * polls and text lines go back through an output buffer. Input flows OnMasterReadable → ParseInput
 * → FrameLength → HandleFrame → HandleWrite/HandleAction/HandleText. Replies pass through
 * SendReply, where the misbehaviour state may drop, delay, split or repeat them, then through Send
 * and OnMasterWritable. Two repeating timers drive the unsolicited poll and text line, and a
 * single-shot timer drops a frame that stopped arriving; Open must come first, since Send discards
 * bytes while the master is closed.
 */
#include "sim/SimSerialDevice.h"

#include "core/protocol/ByteReader.h"
#include "core/protocol/MacText.h"
#include "sim/SimJsonFields.h"
#include "sim/SimRecorder.h"
#include "sim/SimSerialItems.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace SimSerialItems;

namespace {

// Frame kinds, told apart by the first byte of each frame; FrameLength picks the length rule from
// it, and any other first byte is skipped as noise.
constexpr quint8 FRAME_READ = 0x11;
constexpr quint8 FRAME_WRITE = 0x10;
constexpr quint8 FRAME_REPLY = 0x12;
constexpr quint8 FRAME_ACTION = 0x13;
constexpr quint8 FRAME_REBOOT = 0x14;
constexpr quint8 FRAME_RESET = 0x15;
constexpr quint8 FRAME_TEXT = 0x3E; // '>'
constexpr quint8 FRAME_POLL = 0xEE;

// Action codes, carried in the item byte of an action frame (0x13); HandleAction ignores every
// other code.
constexpr quint8 ACTION_STATUS = 0x01;
constexpr quint8 ACTION_FIND_REPEATER = 0x02;
constexpr quint8 ACTION_OUTPUT_1 = 0x5D;
constexpr quint8 ACTION_OUTPUT_2 = 0x5E;

// No item carries more than 16 bytes and no text command is long; anything beyond these is
// not a frame of ours.
constexpr int MAX_TEXT_COMMAND = 256;
// OnMasterReadable keeps only the newest this many bytes, so a flood cannot grow the input without
// end.
constexpr int MAX_INPUT_BUFFER = 4096;
// A Send that would push the pending output past this is discarded whole.
constexpr int MAX_OUTPUT_BUFFER = 65536;

// Open starts each of these timers only when its interval is above zero.
constexpr int DEFAULT_POLL_MS = 5000;
constexpr int DEFAULT_TEXT_MS = 3000;
// UpdateLiveItems ends the search once the clock passes SearchUntilMs.
constexpr qint64 SEARCH_MS = 8000; // looking for a new parent takes this long

// Length a write of this item must have; 0 for items the device does not take.
int WriteLength(quint8 item) {
    // Example: item 7 must come with 8 bytes and item 85 with 1; item 4 gets 0, so HandleWrite
    // ignores its writes whatever their length.
    switch (item) {
    case 2:
    case 10:
        return 2;
    case 3:
    case 5:
    case 6:
        return 1;
    case 7:
        return 8;
    case 11:
        return 16;
    default:
        return item >= 80 && item <= 92 ? 1 : 0;
    }
}

} // namespace

SimSerialDevice::SimSerialDevice(QObject* parent) : QObject(parent) {
    // The MAC goes in before SetHardwareType because that call keeps only the MAC and rebuilds
    // every other item.
    Items.insert(ITEM_MAC, QByteArray::fromHex("050001B237514F02"));
    SetHardwareType(5);
    PollTimer.setInterval(DEFAULT_POLL_MS);
    TextTimer.setInterval(DEFAULT_TEXT_MS);
    // Single shot, and ParseInput restarts it on every incomplete pass, so it fires only after
    // FRAME_TIMEOUT_MS with no new bytes.
    FrameTimer.setSingleShot(true);
    FrameTimer.setInterval(FRAME_TIMEOUT_MS);
    connect(&PollTimer, &QTimer::timeout, this, &SimSerialDevice::OnPollTimer);
    connect(&TextTimer, &QTimer::timeout, this, &SimSerialDevice::OnTextTimer);
    // The line went quiet with a frame still open: its rest is not coming, so take what whole
    // frames follow it and drop every fragment at once.
    connect(&FrameTimer, &QTimer::timeout, this, [this] { ParseInput(true); });
    // The clock starts here, so the text line's seconds and the live item schedules count from
    // construction, not from Open.
    Clock.start();
}

SimSerialDevice::~SimSerialDevice() {
    Close();
}

bool SimSerialDevice::Open(QString* error) {
    // Opening twice keeps the existing pty and its path.
    if (IsOpen())
        return true;
    char name[256] = {};
    int master = -1;
    int slave = -1;
    // openpty writes the slave's path into name; the slave descriptor is kept open on this side
    // for as long as the device is open.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        SimSetError(error, QStringLiteral("Cannot create a pseudo-terminal: %1")
                               .arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    // Raw bytes both ways, at the device's line speed.
    termios settings{};
    if (::tcgetattr(slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B115200);
        ::cfsetospeed(&settings, B115200);
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    MasterFd = master;
    SlaveFd = slave;
    SlavePath = QString::fromLocal8Bit(name);
    ReadNotifier = new QSocketNotifier(MasterFd, QSocketNotifier::Read, this);
    connect(ReadNotifier, &QSocketNotifier::activated, this, &SimSerialDevice::OnMasterReadable);
    WriteNotifier = new QSocketNotifier(MasterFd, QSocketNotifier::Write, this);
    // The write notifier starts off, and OnMasterWritable turns it on only while output is
    // waiting; left on, it would fire whenever the pty could take bytes.
    WriteNotifier->setEnabled(false);
    connect(WriteNotifier, &QSocketNotifier::activated, this, &SimSerialDevice::OnMasterWritable);
    if (PollTimer.interval() > 0)
        PollTimer.start();
    if (TextTimer.interval() > 0)
        TextTimer.start();
    // Last contact starts at the open, so the last-contact item reads 0 right after it.
    LastContactMs = Clock.elapsed();
    return true;
}

void SimSerialDevice::Close() {
    PollTimer.stop();
    TextTimer.stop();
    FrameTimer.stop();
    // The notifiers go before the descriptors they watch are closed. Both buffers are emptied so
    // that a later Open starts with no stale half frame or pending bytes.
    delete ReadNotifier;
    ReadNotifier = nullptr;
    delete WriteNotifier;
    WriteNotifier = nullptr;
    if (MasterFd >= 0)
        ::close(MasterFd);
    if (SlaveFd >= 0)
        ::close(SlaveFd);
    MasterFd = SlaveFd = -1;
    InputBuffer.clear();
    OutputBuffer.clear();
}

void SimSerialDevice::SetPollInterval(int ms) {
    // A negative value counts as 0, which stops the timer; a positive value runs at once only
    // while open, and otherwise from the next Open.
    PollTimer.setInterval(qMax(0, ms));
    if (ms > 0 && IsOpen())
        PollTimer.start();
    else
        PollTimer.stop();
}

void SimSerialDevice::SetTextInterval(int ms) {
    // Same rules as SetPollInterval, for the text line.
    TextTimer.setInterval(qMax(0, ms));
    if (ms > 0 && IsOpen())
        TextTimer.start();
    else
        TextTimer.stop();
}

QByteArray SimSerialDevice::EncodeReplyFrame(quint8 item, const QByteArray& value) {
    // The value is cut to 0xFFFF bytes so its size fits the two-byte length field.
    const QByteArray bounded = value.left(0xFFFF);
    QByteArray frame;
    frame.append(char(FRAME_REPLY));
    frame.append(char(item));
    frame.append(Le(quint32(bounded.size()), 2));
    frame.append(bounded);
    quint8 check = 0;
    // The check is an 8-bit wrapping sum over kind, item, length and value. Example: item 3 with
    // value 14 gives 12 03 01 00 14 and a check of 0x12+0x03+0x01+0x14 = 0x2A.
    for (const char byte : frame)
        check = static_cast<quint8>(check + quint8(byte));
    frame.append(char(check));
    return frame;
}

void SimSerialDevice::SendPoll() {
    // Live items are brought up to now first, so the poll carries the current status, events and
    // signal.
    UpdateLiveItems();
    QByteArray poll;
    poll.append(char(FRAME_POLL));
    // The counter byte wraps from 255 to 0.
    poll.append(char(PollCounter++));
    // Each of the three items gives its first byte, or 0 when the device lacks that item.
    poll.append(Items.value(ITEM_RADIO_STATUS, QByteArray(1, '\0')).left(1));
    poll.append(Items.value(ITEM_EVENTS, QByteArray(1, '\0')).left(1));
    poll.append(Items.value(ITEM_SIGNAL, QByteArray(1, '\0')).left(1));
    Send(poll);
}

void SimSerialDevice::SendTextLine(const QString& text) {
    QByteArray line = text.toLatin1();
    // Newlines inside become spaces, so one call always makes exactly one line; characters outside
    // Latin-1 do not survive toLatin1.
    line.replace('\n', ' ');
    Send(' ' + line + '\n');
}

void SimSerialDevice::OnPollTimer() {
    SendPoll();
}

void SimSerialDevice::OnTextTimer() {
    UpdateLiveItems();
    ++TextCounter;
    // The signal byte is read as signed, so a stored 0xB6 prints as -74 dBm and 128 prints as
    // -128.
    const qint8 signal = static_cast<qint8>(Items.value(ITEM_SIGNAL, QByteArray(1, '\0')).at(0));
    const quint32 parent = LeNumber(Items.value(ITEM_PARENT_NWK));
    // While a parent search runs, the line reports the channel instead of signal and parent.
    if (SearchUntilMs >= 0) {
        SendTextLine(QStringLiteral("[%1] RADIO: searching for parent, channel %2")
                         .arg(Clock.elapsed() / 1000)
                         .arg(LeNumber(Items.value(ITEM_CHANNEL))));
        return;
    }
    // The parent is printed as four lowercase hex digits, e.g. 0x9E07 as 9e07.
    SendTextLine(QStringLiteral("[%1] RADIO: rssi %2 dBm, parent %3, resends %4")
                     .arg(Clock.elapsed() / 1000)
                     .arg(signal)
                     .arg(parent, 4, 16, QLatin1Char('0'))
                     .arg(LeNumber(Items.value(ITEM_RETRANSMISSIONS))));
}

void SimSerialDevice::OnMasterReadable() {
    char chunk[1024];
    // Drains everything the master holds; read returns -1 once the non-blocking master is empty,
    // which ends the loop.
    for (;;) {
        const ssize_t count = ::read(MasterFd, chunk, sizeof chunk);
        if (count <= 0)
            break;
        InputBuffer.append(chunk, count);
    }
    // The oldest bytes go; a frame cut by this is then skipped byte by byte in ParseInput.
    if (InputBuffer.size() > MAX_INPUT_BUFFER)
        InputBuffer.remove(0, InputBuffer.size() - MAX_INPUT_BUFFER);
    ParseInput();
}

qsizetype SimSerialDevice::FrameLength() const {
    ByteReader reader(InputBuffer);
    // ParseInput calls this only with a non-empty buffer, so the first byte always exists.
    const quint8 first = reader.readU8();
    switch (first) {
    case FRAME_READ:
    case FRAME_REBOOT:
    case FRAME_RESET:
        // A fixed 4 bytes: kind, item and two more.
        return InputBuffer.size() >= 4 ? 4 : 0;
    case FRAME_WRITE:
    case FRAME_ACTION: {
        reader.skip(1);
        // The header is kind, item and a length LE, and ok() is false while fewer than 4 bytes are
        // in. Example: 10 03 01 00 14 has length 1 and is 5 bytes long; with only 10 03 01 the
        // call returns 0 and waits.
        const quint16 length = reader.readU16LE();
        if (!reader.ok())
            return 0;
        // A length above MAX_FRAME_VALUE marks the byte as no frame start, instead of waiting for
        // bytes that may never come.
        if (length > MAX_FRAME_VALUE)
            return -1;
        return InputBuffer.size() >= 4 + length ? 4 + length : 0;
    }
    case FRAME_TEXT: {
        const qsizetype end = InputBuffer.indexOf('\r');
        const qsizetype lineFeed = InputBuffer.indexOf('\n');
        // The earlier of CR and LF ends the line, and the terminator counts in the length.
        // Example: ">AT\r\n" stops at index 3 with length 4, and the LF left behind is skipped as
        // noise on the next pass.
        const qsizetype stop = end < 0 ? lineFeed : (lineFeed < 0 ? end : qMin(end, lineFeed));
        if (stop >= 0 && stop <= MAX_TEXT_COMMAND)
            return stop + 1;
        // With no terminator within MAX_TEXT_COMMAND bytes, the '>' is treated as noise; with
        // fewer bytes than that, it waits.
        return InputBuffer.size() > MAX_TEXT_COMMAND ? -1 : 0;
    }
    default:
        return -1;
    }
}

void SimSerialDevice::ParseInput(bool lineQuiet) {
    while (!InputBuffer.isEmpty()) {
        const qsizetype length = FrameLength();
        // Removing one byte and retrying resynchronises on the next possible frame start. Once the
        // line is quiet, an incomplete frame's first byte goes too, so whole frames behind the
        // fragment are still taken. Example: "11 01" followed by silence: 0x11 is dropped, then
        // 0x01 as no frame, leaving the buffer empty.
        if (length < 0 || (length == 0 && lineQuiet)) {
            InputBuffer.remove(0, 1); // not the start of a frame, or one that will never end
            continue;
        }
        if (length == 0) {
            // Restarted on each pass, so the timeout counts from the last bytes that arrived, not
            // from the frame's first.
            FrameTimer.start();
            return;
        }
        const QByteArray frame = InputBuffer.left(length);
        InputBuffer.remove(0, length);
        HandleFrame(frame);
    }
    // The buffer is empty, so no fragment is pending and the drop timer is not needed.
    FrameTimer.stop();
}

void SimSerialDevice::HandleFrame(const QByteArray& frame) {
    // Recorded before the Silent check, so a silent device still logs what it hears; it answers
    // nothing and emits no FrameReceived.
    if (Recorder != nullptr)
        Recorder->record(SimRecord::Received, SlavePath, QStringLiteral("serial"), SlavePath, frame);
    if (Silent)
        return;
    ByteReader reader(frame);
    const quint8 kind = reader.readU8();
    const quint8 item = reader.readU8();
    switch (kind) {
    // AcceptRead counts the read and may refuse it. ItemValue also serves the last-contact item,
    // which the map never holds.
    case FRAME_READ:
        // An item the device lacks is answered with an empty value; silence is a misbehaviour.
        if (Misbehave.AcceptRead(item))
            SendReply(EncodeReplyFrame(item, ItemValue(item).value_or(QByteArray())));
        break;
    case FRAME_WRITE:
    case FRAME_ACTION: {
        // The slice taken in ParseInput already holds the whole value; ok() guards a frame shorter
        // than its length field.
        const quint16 length = reader.readU16LE();
        const QByteArray value = reader.readBytes(length);
        if (!reader.ok())
            break;
        if (kind == FRAME_WRITE)
            HandleWrite(item, value);
        else
            HandleAction(item, value);
        break;
    }
    case FRAME_REBOOT:
        // Contact time restarts with the reboot, and the two text lines go out in this order.
        ++RebootCount;
        LastContactMs = Clock.elapsed();
        SendTextLine(QStringLiteral("Reboot requested"));
        SendTextLine(QStringLiteral("Q7 device start, hardware %1").arg(Hardware));
        break;
    case FRAME_RESET:
        ++ResetCount;
        // Item byte 0x01 erases the settings; any other value erases the network state and starts
        // a parent search lasting SEARCH_MS.
        if (item == 0x01) {
            ResetSettings();
            SendTextLine(QStringLiteral("Settings erased"));
        } else {
            // Leaves the network and joins again.
            SearchUntilMs = Clock.elapsed() + SEARCH_MS;
            Items.insert(ITEM_RADIO_STATUS, Le(RADIO_SEARCHING, 1));
            Items.insert(ITEM_PARENT_NWK, Le(0, 2));
            Items.insert(ITEM_PARENT_MAC, QByteArray(8, '\0'));
            SendTextLine(QStringLiteral("Network status erased"));
        }
        break;
    case FRAME_TEXT:
        // The '>' is dropped but the terminator is kept; HandleText strips it.
        HandleText(frame.mid(1));
        break;
    default:
        break;
    }
    // Listeners get the frame after its effects, so item values they read already include a write.
    Q_EMIT FrameReceived(frame);
}

void SimSerialDevice::HandleWrite(quint8 item, const QByteArray& value) {
    // Example: a mini device has no item 5, so a 1-byte write of item 5 is ignored even though
    // WriteLength allows it. Writes never add items and never get a reply.
    const int length = WriteLength(item);
    // A device takes only the items it has, at their own length.
    if (length == 0 || value.size() != length || !Items.contains(item))
        return;
    Items.insert(item, value);
}

void SimSerialDevice::HandleAction(quint8 action, const QByteArray& value) {
    switch (action) {
    // This reply goes through SendReply but not AcceptRead, so NoIdentity and StopAfterReads never
    // silence it.
    case ACTION_STATUS:
        // While searching the tool asks for the radio status this way instead of reading items.
        SendReply(
            EncodeReplyFrame(ITEM_RADIO_STATUS, ItemValue(ITEM_RADIO_STATUS).value_or(QByteArray(1, '\0'))));
        break;
    case ACTION_FIND_REPEATER:
        // Unlike a network reset, this keeps the old parent items until UpdateLiveItems ends the
        // search.
        SearchUntilMs = Clock.elapsed() + SEARCH_MS;
        Items.insert(ITEM_RADIO_STATUS, Le(RADIO_SEARCHING, 1));
        SendTextLine(QStringLiteral("RADIO: looking for a new parent"));
        break;
    case ACTION_OUTPUT_1:
    case ACTION_OUTPUT_2: {
        // Outputs exist only on the mini kind; an empty value carries no state and is ignored.
        if (KindOf(Hardware) != KIND_MINI || value.isEmpty())
            break;
        const quint8 bit = action == ACTION_OUTPUT_1 ? 0x04 : 0x08;
        quint8 events = static_cast<quint8>(LeNumber(Items.value(ITEM_EVENTS)));
        // Example: with events 0x01, switching output 1 on (first value byte nonzero) gives 0x05;
        // switching output 2 off clears 0x08.
        events = value.at(0) != 0 ? (events | bit) : (events & ~bit);
        Items.insert(ITEM_EVENTS, Le(events, 1));
        break;
    }
    default:
        break;
    }
}

void SimSerialDevice::HandleText(const QByteArray& text) {
    QByteArray command = text;
    // Strips every trailing CR and LF, so "AT\r\n" and "AT\r" both become "AT".
    while (!command.isEmpty() && (command.endsWith('\r') || command.endsWith('\n')))
        command.chop(1);
    // Commands are kept for TextCommands() in arrival order, empty ones included.
    ReceivedTexts.append(command);
    SendTextLine(QStringLiteral("> ") + QString::fromLatin1(command));
    // An empty command (a bare '>' and terminator) gets the console banner; any other gets just
    // OK.
    SendTextLine(command.isEmpty() ? QStringLiteral("Q7 debug console") : QStringLiteral("OK"));
}

void SimSerialDevice::Send(const QByteArray& bytes) {
    if (!IsOpen())
        return;
    // Recording comes before the overflow check, so a chunk dropped for overflow still appears in
    // the log.
    if (Recorder != nullptr)
        Recorder->record(SimRecord::Sent, SlavePath, QStringLiteral("serial"), SlavePath, bytes);
    // Nobody is reading the port: a real device's bytes would be lost on the line as well.
    if (OutputBuffer.size() + bytes.size() > MAX_OUTPUT_BUFFER)
        return;
    // Only whole chunks are taken, so overflow never leaves the tool with half of one.
    OutputBuffer.append(bytes);
    // Tries to write at once; whatever the pty cannot take waits for the write notifier.
    OnMasterWritable();
}

void SimSerialDevice::SendReply(const QByteArray& reply) {
    // With nothing set, the reply goes out at once and the generator is not used.
    if (Misbehave.Settings().IsQuiet()) {
        Send(reply);
        return;
    }
    // Pieces keep their order however their delays add up: each waits for the one before.
    qint64 due = qMax(ReplyDueMs, Clock.elapsed());
    for (const SimSerialMisbehaviourState::Piece& piece : Misbehave.Shape(reply)) {
        due += piece.DelayMs;
        const qint64 wait = due - Clock.elapsed();
        if (wait <= 0)
            Send(piece.Bytes);
        else
            QTimer::singleShot(int(wait), this, [this, bytes = piece.Bytes] { Send(bytes); });
    }
    // A dropped reply yields no pieces but still pulls ReplyDueMs up to now.
    ReplyDueMs = due;
}

void SimSerialDevice::OnMasterWritable() {
    // Writes until the output is empty or the non-blocking master takes no more; a partial write
    // leaves the rest at the front.
    while (!OutputBuffer.isEmpty()) {
        const ssize_t written = ::write(MasterFd, OutputBuffer.constData(), size_t(OutputBuffer.size()));
        if (written <= 0)
            break;
        OutputBuffer.remove(0, written);
    }
    // The notifier is on only while bytes remain.
    if (WriteNotifier != nullptr)
        WriteNotifier->setEnabled(!OutputBuffer.isEmpty());
}
