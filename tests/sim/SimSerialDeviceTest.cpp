/*
 * Tests the simulated serial device through its pseudo-terminal. PortSide is the other end of the
 * cable: it opens the pty slave raw and non-blocking, and it pumps the Qt event loop while it
 * reads, so the device's notifiers in this same thread can take requests and write replies. The
 * fixture opens the device with its poll and text intervals at zero, so only replies arrive.
 * ReadItem sends a read frame "11 item 00 00" and collects one whole reply. The tests cover reply
 * encoding, item reads, writes and actions, reboot and reset commands, unsolicited output,
 * malformed input, JSON round trips and a real QSerialPort on the same pty.
 */
#include "sim/SimSerialDevice.h"

#include "sim/SimRecorder.h"
#include "support/ByteLiterals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The tool's side of the cable: the pty slave opened raw, as a serial port would be.
class PortSide {
public:
    explicit PortSide(const QString& path) {
        // O_NONBLOCK makes an empty read return at once, so the loops below can keep the event
        // loop running instead of blocking. O_NOCTTY stops the pty from becoming this process's
        // controlling terminal.
        Fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (Fd >= 0) {
            // cfmakeraw turns off echo, line editing, CR/NL translation and XON/XOFF. Without it
            // the frame starts 0x11 and 0x13 would be swallowed as flow control, and the '\r' that
            // ends a text command would become '\n'.
            termios settings{};
            ::tcgetattr(Fd, &settings);
            ::cfmakeraw(&settings);
            ::tcsetattr(Fd, TCSANOW, &settings);
        }
    }
    ~PortSide() {
        if (Fd >= 0)
            ::close(Fd);
    }
    bool ok() const { return Fd >= 0; }

    void write(const QByteArray& bytes) {
        // A short or failed write fails the test here. Because this is an ASSERT, it returns from
        // write() only, not from the calling test.
        ASSERT_EQ(::write(Fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    }

    // Lets the device's event loop run until count bytes arrived or two seconds passed.
    QByteArray read(qsizetype count) {
        // On timeout, fewer than count bytes come back, and the caller's comparison then fails.
        // Bytes beyond count stay in Buffer for the next call.
        QDeadlineTimer deadline(2000);
        while (Buffer.size() < count && !deadline.hasExpired()) {
            // The events are processed before the read, so the device gets the chance to handle
            // what was written and send its answer.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char chunk[512];
            const ssize_t n = ::read(Fd, chunk, sizeof chunk);
            if (n > 0)
                Buffer.append(chunk, n);
            else
                QThread::msleep(1);
        }
        const QByteArray taken = Buffer.left(count);
        Buffer.remove(0, taken.size());
        return taken;
    }

    // Runs the event loop for a while and returns whatever arrived.
    QByteArray drain(int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char chunk[512];
            const ssize_t n = ::read(Fd, chunk, sizeof chunk);
            if (n > 0)
                Buffer.append(chunk, n);
            else
                QThread::msleep(1);
        }
        // Returns leftovers from earlier read calls as well as the new bytes.
        const QByteArray taken = Buffer;
        Buffer.clear();
        return taken;
    }

    // One reply frame: 12, item, length (LE), value, check byte.
    QByteArray readReply() {
        const QByteArray head = read(4);
        // A truncated header is returned as it is, so the test's comparison fails instead of
        // reading a length from missing bytes.
        if (head.size() < 4)
            return head;
        // The length is little-endian: "02 00" gives 2. The extra byte read after the value is the
        // check byte.
        const int length = quint8(head[2]) | (quint8(head[3]) << 8);
        // The check bytes in these tests equal the low byte of the sum of all earlier bytes:
        // 0x12+0x02+0x02+0x00+0x3C+0x00 = 0x52.
        return head + read(length + 1);
    }

private:
    int Fd = -1;
    QByteArray Buffer;
};

class SimSerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With both intervals at zero, no poll frames or text lines are sent on their own, so
        // every byte read is a reply to a request.
        Device.SetPollInterval(0);
        Device.SetTextInterval(0);
        QString error;
        ASSERT_TRUE(Device.Open(&error)) << error.toStdString();
        // The port side is opened only after Open, because PortPath comes from the opened device.
        Port = std::make_unique<PortSide>(Device.PortPath());
        ASSERT_TRUE(Port->ok());
    }

    QByteArray ReadItem(quint8 item) {
        QByteArray request = Hex("11 00 00 00");
        request[1] = char(item);
        Port->write(request);
        return Port->readReply();
    }

    SimSerialDevice Device;
    // Held by pointer so it can be built in SetUp once the pty exists. Declared after Device, so
    // it is destroyed first and closes the slave before the device goes away.
    std::unique_ptr<PortSide> Port;
};

} // namespace

TEST(SimSerialFrames, ReplyFramesOfItemsTwoAndThree) {
    // Poll time 60 (3C 00) and a transmit power of 10 dBm sent as 10 + 10 = 0x14.
    EXPECT_EQ(SimSerialDevice::EncodeReplyFrame(2, Hex("3C00")), Hex("12 02 0200 3C00 52"));
    // 0x12+0x03+0x01+0x14 = 0x2A.
    EXPECT_EQ(SimSerialDevice::EncodeReplyFrame(3, Hex("14")), Hex("12 03 0100 14 2A"));
    EXPECT_EQ(SimSerialDevice::EncodeReplyFrame(1, Hex("0102030405060708")),
              Hex("12 01 0800 0102030405060708 3F"));
}

TEST(SimSerialFrames, MacTextIsTheIdentityBytesLastToFirst) {
    SimSerialDevice device;
    device.SetMac(Hex("0102030405060708"));
    EXPECT_EQ(device.MacText(), QStringLiteral("08 07 06 05 04 03 02 01"));
}

TEST_F(SimSerialDeviceTest, AnswersIdentityAndEveryItemOfTheMiniReadSequence) {
    Port->write(Hex("11 01 00 00"));
    const QByteArray identity = Port->readReply();
    // 13 bytes: the 4-byte header, the 8 identity bytes and the check byte.
    EXPECT_EQ(identity, SimSerialDevice::EncodeReplyFrame(1, Device.Mac()));
    ASSERT_EQ(identity.size(), 13);

    const QByteArray firmware = ReadItem(9);
    ASSERT_GE(firmware.size(), 7);
    EXPECT_EQ(quint8(firmware[4 + 1]), 5) << "the hardware type the tool takes the device kind from";

    // The order in which the tool reads a unit of hardware type 5 after the identity and firmware
    // items.
    const quint8 sequence[] = {7,  2, 3, 80, 81, 82, 83, 84, 85, 86, 89, 90, 91,
                               92, 4, 8, 12, 13, 14, 18, 19, 15, 16, 20, 87, 88};
    for (const quint8 item : sequence) {
        const QByteArray reply = ReadItem(item);
        // Five bytes guard the reply[1] index; a sixth byte means at least one value byte before
        // the check.
        ASSERT_GE(reply.size(), 5) << int(item);
        EXPECT_EQ(quint8(reply[0]), 0x12);
        EXPECT_EQ(quint8(reply[1]), item);
        EXPECT_GE(reply.size(), 6) << "every item carries a value";
    }
    // The default values are still there after the whole sequence, so reads do not change items.
    EXPECT_EQ(ReadItem(2), Hex("12 02 0200 3C00 52"));
    EXPECT_EQ(ReadItem(3), Hex("12 03 0100 14 2A"));
    // An item the device does not have gets an empty reply, so the tool's read goes on at once.
    Port->write(Hex("11 42 00 00"));
    EXPECT_EQ(Port->readReply(), SimSerialDevice::EncodeReplyFrame(0x42, QByteArray()));
}

TEST_F(SimSerialDeviceTest, WritesAndCommandsAreApplied) {
    // The value is little-endian: "78 00" sets the poll time to 120.
    Port->write(Hex("10 02 0200 7800"));
    EXPECT_EQ(ReadItem(2), SimSerialDevice::EncodeReplyFrame(2, Hex("7800")));
    Port->write(Hex("10 03 0200 1400")); // wrong length for the item: ignored
    Port->write(Hex("10 04 0100 10"));   // the signal strength is not writable
    EXPECT_EQ(ReadItem(3), Hex("12 03 0100 14 2A"));
    // Item 4 still holds the device's own value, so the write of "10" did nothing.
    EXPECT_EQ(ReadItem(4), SimSerialDevice::EncodeReplyFrame(4, *Device.ItemValue(4)));

    Port->write(Hex("13 5D 0100 01")); // output 1 on
    // Switching output 1 on changes the value of item 15 from 01 to 05.
    EXPECT_EQ(ReadItem(15), SimSerialDevice::EncodeReplyFrame(15, Hex("05")));
    Port->write(Hex("13 5D 0100 00"));
    EXPECT_EQ(ReadItem(15), SimSerialDevice::EncodeReplyFrame(15, Hex("01")));

    Port->write(Hex("14 00 00 00"));
    EXPECT_FALSE(Port->drain(100).isEmpty()) << "a reboot prints its banner";
    EXPECT_EQ(Device.Reboots(), 1);

    Port->write(Hex("15 01 00 00")); // factory settings
    Port->drain(50);
    // Item 2 is back to 60 after being written to 120 above, so the factory reset restored the
    // defaults.
    EXPECT_EQ(ReadItem(2), Hex("12 02 0200 3C00 52"));

    Port->write(Hex("15 00 00 00")); // leave the network
    Port->drain(50);
    Port->write(Hex("13 01 00 00")); // the tool's status poll while the radio status is 10 or more
    const QByteArray status = Port->readReply();
    // Six bytes means exactly one value byte.
    ASSERT_EQ(status.size(), 6);
    EXPECT_EQ(quint8(status[1]), 14);
    EXPECT_GE(quint8(status[4]), 10);

    Port->write(QByteArray(">ver\r"));
    const QByteArray text = Port->drain(100);
    EXPECT_TRUE(text.startsWith(' '));
    EXPECT_TRUE(text.endsWith('\n'));
    // The recorded command has neither the '>' prefix nor the '\r' terminator.
    EXPECT_EQ(Device.TextCommands(), QList<QByteArray>{"ver"});
}

TEST_F(SimSerialDeviceTest, PollAndTextLineArriveOnTheirOwn) {
    Device.SetPollInterval(30);
    const QByteArray poll = Port->read(5);
    ASSERT_EQ(poll.size(), 5);
    EXPECT_EQ(quint8(poll[0]), 0xEE);
    // Polling is stopped, and the drain throws away any poll frames still on the way, so the text
    // line below starts clean.
    Device.SetPollInterval(0);
    Port->drain(60);

    Device.SetTextInterval(30);
    QByteArray line;
    // The line is read one byte at a time so it stops at the first newline; each read may wait up
    // to two seconds.
    for (int i = 0; i < 200 && !line.endsWith('\n'); ++i)
        line += Port->read(1);
    Device.SetTextInterval(0);
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(line.at(0), ' ');
    EXPECT_TRUE(line.endsWith('\n'));
    // With the leading space and the final newline removed, no newline remains, so exactly one
    // line was read.
    EXPECT_FALSE(line.mid(1).chopped(1).contains('\n'));
}

TEST_F(SimSerialDeviceTest, GarbageAndCutFramesNeverStopTheDevice) {
    SimRecorder recorder;
    Device.SetRecorder(&recorder);
    const QList<QByteArray> inputs = {
        Hex("FF 00 7E 12 EE"),                  // bytes that start no frame
        Hex("11 02"),                           // a read cut in half
        Hex("10 02 4000 01"),                   // a write whose length lies
        Hex("13 5D FFFF"),                      // an action with an absurd length
        QByteArray(">") + QByteArray(300, 'x'), // a text command without its end
        Hex("10 02 0200"),                      // a write cut before its value
    };
    for (const QByteArray& input : inputs) {
        Port->write(input);
        // Waiting twice the frame timeout lets the device give up on the partial frame before the
        // next whole request is sent.
        Port->drain(SimSerialDevice::FRAME_TIMEOUT_MS * 2);
        // The next whole frame is still answered.
        EXPECT_EQ(ReadItem(1), SimSerialDevice::EncodeReplyFrame(1, Device.Mac()))
            << input.toHex(' ').constData();
    }
    // Neither the write with the lying length nor the write cut before its value changed item 2
    // from 60.
    EXPECT_EQ(ReadItem(2), Hex("12 02 0200 3C00 52")) << "no partial write was applied";
    const QList<SimRecord> received = recorder.received();
    ASSERT_FALSE(received.isEmpty());
    // The last received record is the whole read of item 2 that ReadItem sent just above.
    EXPECT_EQ(received.last().Bytes, Hex("11 02 00 00"));
    EXPECT_EQ(received.last().Carrier, QStringLiteral("serial"));
    EXPECT_EQ(recorder.sent().last().Bytes, Hex("12 02 0200 3C00 52"));
}

TEST(SimSerialDevice, JsonDescribesTheDevice) {
    SimSerialDevice device;
    QString error;
    ASSERT_TRUE(device.LoadJson(QJsonDocument::fromJson(R"({"Hardware":1,"Mac":"0102030405060708",
        "Items":{"2":"1E00"},"PollIntervalMs":1000,"TextIntervalMs":0})")
                                    .object(),
                                &error))
        << error.toStdString();
    EXPECT_EQ(device.HardwareType(), 1);
    EXPECT_EQ(device.MacText(), QStringLiteral("08 07 06 05 04 03 02 01"));
    EXPECT_EQ(device.ItemValue(2), Hex("1E00"));
    // Hardware type 1 is the detector kind. Its item set includes 17 but not the mini item 80.
    EXPECT_TRUE(device.ItemValue(17)) << "a detector reports its temperature";
    EXPECT_FALSE(device.ItemValue(80)) << "but has no mini settings";
    // Item 9's second byte carries the hardware type from the JSON.
    EXPECT_EQ(quint8(device.ItemValue(9)->at(1)), 1);

    SimSerialDevice copy;
    // Loading the saved JSON into a fresh device reproduces the same JSON.
    ASSERT_TRUE(copy.LoadJson(device.ToJson(), &error)) << error.toStdString();
    EXPECT_EQ(copy.ToJson(), device.ToJson());

    EXPECT_FALSE(device.LoadJson(QJsonDocument::fromJson(R"({"Mac":"0102"})").object(), &error));
    // 300 does not fit in the single item byte of a frame.
    EXPECT_FALSE(device.LoadJson(QJsonDocument::fromJson(R"({"Items":{"300":"00"}})").object(), &error));
    EXPECT_FALSE(device.LoadJson(QJsonDocument::fromJson(R"({"PollIntervalMs":-5})").object(), &error));
}

TEST_F(SimSerialDeviceTest, RandomBytesLeaveTheDeviceAnswering) {
    // The fixed seed makes every run send the same bytes.
    QRandomGenerator random(7);
    for (int burst = 0; burst < 20; ++burst) {
        QByteArray bytes(1 + random.bounded(200), '\0');
        for (char& byte : bytes) {
            // Mostly frame starts, so the parser meets many lying headers.
            static const char starts[] = {0x10, 0x11, 0x13, 0x14, 0x15, 0x3E, 0x12, char(0xEE)};
            // About one byte in three is a known frame start, so many bytes start headers whose
            // lengths and contents are random.
            byte = random.bounded(3) == 0 ? starts[random.bounded(int(std::size(starts)))]
                                          : char(random.bounded(256));
        }
        Port->write(bytes);
    }
    // Three frame timeouts give the device time to drop whatever partial frame the last burst
    // left.
    Port->drain(SimSerialDevice::FRAME_TIMEOUT_MS * 3);
    EXPECT_EQ(ReadItem(1), SimSerialDevice::EncodeReplyFrame(1, Device.Mac()));
}

TEST(SimSerialDevice, SerialPortOfTheToolTalksToIt) {
    SimSerialDevice device;
    device.SetPollInterval(0);
    device.SetTextInterval(0);
    QString error;
    ASSERT_TRUE(device.Open(&error)) << error.toStdString();
    QSerialPort port(device.PortPath());
    port.setBaudRate(115200);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.write(Hex("11 01 00 00"));
    QByteArray reply;
    QDeadlineTimer deadline(2000);
    // 13 bytes is the full identity reply: 4 header bytes, 8 identity bytes and the check byte.
    while (reply.size() < 13 && !deadline.hasExpired()) {
        // Both the device and the port read on notifiers of this one event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        reply += port.readAll();
        QThread::msleep(1);
    }
    EXPECT_EQ(reply, SimSerialDevice::EncodeReplyFrame(1, device.Mac()));
}
