/*
 * Tracks one paged download. Start resets the counters, PageArrived adds each page's bytes, and
 * CheckNext decides whether the next position may be asked for. Once stopped, a list stays stopped
 * until the next Start.
 */
#include "core/protocol/ListPagingGuard.h"

void ListPagingGuard::Start(quint32 position) {
    State = Running;
    Last = position;
    PageCount = 0;
    ByteCount = 0;
}

void ListPagingGuard::PageArrived(qsizetype bytes) {
    ++PageCount;
    ByteCount += qMax<qsizetype>(bytes, 0);
}

QString ListPagingGuard::CheckNext(quint32 position) {
    // With no download running (never started, or after Finish), the guard restarts from position
    // 0. It keeps the counts already made, so such pages still count toward the limits.
    if (State == Idle) {
        const int pages = PageCount;
        const qint64 bytes = ByteCount;
        Start(0);
        PageCount = pages;
        ByteCount = bytes;
    }
    QString reason;
    if (State == Stopped)
        reason = QStringLiteral("The list was stopped before");
    else if (position <= Last)
        reason = QStringLiteral("Next position ") + QString::number(position) +
                 QStringLiteral(" does not follow ") + QString::number(Last);
    else if (PageCount >= MAX_PAGES)
        reason = QString::number(PageCount) + QStringLiteral(" pages received");
    else if (ByteCount >= MAX_BYTES)
        reason = QString::number(ByteCount) + QStringLiteral(" bytes collected");
    if (!reason.isEmpty()) {
        State = Stopped;
        return reason;
    }
    Last = position;
    return reason;
}
