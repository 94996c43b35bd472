// unitscope-soak-driver: the desktop program's windows, run offscreen for hours against a separate
// simulator the way a technician would use them on a site: the unit window open on the wireless
// gateway with "Auto 10 sec" on, the device list downloaded again and again, a scan for units every
// little while, and a serial device attached the whole time. Message boxes are read and closed as a
// user would. It prints one line per problem it sees ("error: ...") and one "stats:" line a minute,
// so scripts/soak.sh can count problems and tell a working tool from a silent one; the script
// measures the memory from outside.
#include "core/app/DebugLog.h"
#include "core/app/UnixSignalWatcher.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/transport/CommunicationClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/app/AppWindows.h"
#include "gui/status/TFormInfoList.h"
#include "gui/unit/TFormUnitInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

struct Counters {
    int Scans = 0;
    int UnitReplies = 0;
    int SettingsReplies = 0;
    int ListPages = 0;
    int SerialLines = 0;
    int Errors = 0;
};

Counters Totals;
Counters LastMinute;

void ErrorLine(const QString& text) {
    ++Totals.Errors;
    std::fprintf(stdout, "error: %s\n", qPrintable(text));
    std::fflush(stdout);
}

// Qt's own warnings are problems too (a failed connect, a bad geometry, a socket misuse).
void MessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // The offscreen platform cannot raise windows or size them to their hints; that is the
    // platform's limit, not the tool's problem.
    if (text.startsWith(QStringLiteral("This plugin does not support")))
        return;
    ErrorLine(QStringLiteral("Qt: ") + text);
}

quint16 PortOption(const QCommandLineParser& parser, const QString& name) {
    bool ok = false;
    const uint port = parser.value(name).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        std::fprintf(stderr, "unitscope-soak-driver: --%s needs a port number\n", qPrintable(name));
        std::exit(2);
    }
    return static_cast<quint16>(port);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Unitscope"));
    UnixSignalWatcher signalWatcher;

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Drives Unitscope's windows against unitscope-sim for a soak run."));
    parser.addHelpOption();
    const QCommandLineOption unitPort(QStringLiteral("unit-port"),
                                      QStringLiteral("The simulator's --unit-port."), QStringLiteral("PORT"));
    const QCommandLineOption tcpPort(QStringLiteral("tcp-port"),
                                     QStringLiteral("The simulator's --tcp-port."), QStringLiteral("PORT"));
    const QCommandLineOption serialPort(QStringLiteral("serial-port"),
                                        QStringLiteral("The simulated serial device's pseudo-terminal."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption workDir(QStringLiteral("work-dir"), QStringLiteral("Work folder."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption unitMac(
        QStringLiteral("unit"), QStringLiteral("MAC of the unit to keep open (default: the demo gateway)."),
        QStringLiteral("MAC"), QStringLiteral("02-3C-A7-00-03-02"));
    const QCommandLineOption scanEvery(QStringLiteral("scan-every"),
                                       QStringLiteral("Seconds between scans (30)."), QStringLiteral("S"),
                                       QStringLiteral("30"));
    const QCommandLineOption listEvery(QStringLiteral("list-every"),
                                       QStringLiteral("Seconds between device list downloads (20)."),
                                       QStringLiteral("S"), QStringLiteral("20"));
    parser.addOptions({unitPort, tcpPort, serialPort, workDir, unitMac, scanEvery, listEvery});
    parser.process(app);
    if (!parser.isSet(unitPort) || !parser.isSet(tcpPort)) {
        std::fprintf(stderr, "unitscope-soak-driver: --unit-port and --tcp-port are needed\n");
        return 2;
    }

    TFormScan::Options options;
    options.WorkDir = parser.value(workDir);
    options.Udp.LocalPort = 0;
    options.Udp.RemotePort = PortOption(parser, QStringLiteral("unit-port"));
    options.Udp.BroadcastAddress = QStringLiteral("127.255.255.255");
    options.LocalIP = QStringLiteral("127.0.0.1");
    options.ExtraAdapters.append(AdapterObject{options.LocalIP, QStringLiteral("Soak (loopback)"), -1});
    options.TcpPort = PortOption(parser, QStringLiteral("tcp-port"));
    options.BrokerHosts = {QStringLiteral("127.0.0.1:1")}; // no cloud: nothing may leave the machine
    if (parser.isSet(serialPort))
        options.ExtraSerialPorts.append(parser.value(serialPort));

    AppWindows windows(options);
    qInstallMessageHandler(MessageHandler);
    TFormScan& scan = windows.Scan();
    scan.show();
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, &QCoreApplication::quit);

    UnitConfigHandlerClass& handler = windows.Main().ConfigHandler();
    CommunicationClass& transport = windows.Main().Transport();
    const QString mac = parser.value(unitMac);
    QObject::connect(&handler, &UnitConfigHandlerClass::unitListChanged,
                     [](UnitInfoClass*) { ++Totals.UnitReplies; });
    QObject::connect(&handler, &UnitConfigHandlerClass::settingsChanged, [] { ++Totals.SettingsReplies; });
    QObject::connect(&handler, &UnitConfigHandlerClass::listPage,
                     [](UnitInfoClass*, quint16, bool) { ++Totals.ListPages; });
    QObject::connect(&handler, &UnitConfigHandlerClass::listStopped,
                     [](UnitInfoClass*, quint16 key, const QString& reason) {
                         ErrorLine(QStringLiteral("list %1 stopped: %2").arg(key).arg(reason));
                     });
    QObject::connect(&handler, &UnitConfigHandlerClass::requestNotSent,
                     [](const QString& text) { ErrorLine(QStringLiteral("request not sent: ") + text); });
    QObject::connect(&transport, &CommunicationClass::serialTextLine,
                     [](const QString&) { ++Totals.SerialLines; });
    QObject::connect(&transport, &CommunicationClass::serialError,
                     [](const QString& text) { ErrorLine(QStringLiteral("serial: ") + text); });
    QObject::connect(&transport, &CommunicationClass::tcpError,
                     [](int, const QString& text) { ErrorLine(QStringLiteral("tcp: ") + text); });
    QObject::connect(&transport, &CommunicationClass::udpBindFailed,
                     [](const QString& text) { ErrorLine(QStringLiteral("udp: ") + text); });

    // The serial device first: once it has identified itself it is the current unit, and the
    // network unit opened afterwards takes over the unit window while the port stays open.
    if (parser.isSet(serialPort)) {
        auto* box = scan.findChild<QComboBox*>(QStringLiteral("ComPortBox"));
        const int entry = box != nullptr ? box->findData(parser.value(serialPort)) : -1;
        if (entry < 0) {
            std::fprintf(stderr, "unitscope-soak-driver: the COM box does not offer %s\n",
                         qPrintable(parser.value(serialPort)));
            return 2;
        }
        box->setCurrentIndex(entry);
        scan.SerialConnect();
    }

    // Opens the unit again whenever it is not the current one (a scan may have cleared the list).
    TFormUnitInfo& unitWindow = windows.UnitInfo();
    bool autoRefreshOn = false;
    auto keepUnitOpen = [&] {
        UnitInfoClass* unit = handler.FindUnit(mac);
        if (unit == nullptr || handler.CurrentUnit() == unit)
            return;
        Q_EMIT scan.openUnitRequested(unit, QString());
        if (!autoRefreshOn) {
            // "Auto 10 sec" of the refresh menu: the window keeps asking for the shown menu.
            for (QAction* action : unitWindow.findChildren<QAction*>())
                if (action->text() == QStringLiteral("Auto 10 sec"))
                    action->trigger();
            autoRefreshOn = true;
        }
    };

    QTimer scanTimer;
    scanTimer.setInterval(parser.value(scanEvery).toInt() * 1000);
    QObject::connect(&scanTimer, &QTimer::timeout, [&] {
        ++Totals.Scans;
        scan.ScanForUnits();
    });
    QTimer listTimer;
    listTimer.setInterval(parser.value(listEvery).toInt() * 1000);
    QObject::connect(&listTimer, &QTimer::timeout, [&] {
        if (handler.CurrentUnit() != nullptr && handler.CurrentUnit()->Mac == mac)
            windows.InfoList().ShowDevices();
    });
    // Once a second: keep the unit open, and answer message boxes the way a user would.
    QTimer userTimer;
    userTimer.setInterval(1000);
    QString noAnswer;
    QObject::connect(&userTimer, &QTimer::timeout, [&] {
        keepUnitOpen();
        // The unit window's line for a request left unanswered, once each time it appears.
        if (unitWindow.NoAnswerText() != noAnswer) {
            noAnswer = unitWindow.NoAnswerText();
            if (!noAnswer.isEmpty())
                ErrorLine(QStringLiteral("unit window: ") + noAnswer);
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible()) {
                ErrorLine(QStringLiteral("message box: ") + box->text());
                box->close();
            }
        }
    });
    QTimer statsTimer;
    statsTimer.setInterval(60 * 1000);
    QObject::connect(&statsTimer, &QTimer::timeout, [] {
        const Counters& t = Totals;
        std::fprintf(stdout,
                     "stats: scans=%d unit-replies=%d settings=%d list-pages=%d serial-lines=%d errors=%d\n",
                     t.Scans - LastMinute.Scans, t.UnitReplies - LastMinute.UnitReplies,
                     t.SettingsReplies - LastMinute.SettingsReplies, t.ListPages - LastMinute.ListPages,
                     t.SerialLines - LastMinute.SerialLines, t.Errors - LastMinute.Errors);
        std::fflush(stdout);
        LastMinute = t;
    });

    // Give the serial device its detection time before the unit takes the stage.
    QTimer::singleShot(parser.isSet(serialPort) ? 3000 : 0, &scan, [&] {
        ++Totals.Scans;
        scan.ScanForUnits();
        scanTimer.start();
        listTimer.start();
        userTimer.start();
    });
    statsTimer.start();
    std::fprintf(stdout, "soak driver running\n");
    std::fflush(stdout);
    const int status = QApplication::exec();
    qInstallMessageHandler(nullptr);
    return status;
}
