#pragma once

#include "core/app/DebugLog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <cstdint>
#include <cstdlib>

// What every fuzz target shares. The core's objects live on one thread with an application object,
// as in the program; a run has a scratch home of its own, so whatever the core saves (settings,
// downloads) never lands in the user's folders, and the debug log stays shut so millions of inputs
// write nothing. (The working folder stays: libFuzzer reads the corpus folders named relative to
// it after this; scripts/fuzz.sh starts every target in a scratch folder.)
inline void FuzzStartCore() {
    static char name[] = "unitscope-fuzz";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    static QByteArray scratch = QDir::tempPath().toLocal8Bit() + "/unitscope-fuzz-XXXXXX";
    if (mkdtemp(scratch.data()) != nullptr)
        qputenv("HOME", scratch);
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    DebugLog::instance().setCountdown(0);
}

// Objects the core handed to deleteLater during one input are gone before the next starts, so a
// leak check sees only what really leaked.
inline void FuzzFinishInput() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// libFuzzer calls this once before the first input; every target includes this header once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartCore();
    return 0;
}

inline QByteArray FuzzBytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Several pieces in one input (packets, files, arguments) are separated by this mark; the fuzzer
// learns it from the comparisons and from the seeds.
inline QList<QByteArray> FuzzSplit(const QByteArray& bytes, const QByteArray& mark) {
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = bytes.indexOf(mark, from);
        if (at < 0) {
            pieces.append(bytes.mid(from));
            return pieces;
        }
        pieces.append(bytes.mid(from, at - from));
        from = at + mark.size();
    }
}

inline const QByteArray FUZZ_PIECE_MARK = QByteArrayLiteral("\xFE\xED\xFA\xCE");
