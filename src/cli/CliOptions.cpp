/*
 * Parses the command line into CliOptions. Global options are checked and converted here. Flags
 * that belong to single commands are accepted by the parser and then appended to the command's
 * arguments as text, for that command to check. Small helpers check port numbers, IPv4 text and
 * host:port forms. Any failure returns an Error result with a message, and -h/--help returns a
 * Help result before any other option is checked. NormalizeMacText is also used by commands, such
 * as set-mac, to check MAC text.
 */
#include "cli/CliOptions.h"

#include "core/cloud/core/CloudBrokerHosts.h"

#include <QCommandLineParser>
#include <QHostAddress>
#include <algorithm>
#include <cmath>

namespace {

// Upper limit for --timeout, in seconds.
constexpr double MAX_TIMEOUT_SECONDS = 3600.0;

// Decimal digits only. The minimum lets --udp-local-port accept 0, while the remote and TCP ports
// start at 1. On failure port is left unchanged.
bool ParsePort(const QString& text, quint16 minimum, quint16& port) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value < minimum || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}

// QHostAddress also accepts IPv6 text, so the protocol check is what limits this to IPv4.
bool IsIPv4(const QString& text) {
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// "host", "host:port", "[v6]:port" or "[v6]".
bool ParseHostPort(const QString& text, QString& host, quint16& port) {
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        // For example, "[fe80::1]:9000" gives host "fe80::1" and port text "9000". The host text
        // itself is not checked as an address here.
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        portText = text.mid(colon + 1);
    } else {
        host = text; // a bare IPv6 address or a host name
    }
    if (host.isEmpty())
        return false;
    // With no port part, port keeps the value the caller passed in, which is the default held in
    // the options.
    return portText.isNull() || ParsePort(portText, 1, port);
}

CliParseResult Failed(const QString& message) {
    CliParseResult result;
    result.Result = CliParseResult::Error;
    result.Message = message;
    return result;
}

} // namespace

// Exactly 17 characters are accepted: hex digits everywhere except the separators at indexes 2, 5,
// 8, 11 and 14, where '-' or ':' may appear. The result is uppercase with dashes, so
// "02:3c:a7:00:01:09" becomes "02-3C-A7-00-01-09". An empty string means the text was rejected.
QString NormalizeMacText(const QString& text) {
    if (text.size() != 17)
        return QString();
    QString mac;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i % 3 == 2) {
            if (c != QLatin1Char('-') && c != QLatin1Char(':'))
                return QString();
            mac += QLatin1Char('-');
        } else {
            const QChar upper = c.toUpper();
            const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             (upper >= QLatin1Char('A') && upper <= QLatin1Char('F'));
            if (!hex)
                return QString();
            mac += upper;
        }
    }
    return mac;
}

QString CliUsageText() {
    // The option defaults and exit statuses listed in this text are not set in this function;
    // changing them elsewhere means updating the text by hand.
    return QStringLiteral(
        "Usage: unitscope-cli [options] COMMAND [MAC] [ARGUMENTS]\n"
        "\n"
        "Talks to alarm transmission units over UDP broadcast (the default) or over TCP (--tcp).\n"
        "MAC is the unit's MAC address, e.g. 02-3C-A7-00-01-01; with --tcp it may be left out.\n"
        "\n"
        "Commands:\n"
        "  scan                          list the units that answer a discovery\n"
        "  read MAC MENU                 keys of a menu: IP, GPRS, \"Alarm Server\", Nebryn, System,\n"
        "                                Inputs, \"SMS Backup\", SMS, Logs, Custom, or a group id (0xF000)\n"
        "  read MAC input ADDRESS        keys of one input\n"
        "  set MAC KEY=VALUE ...         change keys (KEY: key id, English or Swedish label; input keys\n"
        "                                as INPUT/ADDRESS/KEY=VALUE; \\n separates lines), then read back\n"
        "  command MAC ACTION            reboot, network-reset, factory-reset, find-repeater,\n"
        "                                toggle-output-1, toggle-output-2, contact-id-defaults,\n"
        "                                set-mac NEWMAC, ack-input ADDRESS\n"
        "  set|command|firmware MAC MAC ... or --all ...\n"
        "                                the same on several units (--all: every unit a scan finds),\n"
        "                                one unit after the other, one result row per unit\n"
        "  eventlog MAC                  the unit's event log\n"
        "  debuglog MAC                  download the unit's debug log into UnitDebug_MAC.log\n"
        "  sockets MAC ip|gprs           IP or GPRS sockets\n"
        "  arp MAC                       ARP table\n"
        "  devices MAC                   wireless devices\n"
        "  zones MAC                     zones\n"
        "  neighbors MAC [NWK|gateway|all]  neighbor tables (default all)\n"
        "  routes MAC [NWK|gateway|all]     route tables (default all)\n"
        "  device MAC ACTION ADDRESS ...  add, delete, rename NAME, zone ZONEID, disable, enable,\n"
        "                                input-type 1|2 TYPE, clear-errors, siren SECONDS,\n"
        "                                output N on|off, flash, clear-resends, ack-zone, test COUNT,\n"
        "                                simulate status HEX|battery N|temperature N|poll N\n"
        "                                (ADDRESS: 16 hex digits, all or gateway)\n"
        "  zone MAC new FIELD=VALUE ...  a new zone; also set ZONEID FIELD=VALUE ...,\n"
        "                                delete ZONEID|all, disarm|arm|arm-home|ack ZONEID\n"
        "  export MAC devices|zones [FILE]  the device or zone list as CSV\n"
        "  tree MAC                      the radio tree (depth, NWK, text, offline)\n"
        "  map MAC [--size WxH] [--nwk FILE] [--hide-end-devices] [--save FILE]\n"
        "                                the radio map's layout (default 1000x700; --save writes .nwk)\n"
        "  firmware-info FILE            what a firmware file says (product, version, size, checksum)\n"
        "  firmware MAC FILE [--radio] [--no-backup] [--verify]\n"
        "                                back up the settings, then upload unit (or radio) firmware\n"
        "  backup MAC [--out FILE]       save the unit's settings into a settings file\n"
        "  backup MAC MAC ... [--out DIR]  back up several units\n"
        "  backup --all [--out DIR]      scan, then back up every unit found\n"
        "  restore MAC FILE [--only keys,inputs,zones,devices] [--dry-run] [--yes]\n"
        "                                write a settings file into the unit (--dry-run: show changes)\n"
        "  cloud status                  connect to the cloud broker, poll, and show whether the\n"
        "                                cloud's monitor service answers\n"
        "  cloud updates [PRODUCT]       list the packages the update services offer (this\n"
        "                                program, the update agent, PRODUCT's software and manuals)\n"
        "  cloud download PACKAGEID [PRODUCT]  download an offered package into\n"
        "                                WORKDIR/Download/<file name>, progress on stderr\n"
        "\n"
        "A wireless device on a serial cable (--serial-port PATH; its MAC, \"08 07 06 05 04 03 02 01\",\n"
        "may be left out; given, it must be the device's):\n"
        "  read [MAC]                    identity, then every item of the device\n"
        "  set [MAC] KEY=VALUE ...       write items (option texts, Yes/No, 16 or 32 hex digits for\n"
        "                                the PAN id and link key), then read back\n"
        "  command [MAC] ACTION          reboot, network-reset, factory-reset, find-repeater,\n"
        "                                toggle-output-1, toggle-output-2\n"
        "  debugtext [MAC] TEXT          a line for the device's debug console\n"
        "  live [MAC] [SECONDS]          the device's text lines with their times (polls answered)\n"
        "  (--timeout is then the wait for each item; each is asked three times)\n"
        "\n"
        "Options:\n"
        "  --tcp HOST[:PORT]       one unit over TCP (port 9095 by default)\n"
        "  --broker HOST:PORT[,HOST:PORT...]  cloud broker endpoints, tried in order\n"
        "                          (default: the cloud's own brokers)\n"
        "  --adapter IP            local adapter for UDP (default: the current local IP);\n"
        "                          'all' scans on every IPv4 adapter at once, IP,IP,... on\n"
        "                          those; scan then shows the adapter each unit answered on\n"
        "  --udp-local-port N      local UDP port (default 67; below 1024 needs privilege)\n"
        "  --udp-remote-port N     the units' UDP port (default 68)\n"
        "  --broadcast ADDR        broadcast address (default 255.255.255.255)\n"
        "  --serial-port PATH      a serial device (scan: repeatable)\n"
        "  --password TEXT         unit password\n"
        "  --timeout SECONDS       how long to wait for an answer (default 3)\n"
        "  --work-dir DIR          folder for downloads (default ~/Documents/Unitscope)\n"
        "  --json                  print one JSON document instead of a table\n"
        "  --swedish               Swedish key labels (English where a key has none)\n"
        "  --debug-log             write the debug log for the whole run (and echo it to stderr)\n"
        "  -h, --help              this text\n"
        "\n"
        "Exit status: 0 success, 1 the unit did not answer in time (or could not be reached),\n"
        "2 bad usage or a refused value.\n");
}

CliParseResult ParseCliArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    // Single-dash words are read as long options, so -tcp works like --tcp instead of being split
    // into one-letter flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Option descriptions are left empty because the help text comes from CliUsageText, not from
    // the parser.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption tcp(QStringLiteral("tcp"), QString(), QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption adapter(QStringLiteral("adapter"), QString(), QStringLiteral("IP"));
    const QCommandLineOption localPort(QStringLiteral("udp-local-port"), QString(), QStringLiteral("N"));
    const QCommandLineOption remotePort(QStringLiteral("udp-remote-port"), QString(), QStringLiteral("N"));
    const QCommandLineOption broadcast(QStringLiteral("broadcast"), QString(), QStringLiteral("ADDR"));
    const QCommandLineOption serial(QStringLiteral("serial-port"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption password(QStringLiteral("password"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption workDir(QStringLiteral("work-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption debugLog(QStringLiteral("debug-log"), QString());
    const QCommandLineOption swedish(QStringLiteral("swedish"), QString());
    const QCommandLineOption broker(QStringLiteral("broker"), QString(),
                                    QStringLiteral("HOST:PORT[,HOST:PORT...]"));
    parser.addOptions({help, tcp, adapter, localPort, remotePort, broadcast, serial, password, timeout,
                       workDir, json, debugLog, broker, swedish});
    // Flags of single commands; they travel on as that command's own arguments, which it checks.
    const QList<QCommandLineOption> commandFlags = {
        QCommandLineOption(QStringLiteral("radio")),
        QCommandLineOption(QStringLiteral("no-backup")),
        QCommandLineOption(QStringLiteral("verify")),
        QCommandLineOption(QStringLiteral("all")),
        QCommandLineOption(QStringLiteral("dry-run")),
        QCommandLineOption(QStringLiteral("yes")),
        QCommandLineOption(QStringLiteral("out"), QString(), QStringLiteral("PATH")),
        QCommandLineOption(QStringLiteral("only"), QString(), QStringLiteral("LIST")),
        QCommandLineOption(QStringLiteral("size"), QString(), QStringLiteral("WxH")),
        QCommandLineOption(QStringLiteral("nwk"), QString(), QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("save"), QString(), QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("hide-end-devices")),
    };
    // Command flags are registered so the parser accepts them rather than rejecting them as
    // unknown options.
    parser.addOptions(commandFlags);
    // parse() rather than process(), so a bad option becomes an Error result here instead of
    // ending the program inside the parser.
    if (!parser.parse(arguments))
        return Failed(parser.errorText());
    if (parser.isSet(help)) {
        CliParseResult result;
        result.Result = CliParseResult::Help;
        return result;
    }

    CliOptions options;
    if (parser.isSet(tcp)) {
        options.UseTcp = true;
        if (!ParseHostPort(parser.value(tcp), options.TcpHost, options.TcpPort))
            return Failed(QStringLiteral("--tcp needs HOST or HOST:PORT with a port from 1 to 65535"));
    }
    if (parser.isSet(adapter)) {
        options.Adapter = parser.value(adapter);
        if (options.Adapter.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
            options.AllAdapters = true;
            options.Adapter.clear();
        } else if (options.Adapter.contains(QLatin1Char(','))) {
            options.Adapters = options.Adapter.split(QLatin1Char(','));
            options.Adapter.clear();
            if (!std::all_of(options.Adapters.cbegin(), options.Adapters.cend(), IsIPv4))
                return Failed(
                    QStringLiteral("--adapter needs IPv4 addresses of local adapters, separated by commas"));
        } else if (!IsIPv4(options.Adapter)) {
            return Failed(QStringLiteral("--adapter needs the IPv4 address of a local adapter, or 'all'"));
        }
    }
    // The local port may be 0, but the remote port must be at least 1, matching the minimums
    // passed to ParsePort.
    if (parser.isSet(localPort) && !ParsePort(parser.value(localPort), 0, options.Udp.LocalPort))
        return Failed(QStringLiteral("--udp-local-port needs a port number from 0 to 65535"));
    if (parser.isSet(remotePort) && !ParsePort(parser.value(remotePort), 1, options.Udp.RemotePort))
        return Failed(QStringLiteral("--udp-remote-port needs a port number from 1 to 65535"));
    if (parser.isSet(broadcast)) {
        options.Udp.BroadcastAddress = parser.value(broadcast);
        if (!IsIPv4(options.Udp.BroadcastAddress))
            return Failed(QStringLiteral("--broadcast needs an IPv4 address"));
    }
    // --serial-port may repeat; values() keeps every path in the order given.
    options.SerialPorts = parser.values(serial);
    options.Password = parser.value(password);
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        // Rejects text that is not a number, NaN or infinity, zero or negative values, and
        // anything over an hour.
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > MAX_TIMEOUT_SECONDS)
            return Failed(QStringLiteral("--timeout needs a number of seconds above 0 and up to 3600"));
        // Seconds are rounded to milliseconds with a floor of 1 ms: 2.5 gives 2500, and 0.0004
        // rounds to 0 and is raised to 1.
        options.TimeoutMs = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
    }
    options.WorkDir = parser.value(workDir);
    options.Json = parser.isSet(json);
    options.DebugLog = parser.isSet(debugLog);
    options.Swedish = parser.isSet(swedish);
    if (parser.isSet(broker)) {
        QString error;
        if (!CloudBrokerHosts::Parse(parser.value(broker), options.BrokerHosts, error))
            return Failed(QStringLiteral("--broker: ") + error);
    }
    // Checked only after all options are parsed, because the two transports are mutually
    // exclusive.
    if (options.UseTcp && !options.SerialPorts.isEmpty())
        return Failed(QStringLiteral("--tcp and --serial-port cannot be used together"));

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return Failed(QStringLiteral("no command given"));
    options.Command = positional.first();
    options.Arguments = positional.mid(1);
    // Positional words come first, then each command flag that was set, in commandFlags order
    // rather than the order typed, with its value after it if it takes one. For example, "backup
    // --out d MAC" gives Arguments MAC, --out, d.
    for (const QCommandLineOption& flag : commandFlags) {
        if (!parser.isSet(flag))
            continue;
        options.Arguments.append(QStringLiteral("--") + flag.names().first());
        if (!flag.valueName().isEmpty())
            options.Arguments.append(parser.value(flag));
    }

    CliParseResult result;
    result.Result = CliParseResult::Run;
    result.Options = options;
    return result;
}
