// cloud status: the cloud client's connection, subscription and poll, once, from a script.
#include "cli/CliCommands.h"
#include "cli/CliSession.h"
#include "core/app/AppVersion.h"
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/cloud/core/CloudBrokerHosts.h"
#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "core/cloud/stomp/TCloudStompClient.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

namespace {

// The program's cloud interface, counting connection attempts as they are logged.
class CliCloudInterface : public CloudInterfaceClass {
public:
    int Attempts = 0;
    void Log(const QString& text) override {
        CloudInterfaceClass::Log(text);
        if (text.startsWith(QStringLiteral("Connecting to CloudHost: ")))
            ++Attempts;
    }
};

// After the monitor answered, this long more to answer what it sends next (its ping, say).
constexpr int LINGER_MS = 300;
constexpr int FLUSH_MS = 2000;

} // namespace

bool PrepareCloud(CliContext& context) {
    if (context.Args != QStringList{QStringLiteral("status")}) {
        context.UsageError = QStringLiteral("cloud needs \"status\", and nothing else");
        return false;
    }
    context.OpensSession = false;
    return true;
}

bool ExecuteCloud(CliContext& context) {
    CliSession& session = *context.Session;
    const CliOptions& options = *context.Options;
    // No unit session means no application services were made: the log goes where theirs would.
    if (DebugLog::instance().folder().isEmpty())
        DebugLog::instance().setFolder(MainClass::DefaultApplicationFolder());
    if (options.DebugLog)
        DebugLog::instance().setCountdown(DebugLog::DEBUG_COUNTDOWN);
    const QStringList hosts =
        options.BrokerHosts.isEmpty() ? CloudBrokerHosts::Defaults() : options.BrokerHosts;

    CliCloudInterface application;
    // The core's own timers stay off: this command runs its clock, so the minute between two
    // failed endpoints passes at once instead of keeping a script waiting.
    CloudMainClass core(&application, PROGRAM_NAME + QLatin1Char(' ') + PROGRAM_VERSION, PROGRAM_VERSION,
                        CloudMainClass::Options{false, QString()});
    application.SetCore(&core);
    core.SetBrokerServerInfo(hosts, QString(), QString());

    bool connected = false;
    QString endpoint;
    QSet<int> polls;
    bool answered = false;
    QString monitorId;
    QElapsedTimer sinceConnected;
    QObject::connect(&core, &CloudMainClass::brokerConnectedChanged, [&] {
        connected = true;
        endpoint = core.BrokerHostText();
        sinceConnected.start();
        std::fprintf(stderr, "unitscope-cli: connected to %s, polling the monitor\n", qPrintable(endpoint));
    });
    QObject::connect(&core, &CloudMainClass::messageSent, [&](int id, int code, const QString& destination) {
        if (code == CloudMainClass::CODE_POLL && destination != core.SourceID)
            polls.insert(id);
    });
    QObject::connect(
        &core, &CloudMainClass::serviceMessage,
        [&](const QString& source, const QString&, const QString& command, const QString& ackId) {
            bool isNumber = false;
            const int id = ackId.toInt(&isNumber);
            if (command == QStringLiteral("Response.Ping") && isNumber && polls.contains(id) && !answered) {
                answered = true;
                monitorId = source;
            }
        });

    QTimer second;
    second.setInterval(1000);
    QObject::connect(&second, &QTimer::timeout, &core, &CloudMainClass::CountTimers);
    QTimer receive;
    receive.setInterval(100);
    QObject::connect(&receive, &QTimer::timeout, &core, &CloudMainClass::ProcessRxTimerEvent);
    // Fast forward while nothing is on the way: no socket, or one that has tried to connect for
    // longer than the timeout (the next connection check cleans it up and moves on).
    QElapsedTimer connecting;
    QTimer fastForward;
    fastForward.setInterval(5);
    QObject::connect(&fastForward, &QTimer::timeout, [&] {
        TCloudStompClient* client = core.StompClient();
        const bool active = core.Communication().SocketActive();
        if (active && !connecting.isValid())
            connecting.start();
        if (!active)
            connecting.invalidate();
        if (connected || (client != nullptr && client->Connected()))
            return;
        if (!active || connecting.elapsed() > options.TimeoutMs)
            core.CountTimers();
    });
    second.start();
    receive.start();
    fastForward.start();

    QString failure;
    session.WaitUntil([&] {
        if (answered)
            return true;
        if (!connected && application.Attempts > hosts.size()) {
            failure = QStringLiteral("No broker answered at ") + hosts.join(QStringLiteral(", "));
            return true;
        }
        if (connected && sinceConnected.elapsed() > options.TimeoutMs) {
            failure = QStringLiteral("Connected to ") + endpoint +
                      QStringLiteral(", but the cloud's monitor service did not answer the poll within ") +
                      QString::number(options.TimeoutMs / 1000.0) + QStringLiteral(" s");
            return true;
        }
        return false;
    });
    fastForward.stop();
    if (answered && !session.Failed()) {
        QElapsedTimer linger;
        linger.start();
        session.WaitUntil([&] { return linger.elapsed() >= LINGER_MS; });
    }
    second.stop();
    receive.stop();

    // Every exit says goodbye to the broker and lets the DISCONNECT frame leave before the socket goes.
    if (TCloudStompClient* client = core.StompClient();
        client != nullptr && core.Communication().SocketActive()) {
        client->Close();
        QTcpSocket* socket = core.Communication().CloudSocket();
        if (socket != nullptr && socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(FLUSH_MS);
    }

    if (session.Failed())
        return false;
    if (!failure.isEmpty() || !answered) {
        session.Fail(CLI_EXIT_NO_ANSWER,
                     failure.isEmpty() ? QStringLiteral("The cloud did not answer.") : failure);
        return false;
    }
    CliOutput output({QStringLiteral("State"), QStringLiteral("Endpoint"), QStringLiteral("MonitorName"),
                      QStringLiteral("MonitorSourceID")});
    output.addRow({QStringLiteral("Online"), endpoint, core.MonitorName, monitorId});
    context.Output = std::move(output);
    return true;
}
