#pragma once

#include <QString>
#include <QtGlobal>

// The rule that ends a paged list download (event log, debug log, device list, ARP table): a unit
// answers each page with the position of the next one, and a unit whose position does not move on
// (or goes round in circles) would otherwise be asked for ever while the collected bytes grow
// without bound. A list stops when the next position asked for is not greater than the last one,
// after MAX_PAGES pages, or once MAX_BYTES bytes were collected. The config handler keeps one
// guard per list key, so the windows, the backup and the command line all follow the same rule.
class ListPagingGuard {
public:
    static constexpr int MAX_PAGES = 4096;
    static constexpr qint64 MAX_BYTES = qint64(16) * 1024 * 1024;

    // A download begins with a request of this position (0 for the whole list).
    void Start(quint32 position);
    // A page of the list arrived holding this many value bytes.
    void PageArrived(qsizetype bytes);
    // The next page is about to be asked for. Empty when it may go (the position is remembered),
    // otherwise why the list stops; a stopped list stays stopped until the next Start. A page that
    // arrives with no download running (one started elsewhere, or begun before the program) counts
    // as a download from position 0.
    QString CheckNext(quint32 position);
    // The unit said the list is complete (a stopped list stays stopped).
    void Finish() {
        if (State == Running)
            State = Idle;
    }

    bool IsRunning() const { return State == Running; }
    bool IsStopped() const { return State == Stopped; }
    int Pages() const { return PageCount; }
    qint64 Bytes() const { return ByteCount; }
    quint32 LastPosition() const { return Last; }

private:
    enum { Idle, Running, Stopped } State = Idle;
    quint32 Last = 0;
    int PageCount = 0;
    qint64 ByteCount = 0;
};
