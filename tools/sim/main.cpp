/*
 * Builds a simulated site, from a JSON file or from the built-in demo, then applies the
 * command-line edits to it: stress radio networks, the reply size limit, and misbehaviour for
 * units and serial devices. With --save-site the edited site is written out and the program exits.
 * Otherwise the network options are parsed and the site is started either on UDP/TCP or on its
 * serial devices only. The site is printed, the event loop runs until termination, and the site is
 * stopped. Bad options give status 2, and failures to write, record or start give status 1.
 */
#include "core/app/DebugLog.h"
// unitscope-sim: runs a site of simulated units and serial devices for the tool to talk to.

#include "core/app/UnixSignalWatcher.h"
#include "sim/SimSerialDevice.h"
#include "sim/SimSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

// Function-local statics give one stream per channel, made on first use, so the helpers and the
// capture-free verbose callback write to the same streams.
QTextStream& Out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& Err() {
    static QTextStream stream(stderr);
    return stream;
}

// Leaves port untouched when the option is absent, so the SimNetworkOptions default stays. "0" is
// accepted (a free port, per the help), while "70000" or "x" prints an error and returns false.
bool ParsePort(const QCommandLineParser& parser, const QString& name, quint16& port) {
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535) {
        Err() << "unitscope-sim: --" << name << " needs a port number from 0 to 65535" << Qt::endl;
        return false;
    }
    port = static_cast<quint16>(value);
    return true;
}

// Only a literal IPv4 address passes: a hostname or "::1" has another protocol and is rejected. An
// absent option keeps the default address.
bool ParseAddress(const QCommandLineParser& parser, const QString& name, QHostAddress& address) {
    if (!parser.isSet(name))
        return true;
    const QHostAddress parsed(parser.value(name));
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        Err() << "unitscope-sim: --" << name << " needs an IPv4 address" << Qt::endl;
        return false;
    }
    address = parsed;
    return true;
}

// Units and serial devices are printed numbered from 1 while indexed from 0; an empty unit
// password is shown as "none".
void PrintSite(const SimSite& site) {
    for (int i = 0; i < site.UnitCount(); ++i) {
        const SimUnit& unit = site.Unit(i);
        const QString password = unit.Password().isEmpty() ? QStringLiteral("none") : unit.Password();
        Out() << "unit " << i + 1 << ": " << unit.MacText() << "  product " << unit.ProductCode() << " ("
              << unit.ProductText() << ")  IP " << site.UnitAddress(i).toString() << "  UDP "
              << site.UnitUdpPort() << "  TCP " << site.UnitTcpPort(i) << "  password " << password << '\n';
    }
    for (int i = 0; i < site.SerialDeviceCount(); ++i) {
        const SimSerialDevice* device = site.SerialDevice(i);
        Out() << "serial device " << i + 1 << ": " << device->MacText() << "  hardware "
              << device->HardwareType() << "  port " << device->PortPath() << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("unitscope-sim"));
    // The core's envelope code writes the tool's debug log; a simulator must not leave one behind.
    DebugLog::instance().setCountdown(0);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Simulated network units and serial devices for Unitscope.\n"
            "Without --site it runs the demo site: a product-1 unit, a product-3 unit with a wireless\n"
            "network, a product-4 unit with the password 1234, a serial device of hardware 5, and a radio\n"
            "tester (hardware 3) on a second serial port.\n"
            "Unit k (from 0) listens on 127.0.0.(k+2) unless --bind or --first-ip says otherwise.\n"
            "Ports below 1024 need privilege (setcap cap_net_bind_service=+ep, or run in a network\n"
            "namespace); use --unit-port, --workstation-port and --tcp-port for unprivileged runs.\n\n"
            "--misbehave takes a comma-separated list of key=value (applies to every unit):\n") +
        SimMisbehaviourSettings::OptionHelp() +
        QStringLiteral("\n--serial-misbehave, the same for every serial device:\n") +
        SimSerialMisbehaviour::OptionHelp());
    parser.addHelpOption();
    // Options with a third string take a value and the others are plain switches; "bind" and
    // "first-ip" both fill the same address field further down.
    const QList<QCommandLineOption> options = {
        {QStringLiteral("site"), QStringLiteral("Run the site described by this JSON file."),
         QStringLiteral("file")},
        {QStringLiteral("save-site"),
         QStringLiteral("Write the site (the demo site without --site) as JSON and exit."),
         QStringLiteral("file")},
        {QStringLiteral("stress-radio"),
         QStringLiteral("Give every unit with a wireless network the stress network: 700 devices, a "
                        "30-deep repeater chain, broken parent links, hostile names, zone 255.")},
        {QStringLiteral("record"),
         QStringLiteral("Append every request and reply to this file, one JSON object a line."),
         QStringLiteral("file")},
        {QStringLiteral("bind"),
         QStringLiteral(
             "Put every unit on this one address (e.g. a network namespace's address); unit k then "
             "listens for TCP on the TCP port + k."),
         QStringLiteral("ip")},
        {QStringLiteral("first-ip"),
         QStringLiteral("Address of the first unit; the next units count up from it "
                        "(default 127.0.0.2)."),
         QStringLiteral("ip")},
        {QStringLiteral("listen"),
         QStringLiteral("Address on which the units hear broadcasts (default 0.0.0.0)."),
         QStringLiteral("ip")},
        {QStringLiteral("unit-port"), QStringLiteral("UDP port of the units (default 68; 0: a free port)."),
         QStringLiteral("port")},
        {QStringLiteral("workstation-port"),
         QStringLiteral("UDP port replies are sent to (default 67; 0: the port the request came from)."),
         QStringLiteral("port")},
        {QStringLiteral("broadcast-replies"),
         QStringLiteral("Answer UDP requests by broadcast instead of unicast.")},
        {QStringLiteral("broadcast-address"),
         QStringLiteral("Where broadcast replies go (default 255.255.255.255; 127.255.255.255 on loopback)."),
         QStringLiteral("ip")},
        {QStringLiteral("tcp-port"), QStringLiteral("TCP port of each unit (default 9095; 0: a free port)."),
         QStringLiteral("port")},
        {QStringLiteral("no-udp"), QStringLiteral("Do not open the UDP sockets.")},
        {QStringLiteral("no-tcp"), QStringLiteral("Do not open the TCP servers.")},
        {QStringLiteral("no-serial"), QStringLiteral("Do not open the serial devices' pseudo-terminals.")},
        {QStringLiteral("max-reply-bytes"),
         QStringLiteral("Largest reply packet; longer answers are split (default 1400)."),
         QStringLiteral("bytes")},
        {QStringLiteral("misbehave"), QStringLiteral("Misbehave on purpose (see above)."),
         QStringLiteral("list")},
        {QStringLiteral("serial-misbehave"),
         QStringLiteral("Serial devices misbehave on purpose (see above)."), QStringLiteral("list")},
        {QStringLiteral("verbose"), QStringLiteral("Print every request and reply in hexadecimal.")},
    };
    parser.addOptions(options);
    parser.process(app);

    SimSite site;
    QString error;
    if (parser.isSet(QStringLiteral("site"))) {
        if (!site.LoadFile(parser.value(QStringLiteral("site")), &error)) {
            Err() << "unitscope-sim: " << error << Qt::endl;
            return 2;
        }
    } else {
        site.LoadDemo();
    }
    // Only units that already have a radio network get the stress network; units without one are
    // left as they are.
    if (parser.isSet(QStringLiteral("stress-radio"))) {
        for (int i = 0; i < site.UnitCount(); ++i)
            if (site.Unit(i).Radio)
                site.Unit(i).Radio = SimRadioNetwork::Stress();
    }
    if (parser.isSet(QStringLiteral("max-reply-bytes"))) {
        bool ok = false;
        const int bytes = parser.value(QStringLiteral("max-reply-bytes")).toInt(&ok);
        // The lower bound comes from SimUnit, and 65535 caps it. Any value outside that range, or
        // any text that is not a number, exits with status 2 before the site is changed.
        if (!ok || bytes < SimUnit::MIN_MAX_REPLY_BYTES || bytes > 65535) {
            Err() << "unitscope-sim: --max-reply-bytes needs a number from " << SimUnit::MIN_MAX_REPLY_BYTES
                  << " to 65535" << Qt::endl;
            return 2;
        }
        site.SetMaxReplyBytesForAll(bytes);
    }
    // A fresh settings object starts from its defaults, so only the listed keys differ. One
    // failing entry rejects the whole option.
    if (parser.isSet(QStringLiteral("misbehave"))) {
        SimMisbehaviourSettings settings;
        if (!settings.ApplyOptionText(parser.value(QStringLiteral("misbehave")), &error)) {
            Err() << "unitscope-sim: " << error << Qt::endl;
            return 2;
        }
        site.SetMisbehaviourForAll(settings);
    }
    if (parser.isSet(QStringLiteral("serial-misbehave"))) {
        SimSerialMisbehaviour settings;
        if (!settings.ApplyOptionText(parser.value(QStringLiteral("serial-misbehave")), &error)) {
            Err() << "unitscope-sim: " << error << Qt::endl;
            return 2;
        }
        for (int i = 0; i < site.SerialDeviceCount(); ++i)
            site.SerialDevice(i)->SetMisbehaviour(settings);
    }
    // Saving happens after every site edit above, so the file includes the stress radio, reply
    // size and misbehaviour settings. The network and recording options are parsed only after
    // this, so they are never part of the saved file.
    if (parser.isSet(QStringLiteral("save-site"))) {
        if (!site.SaveFile(parser.value(QStringLiteral("save-site")), &error)) {
            Err() << "unitscope-sim: " << error << Qt::endl;
            return 1;
        }
        return 0;
    }

    SimNetworkOptions network;
    if (!ParseAddress(parser, QStringLiteral("first-ip"), network.FirstUnitAddress) ||
        !ParseAddress(parser, QStringLiteral("listen"), network.ListenAddress) ||
        !ParseAddress(parser, QStringLiteral("broadcast-address"), network.BroadcastAddress) ||
        !ParsePort(parser, QStringLiteral("unit-port"), network.UnitUdpPort) ||
        !ParsePort(parser, QStringLiteral("workstation-port"), network.WorkstationPort) ||
        !ParsePort(parser, QStringLiteral("tcp-port"), network.TcpPort))
        return 2;
    // --bind is parsed after --first-ip and writes the same field, so --bind wins when both are
    // given; SingleAddress then puts every unit on that one address.
    if (parser.isSet(QStringLiteral("bind"))) {
        if (!ParseAddress(parser, QStringLiteral("bind"), network.FirstUnitAddress))
            return 2;
        network.SingleAddress = true;
    }
    network.ReplyByBroadcast = parser.isSet(QStringLiteral("broadcast-replies"));
    network.EnableUdp = !parser.isSet(QStringLiteral("no-udp"));
    network.EnableTcp = !parser.isSet(QStringLiteral("no-tcp"));

    // A long run must not grow in memory: records go to the file only.
    site.Recorder().setKeepInMemory(false);
    // Recording is switched to file-only before the file is opened. A failure to open the file
    // exits with status 1 before anything is started.
    if (parser.isSet(QStringLiteral("record")) &&
        !site.Recorder().openFile(parser.value(QStringLiteral("record")), &error)) {
        Err() << "unitscope-sim: " << error << Qt::endl;
        return 1;
    }
    if (parser.isSet(QStringLiteral("verbose"))) {
        // Each record is printed as it happens, with the bytes in upper-case hex separated by
        // spaces, for example "0A FF".
        site.Recorder().OnRecord = [](const SimRecord& record) {
            Out() << (record.Dir == SimRecord::Received ? "RX " : "TX ") << record.Carrier << ' '
                  << record.Peer << ' ' << record.Remote << ": " << record.Bytes.toHex(' ').toUpper()
                  << Qt::endl;
        };
    }
    // The devices are removed before the start, so no pseudo-terminals are opened for them.
    if (parser.isSet(QStringLiteral("no-serial")))
        site.RemoveSerialDevices();

    // With both --no-udp and --no-tcp set, only the serial side is started, so the site can run
    // without any network socket.
    const bool started =
        (network.EnableUdp || network.EnableTcp) ? site.Start(network, &error) : site.StartSerialOnly(&error);
    if (!started) {
        Err() << "unitscope-sim: " << error << Qt::endl;
        return 1;
    }
    PrintSite(site);
    Out() << "Ready. Ctrl+C stops." << Qt::endl;

    UnixSignalWatcher watcher;
    // The lambda drops the signal's int argument so that quit can be called as a plain function.
    QObject::connect(&watcher, &UnixSignalWatcher::terminationRequested, &app,
                     [](int) { QCoreApplication::quit(); });
    const int result = QCoreApplication::exec();
    // Stop runs after the event loop has returned, so the units and devices are shut down before
    // "Stopped." is printed.
    site.Stop();
    Out() << "Stopped." << Qt::endl;
    return result;
}
