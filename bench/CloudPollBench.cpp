// The cloud poll's round trip through a real ActiveMQ broker on loopback (client -> broker ->
// scripted monitor -> broker -> client, until the core has accepted the monitor's answer), next to
// what the broker itself costs, measured in the same run with bare STOMP clients:
//   BareStompSelf  one client sends to a topic it subscribes (one pass through the broker);
//   BareStompEcho  one client sends, a second sends the body straight back (the poll's path).
// The core drains its receive queue every 100 ms by design; the poll figure leaves that wait out
// (the benchmark drains as soon as the answer is queued) so it shows the client's own work.
// The broker's start-up time is printed first. Without Java the program says so and ends.

#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "core/cloud/stomp/TCloudStompClient.h"
#include "sim/CloudSimServices.h"
#include "support/BenchMain.h"
#include "support/CloudBenchBroker.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// A poll-sized message: the marker and about 600 bytes of JSON.
QByteArray SmallBody() {
    return QByteArray("\x08\x08\x05\x02\x01", 5) + QByteArray(600, 'x');
}

void BM_BareStompSelf(benchmark::State& state) {
    BareClient client("self");
    if (!client.Ready() || !client.Subscribe("/topic/bench.self")) {
        state.SkipWithError("no broker");
        return;
    }
    int received = 0;
    client.OnBody = [&](const QByteArray&) { ++received; };
    const QByteArray body = SmallBody();
    for (auto _ : state) {
        const int before = received;
        client.Send("/topic/bench.self", body);
        if (!Pump([&] { return received > before; })) {
            state.SkipWithError("message lost");
            return;
        }
    }
}

void BM_BareStompEcho(benchmark::State& state) {
    BareClient client("client");
    BareClient echo("echo");
    if (!client.Ready() || !echo.Ready() || !client.Subscribe("/topic/bench.back") ||
        !echo.Subscribe("/topic/bench.there")) {
        state.SkipWithError("no broker");
        return;
    }
    echo.OnBody = [&](const QByteArray& body) { echo.Send("/topic/bench.back", body); };
    int received = 0;
    client.OnBody = [&](const QByteArray&) { ++received; };
    const QByteArray body = SmallBody();
    for (auto _ : state) {
        const int before = received;
        client.Send("/topic/bench.there", body);
        if (!Pump([&] { return received > before; })) {
            state.SkipWithError("message lost");
            return;
        }
    }
}

// The client and the services stay up for every repetition, as they would in use.
struct PollSetup {
    CloudSimServices Services{[] {
        CloudSimServices::Options options;
        options.Broker = QStringLiteral("127.0.0.1:") + QString::number(Port);
        options.PingClients = false;
        return options;
    }()};
    QuietCloudApplication Application;
    CloudMainClass Core{&Application, QStringLiteral("Unitscope v2.0.16"), QStringLiteral("v2.0.16"),
                        CloudMainClass::Options{false, QStringLiteral("02-00-00-00-BE-01")}};
    QString LastAck;
    bool Up = false;

    PollSetup() {
        Services.Start();
        Core.SetBrokerServerInfo({QStringLiteral("127.0.0.1:") + QString::number(Port)}, QString(),
                                 QString());
        QObject::connect(
            &Core, &CloudMainClass::serviceMessage,
            [this](const QString&, const QString&, const QString& command, const QString& ackId) {
                if (command == QStringLiteral("Response.Ping"))
                    LastAck = ackId;
            });
        // The services listen before the client connects: its first poll goes out with CONNECTED.
        Up = Pump([this] { return Services.IsReady(); });
        Core.CountTimers(); // the first connection attempt
        Up = Up && Pump([this] { return Drain(), Core.MonitorOnline(); });
    }
    ~PollSetup() {
        if (Core.StompClient() != nullptr)
            Core.StompClient()->Close();
        Pump([this] { return !Core.Communication().SocketActive(); }, 2000);
        Services.Stop();
    }
    void Drain() {
        if (!Core.RxQueue.empty())
            Core.ProcessRxTimerEvent();
    }
};
std::unique_ptr<PollSetup> Poll;

void BM_CloudPollRoundTrip(benchmark::State& state) {
    if (!Poll)
        Poll = std::make_unique<PollSetup>();
    if (!Poll->Up) {
        state.SkipWithError("no broker or no monitor");
        return;
    }
    for (auto _ : state) {
        const QString id = QString::number(Poll->Core.MessageCounter);
        Poll->Core.SendCloudPoll(false);
        if (!Pump([&] { return Poll->Drain(), Poll->LastAck == id; })) {
            state.SkipWithError("poll not answered");
            return;
        }
    }
}

BENCHMARK(BM_BareStompSelf)->UseRealTime()->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareStompEcho)->UseRealTime()->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CloudPollRoundTrip)->UseRealTime()->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    DebugLog::instance().setCountdown(0);
    CloudBenchBroker broker("CloudPollBench");
    if (!broker.Started())
        return broker.ExitStatus();
    const int status = RunBenchmarks(argc, argv);
    Poll.reset();
    return status;
}
