// Firmware upload, backup and restore over loopback TCP against the simulated demo gateway, each
// set against the round trip of one 1 KiB write and its acknowledgement measured in the same run:
// one packet is in flight at a time, so the goal is packets x round trip (upload within 1.1x,
// backup and restore within 1.2x). A backup also writes its file (flushed to the disk before it
// counts as saved): exchange_ratio leaves that out, file_ms is its share.
#include "core/app/MainClass.h"
#include "core/backup/RestorePlanClass.h"
#include "core/backup/SettingsFileClass.h"
#include "core/backup/UnitBackupClass.h"
#include "core/backup/UnitRestoreClass.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/transport/CommunicationClass.h"
#include "core/unit/UnitInfoClass.h"
#include "sim/SimSite.h"
#include "support/BenchMain.h"
#include "support/SimSiteThread.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int GATEWAY_UNIT = 1;
constexpr int ROUND_TRIPS = 200;

// Runs the event loop until done() holds. It sleeps until an event arrives (a reply on the
// socket), so a round trip is measured as the program sees it, not rounded up to a timer tick;
// a slow tick only lets the deadline be seen.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The tool connected to the gateway over TCP, the gateway open.
struct Tool {
    QTemporaryDir Work;
    std::unique_ptr<MainClass> Main;
    UnitInfoClass* Unit = nullptr;
    int Acks = 0;
    int Sent = 0;

    bool Open(const SimSiteThread& site) {
        MainClass::Options options;
        options.WorkDir = Work.path();
        Main = std::make_unique<MainClass>(options);
        Main->CreateTransport();
        bool connected = false;
        const QMetaObject::Connection up = QObject::connect(
            &Main->Transport(), &CommunicationClass::tcpConnected, [&connected] { connected = true; });
        Main->Transport().Connect(site.Address.toString(), site.Port);
        const bool reached = RunUntil([&] { return connected; }, 5000);
        QObject::disconnect(up); // the flag lives on this stack only
        if (!reached)
            return false;
        UnitConfigHandlerClass& handler = Main->ConfigHandler();
        QObject::connect(&handler, &UnitConfigHandlerClass::writeAcknowledged, [this] { ++Acks; });
        QObject::connect(&handler, &UnitConfigHandlerClass::sendPacket, [this] { ++Sent; });
        Main->SendDiscovery(QString(), true);
        if (!RunUntil([&] { return !handler.Units().empty(); }, 5000))
            return false;
        Unit = handler.Units().front().get();
        handler.SetCurrentUnit(Unit, QString());
        return true;
    }

    // The unit restarts after taking new firmware and drops the connection: waits until it can be
    // reached again, as the tool's own wait for the new version does.
    bool Reconnect(const SimSiteThread& site) {
        CommunicationClass& transport = Main->Transport();
        RunUntil([&] { return !transport.IsTcpConnected(); }, 3000);
        bool connected = false;
        const QMetaObject::Connection up = QObject::connect(&transport, &CommunicationClass::tcpConnected,
                                                            [&connected] { connected = true; });
        const QDeadlineTimer deadline(15000);
        while (!connected && !deadline.hasExpired()) {
            if (!transport.IsRemoteConnectionOpen())
                transport.Connect(site.Address.toString(), site.Port);
            RunUntil([&connected] { return connected; }, 200);
        }
        QObject::disconnect(up);
        return connected;
    }

    // Median round trip of one write of a 1 KiB value and its acknowledgement, in seconds.
    double MedianRoundTrip() {
        UnitConfigHandlerClass& handler = Main->ConfigHandler();
        const QByteArray entry = ConfigEnvelopeClass::KeyEntry(4608, QByteArray(1024, 'r'));
        std::vector<double> times;
        for (int i = 0; i < ROUND_TRIPS; ++i) {
            const int before = Acks;
            QElapsedTimer elapsed;
            elapsed.start();
            handler.RequestKeys(entry, CONFIG_WRITE);
            if (!RunUntil([&] { return Acks > before; }, 5000))
                return 0;
            times.push_back(static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
        }
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    }
};

// 1,024 writes of 1 KiB, each sent from the handler of the previous acknowledgement: the send path
// the upload takes (the next packet leaves from inside the reply's handling), without the upload.
// Set against the isolated round trip it shows what that path itself costs.
void BM_ChainedWrites(benchmark::State& state) {
    SimSiteThread site(GATEWAY_UNIT);
    Tool tool;
    if (!site.Started || !tool.Open(site)) {
        state.SkipWithError("the simulated gateway could not be reached");
        return;
    }
    UnitConfigHandlerClass& handler = tool.Main->ConfigHandler();
    const QByteArray entry = ConfigEnvelopeClass::KeyEntry(4608, QByteArray(1024, 'r'));
    for (auto _ : state) {
        const int target = tool.Acks + 1024;
        const QMetaObject::Connection chain =
            QObject::connect(&handler, &UnitConfigHandlerClass::writeAcknowledged, [&] {
                if (tool.Acks < target)
                    handler.RequestKeys(entry, CONFIG_WRITE);
            });
        QElapsedTimer elapsed;
        elapsed.start();
        handler.RequestKeys(entry, CONFIG_WRITE);
        RunUntil([&] { return tool.Acks >= target; });
        QObject::disconnect(chain);
        const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["per_write_us"] = seconds / 1024 * 1e6;
    }
}
BENCHMARK(BM_ChainedWrites)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void Report(benchmark::State& state, double seconds, int packets, double roundTrip) {
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters["packets"] = packets;
    state.counters["round_trip_us"] = roundTrip * 1e6;
    state.counters["ratio"] = roundTrip > 0 ? seconds / (packets * roundTrip) : 0;
}

void BM_FirmwareUpload1MiB(benchmark::State& state) {
    SimSiteThread site(GATEWAY_UNIT);
    Tool tool;
    if (!site.Started || !tool.Open(site)) {
        state.SkipWithError("the simulated gateway could not be reached");
        return;
    }
    QByteArray bytes = "PRODUCT:RDM32 Q7 Gateway;PVER:4.2.1;";
    while (bytes.size() < 1024 * 1024)
        bytes.append(static_cast<char>(bytes.size() * 31));
    const FirmwareFileInfo file = FirmwareFileClass::Inspect(bytes);
    FirmwareUploadClass& upload = UnitJobsClass::Of(tool.Main->ConfigHandler()).Firmware();
    for (auto _ : state) {
        const double roundTrip = tool.MedianRoundTrip();
        bool ended = false;
        FirmwareUploadClass::State result = FirmwareUploadClass::State::Idle;
        std::string failure;
        QMetaObject::Connection connection = QObject::connect(
            &upload, &FirmwareUploadClass::finished, [&](FirmwareUploadClass::State s, const QString& text) {
                ended = true;
                result = s;
                failure = text.toStdString();
            });
        const int sentBefore = tool.Sent;
        QElapsedTimer elapsed;
        elapsed.start();
        upload.InitFlashHandler(file);
        RunUntil([&] { return ended; });
        const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
        if (result != FirmwareUploadClass::State::Updated) {
            state.SkipWithError(("the upload did not end with FIRMWARE_UPDATE_OK: " + failure).c_str());
            return;
        }
        Report(state, seconds, tool.Sent - sentBefore, roundTrip);
        state.PauseTiming();
        const bool back = tool.Reconnect(site);
        state.ResumeTiming();
        if (!back) {
            state.SkipWithError("the gateway could not be reached again after its restart");
            return;
        }
    }
}

void BM_BackupAndRestoreGateway(benchmark::State& state) {
    SimSiteThread site(GATEWAY_UNIT);
    Tool tool;
    if (!site.Started || !tool.Open(site)) {
        state.SkipWithError("the simulated gateway could not be reached");
        return;
    }
    UnitJobsClass& jobs = UnitJobsClass::Of(tool.Main->ConfigHandler());
    const bool restore = state.range(0) == 1;
    for (auto _ : state) {
        const double roundTrip = tool.MedianRoundTrip();
        bool ended = false;
        QString path;
        QMetaObject::Connection connection = QObject::connect(
            &jobs.Backup(), &UnitBackupClass::finished, [&](bool, const QString&, const QString& written) {
                ended = true;
                path = written;
            });
        int sentBefore = tool.Sent;
        QElapsedTimer elapsed;
        elapsed.start();
        jobs.Backup().StartBackup(true, QString());
        RunUntil([&] { return ended; });
        double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
        if (path.isEmpty()) {
            state.SkipWithError("the backup wrote no file");
            return;
        }
        if (!restore) {
            const int packets = tool.Sent - sentBefore;
            Report(state, seconds, packets, roundTrip);
            // The file again, on its own: building, printing and writing it.
            state.PauseTiming();
            QElapsedTimer file;
            file.start();
            QString reason;
            SettingsFileClass::Write(
                path + QStringLiteral(".again"),
                SettingsFileClass::Print(
                    SettingsFileClass::Build(*tool.Unit, QDateTime::currentDateTime()).get()),
                reason);
            const double fileSeconds = static_cast<double>(file.nsecsElapsed()) / 1e9;
            state.ResumeTiming();
            state.counters["file_ms"] = fileSeconds * 1e3;
            state.counters["exchange_ratio"] =
                roundTrip > 0 ? std::max(0.0, seconds - fileSeconds) / (packets * roundTrip) : 0;
            continue;
        }
        QString reason;
        const SettingsFileClass::Document document = SettingsFileClass::Load(path, reason);
        const RestorePlanClass plan =
            RestorePlanClass::FromDocument(document.get(), RestorePlanClass::ALL_SECTIONS, 0);
        ended = false;
        connection = QObject::connect(&jobs.Restore(), &UnitRestoreClass::finished, [&] { ended = true; });
        sentBefore = tool.Sent;
        elapsed.restart();
        jobs.Restore().StartRestore(plan);
        RunUntil([&] { return ended; });
        seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
        Report(state, seconds, tool.Sent - sentBefore, roundTrip);
    }
}

} // namespace

BENCHMARK(BM_FirmwareUpload1MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupAndRestoreGateway)
    ->ArgName("restore")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

UNITSCOPE_BENCHMARK_MAIN()
