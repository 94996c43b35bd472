/*
 * Orders list cells so that whole numbers sort by value ahead of all other text, and the rest
 * compares as text without regard to case.
 */
#include "core/radio/ListSortOrder.h"

namespace ListSortOrder {

bool ParseInteger(const QString& text, qint64& value) {
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')))
        i = 1;
    const qsizetype digits = text.size() - i;
    // At most 18 digits keeps every accepted value below the qint64 limit, so toLongLong cannot
    // overflow; empty text or a bare sign is rejected.
    if (digits < 1 || digits > 18)
        return false;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return false;
    value = text.toLongLong();
    return true;
}

int Compare(const QString& a, const QString& b, bool textOnly) {
    if (!textOnly) {
        qint64 x = 0;
        qint64 y = 0;
        const bool aNumber = ParseInteger(a, x);
        const bool bNumber = ParseInteger(b, y);
        if (aNumber && bNumber)
            return x < y ? -1 : (x > y ? 1 : 0);
        // When only one side is a number, it sorts first: "10" comes before "1a".
        if (aNumber != bNumber)
            return aNumber ? -1 : 1;
    }
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace ListSortOrder
