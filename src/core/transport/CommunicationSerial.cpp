// The serial carrier of CommunicationClass: port selection and opening, batching of received
// bytes, and hand-over of the frames found in each batch.
#include "core/app/DebugLog.h"
#include "core/transport/CommunicationClass.h"
#include "core/transport/SerialFrameParser.h"

#include <QSerialPortInfo>
#include <QTimer>

namespace {

// Formats a byte value as two zero-padded uppercase hex digits for the log; for example 10 gives
// "0A".
QString TwoHexDigits(int byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// The extra paths are added before duplicates are removed, so a path the system also lists appears
// only once. Sorting fixes the COMn numbering, so a newly listed port can shift the numbers of the
// ones after it.
QStringList CommunicationClass::SerialPortList() const {
    QStringList ports;
    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : available)
        ports.append(info.systemLocation());
    ports.append(ExtraSerialPorts);
    ports.removeDuplicates();
    ports.sort();
    return ports;
}

QString CommunicationClass::SerialOpenErrorText(const QString& path, QSerialPort::SerialPortError error,
                                                const QString& systemText) {
    switch (error) {
    case QSerialPort::PermissionError:
        return QStringLiteral("Permission denied opening serial port %1. Serial ports belong to the dialout "
                              "group: add your user to it (sudo usermod -aG dialout $USER), then log out and "
                              "in again.")
            .arg(path);
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("Serial port %1 does not exist.").arg(path);
    default:
        return QStringLiteral("Serial port %1 could not be opened: %2").arg(path, systemText);
    }
}

// n is 1-based: with ["/dev/ttyS0", "/dev/ttyUSB0"], COM2 opens "/dev/ttyUSB0". For n of 0 or past
// the end, an open port is left as it is.
bool CommunicationClass::OpenSerial(int n) {
    const QStringList ports = SerialPortList();
    if (n < 1 || n > ports.size()) {
        WriteLog(QStringLiteral("Open SerialData ERROR"));
        Q_EMIT serialError(QStringLiteral("There is no serial port COM%1.").arg(n));
        return false;
    }
    return OpenSerialPath(ports.at(n - 1));
}

bool CommunicationClass::OpenSerialPath(const QString& path) {
    // Asking again for the port that is already open keeps it, along with its pending batch and
    // carry.
    if (SerialPort->isOpen() && SerialPath == path)
        return true;
    // Closing first discards the old port's buffered bytes and clears SerialPath, so SerialPath
    // stays empty if the open below fails.
    CloseSerial();

    SerialPort->setPortName(path);
    SerialPort->setBaudRate(SERIAL_BAUD_RATE);
    SerialPort->setDataBits(QSerialPort::Data8);
    SerialPort->setParity(QSerialPort::NoParity);
    SerialPort->setStopBits(QSerialPort::OneStop);
    SerialPort->setFlowControl(QSerialPort::NoFlowControl);
    // The error code and text are read before clearError resets the port's error state.
    if (!SerialPort->open(QIODevice::ReadWrite)) {
        const QString text = SerialOpenErrorText(path, SerialPort->error(), SerialPort->errorString());
        SerialPort->clearError();
        WriteLog(QStringLiteral("Open SerialData ERROR"));
        WriteLog(text);
        Q_EMIT serialError(text);
        return false;
    }
    SerialPath = path;
    Q_EMIT serialOpened(path);
    return true;
}

// The timer stops before the buffer is reset, so no later tick hands a leftover batch to the
// parser.
void CommunicationClass::CloseSerial() {
    SerialBatchTimer->stop();
    SerialBatch = SerialBatchBuffer{}; // bytes of the old port must not be parsed as the new one's
    if (SerialPort->isOpen())
        SerialPort->close();
    SerialPath.clear();
}

bool CommunicationClass::IsSerialOpen() const {
    return SerialPort->isOpen();
}

QString CommunicationClass::SerialPortPath() const {
    return SerialPath;
}

// The send is logged even when the port is closed. Anything other than the full length accepted by
// write counts as a failure.
bool CommunicationClass::SendSerial(const QByteArray& bytes) {
    WriteLog(QStringLiteral("Send Serial. Len: ") + QString::number(bytes.size()) +
             QStringLiteral(". Data: ") + BytesToHexText(bytes));
    if (!SerialPort->isOpen() || SerialPort->write(bytes) != bytes.size()) {
        WriteLog(QStringLiteral("Send SerialData ERROR"));
        return false;
    }
    return true;
}

void CommunicationClass::OnSerialReadyRead() {
    const qint64 available = SerialPort->bytesAvailable();
    if (available <= 0)
        return;
    QByteArray bytes(available, Qt::Uninitialized);
    const qint64 got = SerialPort->read(bytes.data(), available);
    if (got < 0) {
        WriteLog(QStringLiteral("SerialData ERROR"));
        return;
    }
    bytes.truncate(got);
    // This check has to come before Append, because Append clears the carry's pending state.
    // Otherwise a stale tail would be joined to the new, unrelated bytes instead of being dropped.
    ExpireSerialCarry();
    // Append hands back each buffer that filled to capacity, which is parsed at once. A shorter
    // rest waits for the quiet countdown, driven by the timer started below.
    const QList<QByteArray> fullBatches = SerialBatch.Append(bytes);
    for (const QByteArray& batch : fullBatches)
        ParseSerialBatch(batch);
    if (SerialBatch.Waiting() && !SerialBatchTimer->isActive())
        SerialBatchTimer->start();
}

// The carry expires only once the line has stayed quiet while it was pending and STALE_MS has
// passed since SerialCarryClock was started in ParseSerialBatch.
void CommunicationClass::ExpireSerialCarry() {
    // The rest of a cut reply did not come in time: it never will.
    if (SerialBatch.Carrying() && SerialCarryClock.elapsed() >= SerialBatchBuffer::STALE_MS) {
        const qsizetype dropped = SerialBatch.ExpireCarry();
        WriteLog(QStringLiteral("Serial reply incomplete, dropped. Bytes: ") + QString::number(dropped));
    }
}

// Each tick counts the quiet time down. Tick returns the buffered bytes once the countdown reaches
// zero with no new bytes. The timer stops only when nothing is waiting or carried, and it is
// restarted by new bytes or by a parse that leaves a carry.
void CommunicationClass::OnSerialTick() {
    ExpireSerialCarry();
    if (const std::optional<QByteArray> batch = SerialBatch.Tick())
        ParseSerialBatch(*batch);
    if (!SerialBatch.Waiting() && !SerialBatch.Carrying())
        SerialBatchTimer->stop();
}

void CommunicationClass::OnSerialError(QSerialPort::SerialPortError error) {
    // Errors of opening are reported by OpenSerialPath; these come while the port is in use.
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError: {
        // The text is built before CloseSerial, because closing clears SerialPath. A ReadError
        // leaves the port open, and every other error code is ignored.
        const QString text = QStringLiteral("Serial port %1: %2").arg(SerialPath, SerialPort->errorString());
        WriteLog(QStringLiteral("SerialData ERROR"));
        SerialPort->clearError();
        // The device is gone (unplugged); keeping the port open would only repeat the error.
        if (error == QSerialPort::ResourceError)
            CloseSerial();
        Q_EMIT serialError(text);
        break;
    }
    case QSerialPort::WriteError: {
        const QString text = QStringLiteral("Serial port %1: %2").arg(SerialPath, SerialPort->errorString());
        WriteLog(QStringLiteral("Send SerialData ERROR"));
        SerialPort->clearError();
        Q_EMIT serialError(text);
        break;
    }
    default:
        break;
    }
}

void CommunicationClass::ParseSerialBatch(const QByteArray& batch) {
    WriteLog(QStringLiteral("In SerialData (") + QString::number(batch.size()) + QStringLiteral("): ") +
             BytesToHexText(batch));
    // Poll items are answered at once on the serial port. CutOff items are only logged in the
    // loop; the last item is acted on after it.
    const QList<SerialFrameItem> items = SerialFrameParser::Parse(batch);
    for (const SerialFrameItem& item : items) {
        switch (item.Type) {
        case SerialFrameItem::Kind::TextLine:
            WriteLog(QStringLiteral("Parse Serial Debug (Pos:") + QString::number(item.Position) +
                     QStringLiteral(". Length:") + QString::number(item.LookedAt) + QStringLiteral("): ") +
                     item.Text);
            Q_EMIT serialTextLine(item.Text);
            break;
        case SerialFrameItem::Kind::Poll:
            WriteLog(QStringLiteral("Parse Serial Poll: ") +
                     (item.PollByte >= 0 ? TwoHexDigits(item.PollByte) : QString()));
            SendSerial(SERIAL_POLL_ANSWER);
            break;
        case SerialFrameItem::Kind::Reply:
            WriteLog(QStringLiteral("Parse Serial ConfigReply: ") + TwoHexDigits(item.ItemType) +
                     QStringLiteral(". Offset: ") + QString::number(item.Position));
            Q_EMIT serialFrameReceived(item.Frame);
            break;
        case SerialFrameItem::Kind::CutOff:
            WriteLog(QStringLiteral("Parse Serial ConfigReply cut off. Offset: ") +
                     QString::number(item.Position) + QStringLiteral(". Bytes left: ") +
                     QString::number(batch.size() - item.Position));
            break;
        }
    }
    // A reply cut by a pause of the adapter goes in front of the next batch; the trailing byte of
    // a reply that ended the batch is skipped when it comes, never parsed as a frame.
    if (!items.isEmpty() && items.last().Type == SerialFrameItem::Kind::CutOff)
        SerialBatch.CarryOver(batch.mid(items.last().Position));
    else if (!items.isEmpty() && items.last().Type == SerialFrameItem::Kind::Reply &&
             items.last().TrailerMissing)
        SerialBatch.OweTrailer();
    // The clock restarts after every batch that leaves or keeps a carry, so STALE_MS counts from
    // the latest batch.
    if (SerialBatch.Carrying())
        SerialCarryClock.start();
    // The timer must run while a carry is held even if nothing is waiting; otherwise, with the
    // line silent, OnSerialTick would never expire the carry.
    if ((SerialBatch.Waiting() || SerialBatch.Carrying()) && !SerialBatchTimer->isActive())
        SerialBatchTimer->start();
}
