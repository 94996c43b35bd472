// The device list window against the core alone: a download of 700 devices, page by page, parsed
// by the core only, and parsed with the list window open (rows, signal bars and count brought up to
// date as the pages arrive). The goal: the window's run within 2 x the core's. A second window run
// also draws the list once at the end, to show what a frame of it costs.
//
// Needs the windows library; runs offscreen.
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/radio/RadioListModel.h"
#include "gui/status/TFormInfoList.h"
#include "support/BenchMain.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int DEVICES = 700;
constexpr int PAGE_BYTES = 1300;

void U8(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF));
}
void U16(QByteArray& b, int v) {
    U8(b, v >> 8);
    U8(b, v);
}

// A device record with the extended payload block, as a gateway sends it.
QByteArray DeviceRecord(int pos) {
    QByteArray b;
    U16(b, pos);
    U16(b, 0x0012);
    U16(b, 0x4B00);
    U16(b, pos >> 16);
    U16(b, pos);
    U16(b, 0x1000 + pos);                                                     // NWK
    U16(b, pos < 30 ? (pos == 0 ? 0 : 0x1000 + pos - 1) : 0x1000 + pos % 30); // parent
    U8(b, pos % 7 == 0 ? 0x80 : 0x00);                                        // status
    U8(b, -40 - pos % 50);                                                    // RSSI at the gateway
    U8(b, -45 - pos % 50);                                                    // RSSI at the device
    U16(b, 1200 + pos % 500);                                                 // battery
    U8(b, 0x00);
    U16(b, pos % 7 == 0 ? 0 : 0x0E10); // timeout timer, 24 bits
    U16(b, pos % 40);                  // resends
    U16(b, 60);
    U8(b, 1);
    U8(b, 1);
    U16(b, 21);
    U8(b, pos % 6 + 1); // HW
    U8(b, 2);
    U8(b, 14);
    U8(b, 19);
    U8(b, 11);
    U8(b, 4);
    QByteArray block;
    U8(block, pos % 5); // zone
    U8(block, 0);
    U8(block, 0);
    U16(block, 0x0834);
    block.append("Detector ");
    block.append(QByteArray::number(pos));
    U8(block, 0x1F);
    U8(block, 0x05);
    U8(block, 6);
    U8(block, 2);
    U16(block, 0x0015);
    U16(block, pos % 4);
    for (int parent : {0xFFFF, 0x1001, 0x1002, 0})
        U16(block, parent);
    U16(block, 2);
    U8(b, 0xFD);
    U8(b, static_cast<int>(block.size()));
    b.append(block);
    return b;
}

// The pages of a 700-device table; the last record of the last page carries Pos 0 to end it.
QList<QByteArray> Pages() {
    QList<QByteArray> pages;
    QByteArray page;
    for (int pos = 1; pos <= DEVICES; ++pos) {
        const QByteArray record = DeviceRecord(pos == DEVICES ? 0 : pos);
        if (page.size() + record.size() > PAGE_BYTES) {
            pages.append(page);
            page.clear();
        }
        page.append(record);
    }
    pages.append(page);
    return pages;
}

struct Tool {
    Tool() {
        MainClass::Options options;
        options.WorkDir = WorkDir.path();
        Main = std::make_unique<MainClass>(options);
        Main->CreateTransport();
        Unit = Main->ConfigHandler().FindOrCreateUnit(QStringLiteral("02-3C-A7-00-03-02"),
                                                      QStringLiteral("127.0.0.3"));
        // Over a TCP connection that is not there: requests go nowhere, only the work is measured.
        Unit->SocketType = UnitInfoClass::SOCKET_TCP;
        Main->ConfigHandler().SetCurrentUnit(Unit, QString());
    }
    void Download(const QList<QByteArray>& pages) {
        Unit->ClearDevices();
        RadioPayloadsClass& radio = Main->ConfigHandler().Radio();
        for (const QByteArray& page : pages)
            radio.ParseIEEEUnits(*Unit, static_cast<int>(page.size()), page);
    }

    QTemporaryDir WorkDir;
    std::unique_ptr<MainClass> Main;
    UnitInfoClass* Unit = nullptr;
};

void DeviceList_CoreOnly(benchmark::State& state) {
    Tool tool;
    const QList<QByteArray> pages = Pages();
    for (auto _ : state)
        tool.Download(pages);
    state.counters["devices"] = static_cast<double>(tool.Unit->Devices.size());
    state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(DeviceList_CoreOnly)->Unit(benchmark::kMillisecond);

// The download with the list window open; drawn says whether each run ends with the list painted
// once (the rows on screen have their texts made and their bars drawn).
void RunWithWindow(benchmark::State& state, bool drawn) {
    Tool tool;
    const QList<QByteArray> pages = Pages();
    TFormInfoList list(*tool.Main);
    list.resize(1400, 700);
    list.ShowDevices();
    for (auto _ : state) {
        // "Refresh" empties the rows; that is the button's work, not the download's.
        state.PauseTiming();
        list.RefreshRadioList();
        state.ResumeTiming();
        tool.Download(pages);
        QApplication::processEvents();
        if (drawn)
            benchmark::DoNotOptimize(list.RadioList()->viewport()->grab());
    }
    state.counters["rows"] = list.RadioRows().rowCount();
    if (list.CountLabel()->text() != QStringLiteral("Count: %1").arg(DEVICES))
        state.SkipWithError("the count label is behind");
}

// Rows and count up to date after the download, as the goal counts it.
void DeviceList_WithWindow(benchmark::State& state) {
    RunWithWindow(state, false);
}
BENCHMARK(DeviceList_WithWindow)->Unit(benchmark::kMillisecond);

// The same plus one frame of the list drawn: a cost per frame, the same for 70 or 700 devices.
void DeviceList_WithWindowDrawn(benchmark::State& state) {
    RunWithWindow(state, true);
}
BENCHMARK(DeviceList_WithWindowDrawn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DebugLog::instance().setCountdown(0);
    return RunBenchmarks(argc, argv);
}
