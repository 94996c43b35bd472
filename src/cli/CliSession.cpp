/*
 * Runs one tool session: Open builds the `MainClass` services and transport, connects the
 * handler's and transport's signals and opens TCP, UDP or registers serial ports. Scanning,
 * opening a unit, reading groups, inputs and lists, and sending writes each block in `WaitUntil`,
 * a nested event loop that ends when its condition holds or the session fails. Packets from the
 * watched MAC, each request sent, acknowledgements and `WakeTimer` all call Wake. Wake re-checks
 * the condition and fails with the Expecting text when requests are outstanding and nothing
 * arrived for the timeout. The first Fail is kept and every later wait returns false at once.
 */
#include "cli/CliSession.h"

#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/KeyEntryReader.h"
#include "core/protocol/SerialDeviceDetector.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/serial/SerialDeviceProtocolClass.h"
#include "core/transport/AdapterList.h"
#include "core/unit/UnitInfoClass.h"

#include <QEventLoop>

namespace {

// The serial detection asks again on every tick of a 1-second timer, as in the main window.
constexpr int SERIAL_TICK_MS = 1000;

// Milliseconds as seconds with up to four significant digits: 2500 gives "2.5 s", 3000 gives "3
// s".
QString Seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

// A group as four uppercase hex digits with a prefix: 0x1a gives "0x001A".
QString GroupText(quint16 group) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(group, 4, 16, QLatin1Char('0')).toUpper();
}

// Units answer a discovery whatever the password, and ignore every other request that does not
// carry theirs, so an opened unit that goes silent most often means a wrong password.
const QString PASSWORD_HINT =
    QStringLiteral(" A unit ignores requests that do not carry its password (--password).");

} // namespace

// `WakeTimer` runs only inside `WaitUntil`. Both elapsed clocks are started here so their
// `elapsed()` is valid before the first packet or request.
CliSession::CliSession(const CliOptions& options, QObject* parent) : QObject(parent), Settings(options) {
    WakeTimer.setInterval(WAKE_MS);
    connect(&WakeTimer, &QTimer::timeout, this, &CliSession::Wake);
    // The main window runs the debug countdown down once a second; --debug-log keeps it for the run.
    DebugTicker.setInterval(1000);
    connect(&DebugTicker, &QTimer::timeout, this, [] { DebugLog::instance().tick(); });
    LastActivity.start();
    LastUnitPacket.start();
}

// Signals from the transport and the handler are cut before the services are destroyed, so none of
// this session's slots runs during the teardown.
CliSession::~CliSession() {
    if (Services && Services->HasTransport()) {
        Transport().disconnect(this);
        Handler().disconnect(this);
    }
    Services.reset();
}

UnitConfigHandlerClass& CliSession::Handler() {
    return Services->ConfigHandler();
}

CommunicationClass& CliSession::Transport() {
    return Services->Transport();
}

// ---- opening -----------------------------------------------------------------------------------

bool CliSession::Open() {
    if (Settings.DebugLog)
        DebugLog::instance().setCountdown(DebugLog::DEBUG_COUNTDOWN);
    else
        DebugTicker.start();

    // Open must come before any other request: Handler and Transport dereference Services, which
    // exists only from here on.
    Services = std::make_unique<MainClass>(MainClass::Options{Settings.WorkDir, Settings.Udp});
    Services->CreateTransport();
    CommunicationClass& transport = Transport();
    UnitConfigHandlerClass& handler = Handler();

    // The handler parses every packet first (it was connected first); this session then counts
    // the packet as an answer. Pages of a list are followed through the handler's list signals.
    connect(&transport, &CommunicationClass::configPacketReceived, this, &CliSession::OnConfigPacket);
    // Each packet the handler sends raises Outstanding in `OnRequestSent`; `OnConfigPacket` lowers
    // it again.
    connect(&handler, &UnitConfigHandlerClass::sendPacket, this, &CliSession::OnRequestSent);
    connect(&handler, &UnitConfigHandlerClass::unitListChanged, this, &CliSession::OnUnitListChanged);
    // Only acknowledgements from a unit that `Counts` accepts are added to Acks, which
    // `SendWrites` compares against its packet count.
    connect(&handler, &UnitConfigHandlerClass::writeAcknowledged, this, [this](UnitInfoClass* unit) {
        if (unit != nullptr && Counts(unit->Mac))
            ++Acks;
        Wake();
    });
    connect(&handler, &UnitConfigHandlerClass::listPage, this,
            [this](UnitInfoClass* unit, quint16 key, bool more) {
                // The list read is done only when the last page (`more` false) of the awaited key
                // arrives from the watched unit.
                if (unit != nullptr && Counts(unit->Mac) && key == ListKey && !more)
                    ListDone = true;
                Wake();
            });
    connect(&handler, &UnitConfigHandlerClass::listStopped, this,
            [this](UnitInfoClass*, quint16 key, const QString& reason) {
                // A broken page sequence of the awaited key fails the session; one of another key
                // is ignored here.
                if (key == ListKey)
                    Fail(CLI_EXIT_NO_ANSWER,
                         QStringLiteral("The unit %1 sent pages of key %2 that went wrong: %3.")
                             .arg(UnitName())
                             .arg(key)
                             .arg(reason));
            });
    // The serial detector belongs to the serial protocol object tied to this handler and
    // transport. Its identifications feed `SerialFound` through `OnSerialDevice`.
    Detector = &SerialDeviceProtocolClass::Of(handler, transport).Detector();
    connect(Detector, &SerialDeviceDetector::deviceIdentified, this, &CliSession::OnSerialDevice);

    // TCP wins over serial ports, and serial ports win over UDP. For serial nothing is opened yet:
    // the paths are only registered, and `ScanSerial` opens them one at a time.
    if (Settings.UseTcp)
        return OpenTcp();
    if (!Settings.SerialPorts.isEmpty()) {
        transport.SetExtraSerialPorts(Settings.SerialPorts);
        return true;
    }
    return OpenUdp();
}

bool CliSession::OpenTcp() {
    CommunicationClass& transport = Transport();
    const QString where = Settings.TcpHost + QLatin1Char(':') + QString::number(Settings.TcpPort);
    bool connected = false;
    // `connected` is a local captured by reference. Setting Outstanding to 0 stops the connection
    // attempt from counting against the timeout once it has succeeded.
    connect(&transport, &CommunicationClass::tcpConnected, this, [this, &connected] {
        connected = true;
        Outstanding = 0;
        Wake();
    });
    connect(&transport, &CommunicationClass::tcpError, this, [this, where](int, const QString& text) {
        // While `TcpDropsAllowed` is set, connection errors and closes are ignored instead of
        // failing the session.
        if (!TcpDropsAllowed)
            Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("Could not reach %1: %2.").arg(where, text));
    });
    connect(&transport, &CommunicationClass::tcpDisconnected, this, [this, where] {
        if (!TcpDropsAllowed)
            Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The connection to %1 was closed.").arg(where));
    });

    WriteLog(QStringLiteral("Remote Connect: ") + Settings.TcpHost);
    WriteLog(QStringLiteral("TCP Connect: ") + Settings.TcpHost);
    Expecting = QStringLiteral("Could not connect to %1 within %2.").arg(where, Seconds(Settings.TimeoutMs));
    // With one outstanding item, Wake fails the wait after `TimeoutMs` without activity, giving
    // the Expecting text.
    Outstanding = 1; // the connection attempt
    LastActivity.restart();
    transport.Connect(Settings.TcpHost, Settings.TcpPort);
    const bool ok = WaitUntil([&connected] { return connected; });
    // Later signals must not touch the local flag.
    disconnect(&transport, &CommunicationClass::tcpConnected, this, nullptr);
    return ok;
}

bool CliSession::OpenUdp() {
    CommunicationClass& transport = Transport();
    QString bindError;
    // The bind error text is caught only while binding; the connection is cut again on every path
    // out of this method.
    const QMetaObject::Connection failed = connect(&transport, &CommunicationClass::udpBindFailed, this,
                                                   [&bindError](const QString& text) { bindError = text; });
    QStringList adapters = Settings.Adapters;
    // `--adapter all` adds every IPv4 adapter found to any adapters listed by hand; an empty
    // result fails before anything is bound.
    if (Settings.AllAdapters) {
        for (const AdapterObject& found : ExtractComputerMac(ReadSystemAdapters()))
            adapters.append(found.IP);
        if (adapters.isEmpty()) {
            disconnect(failed);
            Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("No IPv4 adapter found to scan on."));
            return false;
        }
    }
    std::optional<CommunicationClass::AdapterChoice> adapter;
    if (!Settings.Adapter.isEmpty())
        adapter = CommunicationClass::AdapterChoice{QStringLiteral("command line"), Settings.Adapter, 0};
    // A list of adapters binds each one through `BindAll`. Otherwise Bind gets the single
    // `--adapter` choice, or nullopt when none was given. A negative result means failure.
    const int bound = adapters.isEmpty() ? transport.Bind(adapter) : transport.BindAll(adapters);
    disconnect(failed);
    if (bound < 0) {
        Fail(CLI_EXIT_NO_ANSWER,
             bindError.isEmpty() ? QStringLiteral("Unable to bind the UDP port.") : bindError);
        return false;
    }
    return true;
}

// ---- failure -----------------------------------------------------------------------------------

void CliSession::Fail(int exitCode, const QString& text) {
    // A zero Failure means no failure (`CLI_EXIT_OK` is 0), so only the first failure's code and
    // text are kept. Quitting the loop ends the current wait.
    if (Failure)
        return;
    Failure = exitCode;
    FailureText = text;
    if (Loop != nullptr)
        Loop->quit();
}

void CliSession::Interrupt() {
    Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("Interrupted."));
}

// ---- discovery ---------------------------------------------------------------------------------

bool CliSession::Scan() {
    if (OverSerial())
        return ScanSerial();
    Answered.clear();
    WatchedMac.clear();

    // Over TCP only the connected unit can answer, so the wait ends at its first answer. The
    // handler's request keeps Outstanding above zero, so silence for the timeout fails.
    if (OverTcp()) {
        Expecting = QStringLiteral("The unit at %1:%2 did not answer the discovery within %3.")
                        .arg(Settings.TcpHost)
                        .arg(Settings.TcpPort)
                        .arg(Seconds(Settings.TimeoutMs));
        Handler().ScanForUnits(Settings.Password, UnitInfoClass::SOCKET_TCP);
        return WaitUntil([this] { return !Answered.isEmpty(); });
    }

    // Any number of units may answer a broadcast, so the whole timeout is theirs.
    Handler().ScanForUnits(Settings.Password, UnitInfoClass::SOCKET_UDP);
    // Outstanding 0 turns off the silence timeout, so the broadcast wait lasts the full
    // `TimeoutMs`. With 3000 ms it waits three seconds however many units answer. The elapsed test
    // is checked on each Wake, so the end lands on a wake tick.
    Outstanding = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    const int timeout = Settings.TimeoutMs;
    if (!WaitUntil([&elapsed, timeout] { return elapsed.elapsed() >= timeout; }))
        return false;
    // A wait that ran its full time without error still fails when not one unit answered.
    if (Answered.isEmpty()) {
        Fail(CLI_EXIT_NO_ANSWER,
             QStringLiteral("No unit answered the discovery within %1.").arg(Seconds(timeout)));
        return false;
    }
    return true;
}

bool CliSession::ScanSerial() {
    CommunicationClass& transport = Transport();
    QString openError;
    const QMetaObject::Connection errors = connect(&transport, &CommunicationClass::serialError, this,
                                                   [&openError](const QString& text) { openError = text; });
    // The local ticker calls the detector's Tick once a second for as long as one port is being
    // probed.
    QTimer ticker;
    ticker.setInterval(SERIAL_TICK_MS);
    connect(&ticker, &QTimer::timeout, Detector, &SerialDeviceDetector::Tick);
    bool detectionOver = false;
    const QMetaObject::Connection nobody =
        connect(Detector, &SerialDeviceDetector::noDeviceDetected, this, [this, &detectionOver] {
            detectionOver = true;
            Wake();
        });

    bool ok = true;
    // Ports are probed in the given order. Each is opened, probed and closed before the next, and
    // the first failure stops the loop.
    for (const QString& path : Settings.SerialPorts) {
        openError.clear();
        if (!transport.OpenSerialPath(path)) {
            Fail(CLI_EXIT_NO_ANSWER,
                 openError.isEmpty() ? QStringLiteral("Unable to open ") + path : openError);
            ok = false;
            break;
        }
        SerialPath = transport.SerialPortPath();
        // Only a device found after this count ends the wait, so devices from earlier ports do
        // not.
        const qsizetype before = SerialFound.size();
        Expecting =
            QStringLiteral("No device answered on %1 within %2.").arg(path, Seconds(Settings.TimeoutMs));
        detectionOver = false;
        Outstanding = 1;
        LastActivity.restart();
        Detector->Start();
        ticker.start();
        ok = WaitUntil(
            [this, before, &detectionOver] { return SerialFound.size() > before || detectionOver; });
        ticker.stop();
        Detector->Stop();
        transport.CloseSerial();
        // The wait ended through `noDeviceDetected` without a new device, which counts as a
        // failure for this port.
        if (ok && SerialFound.size() == before) {
            Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("No device detected on %1.").arg(path));
            ok = false;
        }
        if (!ok)
            break;
    }
    disconnect(errors);
    disconnect(nobody);
    return ok;
}

void CliSession::OnSerialDevice(UnitInfoClass* unit) {
    if (unit == nullptr)
        return;
    // The same MAC on the same path is recorded once; the same MAC on another port is recorded
    // again.
    for (const SerialDevice& device : SerialFound)
        if (device.Mac == unit->Mac && device.Path == SerialPath)
            return;
    SerialFound.append({unit->Mac, SerialPath});
    // An identification answers the pending probe, so Outstanding is cleared and the silence clock
    // restarts.
    Outstanding = 0;
    LastActivity.restart();
    Wake();
}

UnitInfoClass* CliSession::OpenUnit(const QString& mac) {
    if (OverSerial()) {
        Fail(CLI_EXIT_USAGE,
             QStringLiteral("With --serial-port only scan, read, set, command, debugtext and live work."));
        return nullptr;
    }
    Answered.clear();
    // Over TCP WatchedMac stays empty so the single unit is accepted whatever its MAC. Over UDP
    // only packets and answers from the requested MAC count.
    WatchedMac = OverTcp() ? QString() : mac;
    if (OverTcp()) {
        Expecting = QStringLiteral("The unit at %1:%2 did not answer the discovery within %3.")
                        .arg(Settings.TcpHost)
                        .arg(Settings.TcpPort)
                        .arg(Seconds(Settings.TimeoutMs));
        Handler().ScanForUnits(Settings.Password, UnitInfoClass::SOCKET_TCP);
        if (!WaitUntil([this] { return !Answered.isEmpty(); }))
            return nullptr;
    } else {
        Expecting = QStringLiteral("No unit with the MAC %1 answered the discovery within %2.")
                        .arg(mac, Seconds(Settings.TimeoutMs));
        Handler().ScanForUnits(Settings.Password, UnitInfoClass::SOCKET_UDP);
        if (!WaitUntil([this, mac] { return Answered.contains(mac); }))
            return nullptr;
    }

    // Answered is not empty here because the wait succeeded. Without a MAC, any answering unit is
    // taken; over UDP `found` equals `mac`, which the wait already saw answer.
    const QString found = mac.isEmpty() ? *Answered.cbegin() : mac;
    if (!Answered.contains(found)) {
        Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The unit at %1:%2 is %3, not %4.")
                                     .arg(Settings.TcpHost)
                                     .arg(Settings.TcpPort)
                                     .arg(*Answered.cbegin(), mac));
        return nullptr;
    }
    UnitInfoClass* unit = Handler().FindUnit(found);
    if (unit == nullptr) {
        Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The unit %1 went away.").arg(found));
        return nullptr;
    }
    Handler().SetCurrentUnit(unit, Settings.Password);
    OpenedUnit = unit;
    // From here on only this unit's packets count, over TCP too, so later waits ignore other
    // senders.
    WatchedMac = unit->Mac;
    return unit;
}

// ---- requests ----------------------------------------------------------------------------------

QString CliSession::UnitName() const {
    return OpenedUnit != nullptr ? OpenedUnit->Mac : WatchedMac;
}

bool CliSession::ReadGroup(quint16 group) {
    Expecting = QStringLiteral("The unit %1 did not answer the read of group %2 within %3.")
                    .arg(UnitName(), GroupText(group), Seconds(Settings.TimeoutMs)) +
                PASSWORD_HINT;
    // The wait needs at least one new packet from the unit and no requests outstanding. It also
    // needs `SETTLE_MS` of quiet since the last packet, so answers in several packets and
    // follow-up requests from the handler are waited for.
    const quint64 before = UnitPackets;
    if (!Handler().RequestKeyGroup(group)) {
        Fail(CLI_EXIT_NO_ANSWER,
             QStringLiteral("The read of group 0x%1 could not be sent.").arg(group, 4, 16));
        return false;
    }
    return WaitUntil([this, before] {
        return UnitPackets > before && Outstanding == 0 && LastUnitPacket.elapsed() >= SETTLE_MS;
    });
}

bool CliSession::ReadInput(const QString& address) {
    Expecting = QStringLiteral("The unit %1 did not answer the read of input %2 within %3.")
                    .arg(UnitName(), address, Seconds(Settings.TimeoutMs)) +
                PASSWORD_HINT;
    const quint64 before = UnitPackets;
    if (!Handler().RequestInput(address)) {
        Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The read of input %1 could not be sent.").arg(address));
        return false;
    }
    return WaitUntil([this, before] {
        return UnitPackets > before && Outstanding == 0 && LastUnitPacket.elapsed() >= SETTLE_MS;
    });
}

// `send` returns how many packets it sent, or a negative number on error. The wait ends when as
// many new acknowledgements have arrived, e.g. 3 packets with Acks at 5 end at 8.
bool CliSession::SendWrites(const std::function<int()>& send) {
    Expecting = QStringLiteral("The unit %1 did not acknowledge the write within %2.")
                    .arg(UnitName(), Seconds(Settings.TimeoutMs)) +
                PASSWORD_HINT;
    const int before = Acks;
    const int packets = send();
    if (packets < 0 || Failed())
        return false;
    return WaitUntil([this, before, packets] { return Acks - before >= packets; });
}

bool CliSession::ReadList(quint16 key, const std::function<bool()>& send) {
    Expecting = QStringLiteral("The unit %1 did not answer the list read (key %2) within %3.")
                    .arg(UnitName())
                    .arg(key)
                    .arg(Seconds(Settings.TimeoutMs)) +
                PASSWORD_HINT;
    // `ListKey` tells the list signals which key is awaited. It is reset to 0 on every path, so
    // late pages cannot complete or fail a later read.
    ListKey = key;
    ListDone = false;
    if (!send()) {
        ListKey = 0;
        Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The list read (key %1) could not be sent.").arg(key));
        return false;
    }
    const bool ok = WaitUntil([this] { return ListDone; });
    ListKey = 0;
    return ok;
}

// Returns -1 when the last counted packet is not a valid response or has no entry with that key.
int CliSession::LastEntryLength(quint16 key) const {
    return FindEntryLength(LastPacket, key).value_or(-1);
}

// Only a packet whose checksum passes, whose payload decrypts and whose type is `CONFIG_RESPONSE`
// is searched. The first entry with the key gives its value length.
std::optional<int> CliSession::FindEntryLength(const QByteArray& packet, quint16 key) {
    if (ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size()) != 1 ||
        ConfigEnvelopeClass::DecryptConfigPayload(packet) != 1 ||
        ConfigEnvelopeClass::PacketType(packet) != CONFIG_RESPONSE)
        return std::nullopt;
    KeyEntryReader entries = KeyEntryReader::OfPacket(packet);
    KeyEntryView entry;
    while (entries.Next(entry))
        if (entry.Id == key)
            return static_cast<int>(entry.Value.size());
    return std::nullopt;
}

// ---- waiting -----------------------------------------------------------------------------------

bool CliSession::WaitUntil(const std::function<bool()>& done) {
    // A session that already failed never waits again, and a condition that already holds returns
    // at once.
    if (Failed())
        return false;
    if (done())
        return true;
    QEventLoop loop;
    Loop = &loop;
    // Loop and Condition let Wake and Fail end this wait. Clearing them afterwards keeps late
    // signals from touching a finished loop. `ExpectingDetail` is cleared too, so a detail serves
    // one wait only.
    Condition = done;
    WakeTimer.start();
    loop.exec();
    WakeTimer.stop();
    Condition = nullptr;
    ExpectingDetail = nullptr;
    Loop = nullptr;
    // The condition is tested again, because a failure quits the loop just as success does.
    return !Failed() && done();
}

void CliSession::Wake() {
    if (Loop == nullptr)
        return;
    // The silence timeout applies only while requests are outstanding; a wait with none runs until
    // its condition holds or another failure ends it.
    if (Failed() || (Condition && Condition())) {
        Loop->quit();
        return;
    }
    if (Outstanding > 0 && LastActivity.elapsed() > Settings.TimeoutMs)
        Fail(CLI_EXIT_NO_ANSWER,
             ExpectingDetail ? Expecting + QLatin1Char(' ') + ExpectingDetail() : Expecting);
}

bool CliSession::Counts(const QString& mac) const {
    // An empty WatchedMac accepts every unit.
    return WatchedMac.isEmpty() || mac == WatchedMac;
}

void CliSession::OnRequestSent() {
    ++RequestsSent;
    ++Outstanding;
    LastActivity.restart();
}

void CliSession::OnUnitListChanged(UnitInfoClass* unit) {
    if (unit != nullptr)
        Answered.insert(unit->Mac);
}

void CliSession::OnConfigPacket(const QByteArray& packet, const QString&, int) {
    // A packet from another unit still wakes the loop so timers and conditions are re-checked, but
    // it is not counted.
    if (!Counts(ConfigEnvelopeClass::PacketMacText(packet))) {
        Wake();
        return;
    }
    ++UnitPackets;
    LastUnitPacket.restart();
    LastActivity.restart();
    // Outstanding never goes below zero, even when a unit sends more packets than were requested.
    if (Outstanding > 0)
        --Outstanding;
    // The last counted packet is kept for `LastEntryLength`.
    LastPacket = packet;
    Wake();
}
