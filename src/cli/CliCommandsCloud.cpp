// cloud status | updates [PRODUCT] | download PACKAGEID [PRODUCT]: the cloud client from a script.
#include "cli/CliCommands.h"
#include "cli/CliSession.h"
#include "core/app/AppVersion.h"
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/cloud/app/DownloadFileName.h"
#include "core/cloud/core/CloudBrokerHosts.h"
#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "core/cloud/stomp/TCloudStompClient.h"
#include "core/cloud/transfer/FileTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

namespace {

// The program's cloud interface, counting connection attempts as they are logged.
class CliCloudInterface : public CloudInterfaceClass {
public:
    // Counts only log lines that start a connection attempt. WaitForMonitor gives up once this
    // count exceeds the number of hosts, so with two hosts the third logged attempt ends the wait.
    int Attempts = 0;
    // Passes the text to the base log first, so counting never keeps a line out of the log.
    void Log(const QString& text) override {
        CloudInterfaceClass::Log(text);
        if (text.startsWith(QStringLiteral("Connecting to CloudHost: ")))
            ++Attempts;
    }
};

// After the monitor answered, this long more to answer what it sends next (its ping, say).
constexpr int LINGER_MS = 300;
// How long the destructor waits for the socket to close after the DISCONNECT frame, so the frame
// can leave before the program ends.
constexpr int FLUSH_MS = 2000;
// A transfer waits this long at least for its next message: the message layer repeats a lost
// request after 10 s and gives up after 110 s.
constexpr int TRANSFER_IDLE_MS = 120000;
// Message code that messageSent counts as one update request. CollectPackages waits until as many
// packagesReceived answers have arrived.
constexpr int CODE_UPDATE_INFO = 105;

// One connection of the cloud client, driven by this command's own clock: the core's timers stay
// off, so the minute between two failed endpoints passes at once instead of keeping a script
// waiting.
class CliCloudLink {
public:
    // Members are built in declaration order, so Hosts and Application exist before Core is built
    // from them. With no broker hosts in the options, the defaults are used.
    CliCloudLink(CliContext& context)
        : Session(*context.Session), Options(*context.Options),
          Hosts(Options.BrokerHosts.isEmpty() ? CloudBrokerHosts::Defaults() : Options.BrokerHosts),
          Core(&Application, PROGRAM_NAME + QLatin1Char(' ') + PROGRAM_VERSION, PROGRAM_VERSION,
               CloudMainClass::Options{false, QString()}) {
        // Links the interface back to this link's core, so its requests go out over this
        // connection.
        Application.SetCore(&Core);
        // The work folder from the options when one was given, otherwise the program's default
        // folder.
        Application.SetWorkFolder(Options.WorkDir.isEmpty() ? MainClass::DefaultWorkFolder()
                                                            : Options.WorkDir);
        Core.SetBrokerServerInfo(Hosts, QString(), QString());
        // Connected is never cleared again, so the monitor timeout in WaitForMonitor counts from
        // the first reported connection.
        QObject::connect(&Core, &CloudMainClass::brokerConnectedChanged, [this] {
            Connected = true;
            Endpoint = Core.BrokerHostText();
            SinceConnected.start();
            std::fprintf(stderr, "unitscope-cli: connected to %s, polling the monitor\n",
                         qPrintable(Endpoint));
        });
        QObject::connect(&Core, &CloudMainClass::messageSent,
                         [this](int id, int code, const QString& destination) {
                             // Keeps the ids of polls sent to anyone but this client's own
                             // SourceID. Only a ping answer that acknowledges one of these ids
                             // counts as the monitor's answer.
                             if (code == CloudMainClass::CODE_POLL && destination != Core.SourceID)
                                 Polls.insert(id);
                             if (code == CODE_UPDATE_INFO)
                                 ++UpdateRequests;
                         });
        // Each answer counts once, whatever it holds. CollectPackages compares this count with
        // UpdateRequests.
        QObject::connect(&Application, &CloudInterfaceClass::packagesReceived, [this] { ++UpdateAnswers; });
        QObject::connect(
            &Core, &CloudMainClass::serviceMessage,
            [this](const QString& source, const QString&, const QString& command, const QString& ackId) {
                // The ack id must parse as an integer and match a poll sent above. Only the first
                // such answer sets MonitorId; later ones are ignored.
                bool isNumber = false;
                const int id = ackId.toInt(&isNumber);
                if (command == QStringLiteral("Response.Ping") && isNumber && Polls.contains(id) &&
                    !Answered) {
                    Answered = true;
                    MonitorId = source;
                }
            });
        // The core's own timers stay off, so these timers drive it: CountTimers once a second and
        // received data every 100 ms.
        Second.setInterval(1000);
        QObject::connect(&Second, &QTimer::timeout, &Core, &CloudMainClass::CountTimers);
        Receive.setInterval(100);
        QObject::connect(&Receive, &QTimer::timeout, &Core, &CloudMainClass::ProcessRxTimerEvent);
        // Fast forward while nothing is on the way: no socket, or one that has tried to connect for
        // longer than the timeout (the next connection check cleans it up and moves on).
        FastForward.setInterval(5);
        // Every 5 ms, this can count one more core tick while nothing is connected. With no
        // socket, that is up to 200 ticks per real second.
        QObject::connect(&FastForward, &QTimer::timeout, [this] {
            TCloudStompClient* client = Core.StompClient();
            const bool active = Core.Communication().SocketActive();
            // Connecting starts when a socket first becomes active and is reset whenever there is
            // none, so its elapsed time covers only the current attempt.
            if (active && !Connecting.isValid())
                Connecting.start();
            if (!active)
                Connecting.invalidate();
            // Once connected, the core runs on real seconds only.
            if (Connected || (client != nullptr && client->Connected()))
                return;
            // Extra ticks while there is no socket, or while one has tried for longer than the
            // timeout. A socket that is still inside its timeout gets its real time to connect.
            if (!active || Connecting.elapsed() > Options.TimeoutMs)
                Core.CountTimers();
        });
        Second.start();
        Receive.start();
        FastForward.start();
    }

    // The core's timers stop before the goodbye, so no tick works on the core while it closes.
    ~CliCloudLink() {
        Second.stop();
        Receive.stop();
        // Every exit says goodbye to the broker and lets the DISCONNECT frame leave first.
        if (TCloudStompClient* client = Core.StompClient();
            client != nullptr && Core.Communication().SocketActive()) {
            // Close sends the DISCONNECT frame. The wait below gives the socket up to FLUSH_MS to
            // go unconnected, and is skipped when it already is.
            client->Close();
            QTcpSocket* socket = Core.Communication().CloudSocket();
            if (socket != nullptr && socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(FLUSH_MS);
        }
    }

    // Connects and polls until the monitor answered; false (the session failed) otherwise.
    bool WaitForMonitor() {
        // Stays empty when the wait ended because the monitor answered or because the session
        // failed, for example when interrupted.
        QString failure;
        Session.WaitUntil([&] {
            if (Answered)
                return true;
            // Gives up only before any connection was reported. After that, the monitor timeout
            // below applies instead.
            if (!Connected && Application.Attempts > Hosts.size()) {
                failure = QStringLiteral("No broker answered at ") + Hosts.join(QStringLiteral(", "));
                return true;
            }
            // The timeout is counted from the first connection, not from the start of the wait.
            if (Connected && SinceConnected.elapsed() > Options.TimeoutMs) {
                failure =
                    QStringLiteral("Connected to ") + Endpoint +
                    QStringLiteral(", but the cloud's monitor service did not answer the poll within ") +
                    QString::number(Options.TimeoutMs / 1000.0) + QStringLiteral(" s");
                return true;
            }
            return false;
        });
        // Stopped whether the wait succeeded or not, so it adds no ticks during the later waits
        // for packages or a download.
        FastForward.stop();
        // A session that has already failed keeps its own reason.
        if (Session.Failed())
            return false;
        // !Answered also covers a wait that returned without its condition being met.
        if (!failure.isEmpty() || !Answered) {
            Session.Fail(CLI_EXIT_NO_ANSWER,
                         failure.isEmpty() ? QStringLiteral("The cloud did not answer.") : failure);
            return false;
        }
        return true;
    }

    // Lets the event loop run for a while (answers to what the services sent last).
    void Linger(int ms) {
        // Waits by the clock alone; the session's event loop handles whatever arrives in the
        // meantime.
        QElapsedTimer linger;
        linger.start();
        Session.WaitUntil([&] { return linger.elapsed() >= ms; });
    }

    // Public fields, read by CollectPackages, Download and ExecuteCloud.
    CliSession& Session;
    const CliOptions& Options;
    QStringList Hosts;
    CliCloudInterface Application;
    CloudMainClass Core;
    // Connected is set when the broker connection is reported; Answered is set when the monitor
    // answers one of this link's polls.
    bool Connected = false;
    bool Answered = false;
    // Both counts run from the start of the link, so they include requests made in answer to the
    // first ping.
    int UpdateRequests = 0;
    int UpdateAnswers = 0;
    QString Endpoint;
    QString MonitorId;

private:
    // Ids of the polls sent to others, matched against the ack ids of ping answers.
    QSet<int> Polls;
    QElapsedTimer SinceConnected;
    QElapsedTimer Connecting;
    QTimer Second;
    QTimer Receive;
    QTimer FastForward;
};

// Asks for the first-ping packages (and PRODUCT's software and manuals) and waits until every
// update service asked has answered every request, or the timeout.
bool CollectPackages(CliCloudLink& link, const QString& product) {
    // The first ping answer has usually asked for the program's own update and the agent already.
    if (!link.Application.FirstPingSeen)
        link.Application.CheckForUpdates();
    // The product text is split into a name and a version. Without a version, software is asked
    // for as if from 0.0.0; manuals are always asked for from 0.0.0.
    if (!product.isEmpty()) {
        const auto [name, version] = CloudInterfaceClass::SplitProductText(product);
        link.Application.RequestSelectedUpdates(name, CloudInterfaceClass::SOFTWARE,
                                                version.isEmpty() ? QStringLiteral("0.0.0") : version);
        link.Application.RequestSelectedUpdates(name, CloudInterfaceClass::MANUAL, QStringLiteral("0.0.0"));
    }
    // Counts every update request sent since connecting. Zero means there was no update service to
    // ask.
    if (link.UpdateRequests == 0) {
        link.Session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The cloud lists no update service."));
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Ends on as many answers as requests, or on the timeout. Partial answers are accepted: with 3
    // requests and 2 answers by the timeout, the result is true and lists what came in.
    link.Session.WaitUntil([&] {
        return link.UpdateAnswers >= link.UpdateRequests || waited.elapsed() > link.Options.TimeoutMs;
    });
    if (link.Session.Failed())
        return false;
    // Fails only when not one service answered.
    if (link.UpdateAnswers == 0) {
        link.Session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("No update service answered within ") +
                                                  QString::number(link.Options.TimeoutMs / 1000.0) +
                                                  QStringLiteral(" s"));
        return false;
    }
    return true;
}

// One row per package, in the order received; duplicates from several answers are kept.
CliOutput PackageRows(const QList<CloudPackage>& packages) {
    CliOutput output({QStringLiteral("PackageID"), QStringLiteral("Product"), QStringLiteral("Package"),
                      QStringLiteral("Version"), QStringLiteral("Size"), QStringLiteral("FileName"),
                      QStringLiteral("ChangeLog")});
    for (const CloudPackage& p : packages)
        output.addRow({p.PackageID, p.Product, p.Package, p.Version, p.Size, p.FileName, p.ChangeLog});
    return output;
}

bool Download(CliCloudLink& link, const QString& packageId, CliContext& context) {
    // Looks only among the packages offered by the answers already collected.
    const CloudPackage* package = link.Application.FindOffered(packageId);
    if (package == nullptr) {
        link.Session.Fail(CLI_EXIT_NO_ANSWER,
                          QStringLiteral("No update service offers the package ") + packageId);
        return false;
    }
    // Copied before the event loop runs, so every field read after the wait comes from this copy.
    const CloudPackage offered = *package;
    // Safe returns an empty name for a file name it refuses; in that case nothing is requested.
    const QString name = DownloadFileName::Safe(offered.FileName);
    if (name.isEmpty()) {
        link.Session.Fail(CLI_EXIT_NO_ANSWER,
                          QStringLiteral("Refused file name from the cloud: ") + offered.FileName);
        return false;
    }
    // Makes the download folder and any missing parents first.
    QDir().mkpath(link.Application.DownloadFolder());
    const QString target = QDir(link.Application.DownloadFolder()).filePath(name);
    bool finished = false;
    int state = 0;
    QString reason;
    int lastPercent = -1;
    QElapsedTimer idle;
    idle.start();
    QObject::connect(
        &link.Core, &CloudMainClass::transferStatus,
        [&](const QString& resource, int s, quint64 total, quint64 completed, const QString& why) {
            // Reacts only to the status of this package. Any status for it, progress or not,
            // resets the idle clock.
            if (resource != packageId)
                return;
            idle.restart();
            // The percentage is capped at 100 and is 0 when the total is unknown. For example, 512
            // of 2048 bytes gives 25.
            const int percent =
                total > 0 ? static_cast<int>(std::min<quint64>(100, completed * 100 / total)) : 0;
            // Prints only when the whole percentage changes, not on every status.
            if (percent != lastPercent) {
                lastPercent = percent;
                std::fprintf(stderr, "unitscope-cli: %s %d %% (%llu of %llu bytes)\n", qPrintable(name),
                             percent, static_cast<unsigned long long>(completed),
                             static_cast<unsigned long long>(total));
            }
            // States from COMPLETE upward end the transfer. Only COMPLETE itself counts as
            // success, as checked below.
            if (s >= FileTransfer::STATE_COMPLETE) {
                finished = true;
                state = s;
                reason = why;
            }
        });
    if (!link.Application.RequestUpdateFile(packageId, target, offered.OfferedBy)) {
        link.Session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The download of ") + packageId +
                                                  QStringLiteral(" could not be started"));
        return false;
    }
    // At least TRANSFER_IDLE_MS, or longer when the timeout option is longer. With a 5000 ms
    // timeout, the limit is 120000 ms.
    const int idleLimit = std::max(TRANSFER_IDLE_MS, link.Options.TimeoutMs);
    // The limit applies to silence, not to the whole download, so a long transfer continues as
    // long as messages keep coming.
    link.Session.WaitUntil([&] { return finished || idle.elapsed() > idleLimit; });
    if (link.Session.Failed())
        return false;
    if (!finished) {
        link.Session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The download of ") + packageId +
                                                  QStringLiteral(" stopped: no answer for ") +
                                                  QString::number(idleLimit / 1000) + QStringLiteral(" s"));
        return false;
    }
    if (state != FileTransfer::STATE_COMPLETE) {
        link.Session.Fail(CLI_EXIT_NO_ANSWER,
                          QStringLiteral("The download of ") + packageId + QStringLiteral(" failed: ") +
                              (reason.isEmpty() ? QStringLiteral("transfer aborted") : reason));
        return false;
    }
    CliOutput output({QStringLiteral("PackageID"), QStringLiteral("File"), QStringLiteral("Size")});
    output.addRow({packageId, target, offered.Size});
    context.Output = std::move(output);
    return true;
}

} // namespace

// Accepts exactly "status"; "updates" with at most one more argument; or "download" with one or
// two more. For example, "download" on its own is a usage error.
bool PrepareCloud(CliContext& context) {
    const QStringList& args = context.Args;
    const bool ok = args == QStringList{QStringLiteral("status")} ||
                    (args.value(0) == QStringLiteral("updates") && args.size() <= 2) ||
                    (args.value(0) == QStringLiteral("download") && (args.size() == 2 || args.size() == 3));
    if (!ok) {
        context.UsageError = QStringLiteral(
            "cloud needs \"status\", \"updates [PRODUCT]\" or \"download PACKAGEID [PRODUCT]\"");
        return false;
    }
    // No unit session is opened: the command talks only to the cloud.
    context.OpensSession = false;
    return true;
}

bool ExecuteCloud(CliContext& context) {
    const CliOptions& options = *context.Options;
    // No unit session means no application services were made: the log goes where theirs would.
    if (DebugLog::instance().folder().isEmpty())
        DebugLog::instance().setFolder(MainClass::DefaultApplicationFolder());
    if (options.DebugLog)
        DebugLog::instance().setCountdown(DebugLog::DEBUG_COUNTDOWN);

    CliCloudLink link(context);
    QList<CloudPackage> packages;
    // Gathers the packages from every answer, including the answers to the first ping.
    QObject::connect(&link.Application, &CloudInterfaceClass::packagesReceived,
                     [&](const QList<CloudPackage>& received) { packages += received; });
    if (!link.WaitForMonitor())
        return false;
    const QString command = context.Args.first();
    if (command == QStringLiteral("status")) {
        // Lets the answers to whatever the monitor sent next be handled before the link closes.
        link.Linger(LINGER_MS);
        CliOutput output({QStringLiteral("State"), QStringLiteral("Endpoint"), QStringLiteral("MonitorName"),
                          QStringLiteral("MonitorSourceID")});
        output.addRow({QStringLiteral("Online"), link.Endpoint, link.Core.MonitorName, link.MonitorId});
        context.Output = std::move(output);
        return true;
    }
    // The product is the second argument for updates and the third for download.
    // QStringList::value gives an empty text when it is absent.
    const QString product =
        command == QStringLiteral("updates") ? context.Args.value(1) : context.Args.value(2);
    if (!CollectPackages(link, product))
        return false;
    if (command == QStringLiteral("updates")) {
        context.Output = PackageRows(packages);
        return true;
    }
    // PrepareCloud has made sure download has a second argument, the package id.
    return Download(link, context.Args.at(1), context);
}
