// A 10 MiB download through a real ActiveMQ broker on loopback, from the scripted update service
// to the cloud core (GET, then one NEXT and one chunk per 100 KiB, CLOSE), next to the round trip
// of one 100 KiB message through the same broker with bare STOMP clients, measured in the same
// run. The goal: the download takes at most twice (chunks x median round trip); the download's
// counters say whether each run met it. The core's receive queue is drained as soon as something
// is queued (in use a 100 ms timer drains it), so the figure shows the transfer's own work.

#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "core/cloud/transfer/FileTransfer.h"
#include "core/cloud/transfer/TransferCodec.h"
#include "sim/CloudSimServices.h"
#include "support/BenchMain.h"
#include "support/CloudBenchBroker.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 FILE_BYTES = 10 * 1024 * 1024;
constexpr int MESSAGE_BYTES = 100 * 1024;

// The median of a few 100 KiB round trips (client -> broker -> echo -> broker -> client), in ms.
double MedianRoundTripMs(int samples) {
    BareClient client("client");
    BareClient echo("echo");
    if (!client.Ready() || !echo.Ready() || !client.Subscribe("/topic/bench.back") ||
        !echo.Subscribe("/topic/bench.there"))
        return -1;
    echo.OnBody = [&](const QByteArray& body) { echo.Send("/topic/bench.back", body); };
    int received = 0;
    client.OnBody = [&](const QByteArray&) { ++received; };
    const QByteArray body(MESSAGE_BYTES, 'A');
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int before = received;
        client.Send("/topic/bench.there", body);
        if (!Pump([&] { return received > before; }))
            return -1;
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The services, the file and the client stay up for every repetition.
struct DownloadSetup {
    QTemporaryDir Files;
    QTemporaryDir Work;
    std::unique_ptr<CloudSimServices> Services;
    QuietCloudApplication Application;
    CloudMainClass Core{&Application, QStringLiteral("Unitscope v2.0.16"), QStringLiteral("v2.0.16"),
                        CloudMainClass::Options{false, QStringLiteral("02-00-00-00-BE-02")}};
    bool Up = false;
    int State = -1;

    DownloadSetup() {
        QFile file(Files.filePath(QStringLiteral("big.bin")));
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray bytes(FILE_BYTES, Qt::Uninitialized);
        for (qint64 i = 0; i < FILE_BYTES; ++i)
            bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
        file.write(bytes);
        file.close();
        CloudSimServices::Options options;
        options.Broker = QStringLiteral("127.0.0.1:") + QString::number(Port);
        options.PingClients = false;
        options.FilesFolder = Files.path();
        Services = std::make_unique<CloudSimServices>(options);
        Services->Start();
        Core.SetBrokerServerInfo({options.Broker}, QString(), QString());
        QObject::connect(&Core, &CloudMainClass::transferStatus,
                         [this](const QString&, int state, quint64, quint64, const QString&) {
                             if (state >= FileTransfer::STATE_COMPLETE)
                                 State = state;
                         });
        Up = Pump([this] { return Services->IsReady(); });
        Core.CountTimers();
        Up = Up && Pump([this] { return Drain(), Core.MonitorOnline(); });
    }
    ~DownloadSetup() {
        if (Core.StompClient() != nullptr)
            Core.StompClient()->Close();
        Pump([this] { return !Core.Communication().SocketActive(); }, 2000);
        if (Services)
            Services->Stop();
    }
    void Drain() {
        if (!Core.RxQueue.empty())
            Core.ProcessRxTimerEvent();
    }
    bool Download() {
        State = -1;
        if (Core.RequestUpdateFile(QStringLiteral("Bench|Software|big.bin"),
                                   Work.filePath(QStringLiteral("big.bin")),
                                   CloudSimServices::UPDATE_ID) == nullptr)
            return false;
        return Pump([this] { return Drain(), State >= 0; }, 60000) && State == FileTransfer::STATE_COMPLETE;
    }
};
std::unique_ptr<DownloadSetup> Setup;

void BM_CloudDownload10MiB(benchmark::State& state) {
    const double roundTripMs = MedianRoundTripMs(21);
    if (roundTripMs < 0) {
        state.SkipWithError("no broker");
        return;
    }
    if (!Setup)
        Setup = std::make_unique<DownloadSetup>();
    if (!Setup->Up) {
        state.SkipWithError("no broker or no services");
        return;
    }
    const int chunks =
        static_cast<int>((FILE_BYTES + TransferCodec::CHUNK_BYTES - 1) / TransferCodec::CHUNK_BYTES);
    const double limitMs = 2.0 * chunks * roundTripMs;
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!Setup->Download()) {
            state.SkipWithError("download did not complete");
            return;
        }
        worstMs = std::max(worstMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["chunks"] = chunks;
    state.counters["rt100KiB_ms"] = roundTripMs;
    state.counters["goal_ms"] = limitMs;
    state.counters["worst_ms"] = worstMs;
    state.counters["within_goal"] = worstMs <= limitMs ? 1 : 0;
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}

BENCHMARK(BM_CloudDownload10MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    DebugLog::instance().setCountdown(0);
    CloudBenchBroker broker("CloudTransferBench");
    if (!broker.Started())
        return broker.ExitStatus();
    const int status = RunBenchmarks(argc, argv);
    Setup.reset();
    return status;
}
