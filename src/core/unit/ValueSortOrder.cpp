#include "core/unit/ValueSortOrder.h"

#include <QRegularExpression>

namespace {

enum Kind { KIND_NUMBER = 0, KIND_ADDRESS = 1, KIND_TEXT = 2 };

struct SortKey {
    Kind KindOf = KIND_TEXT;
    qint64 Value = 0;
};

SortKey KeyOf(const QString& text) {
    // A number alone or followed by a unit after a blank; "2nd floor" or "10a" stay texts.
    static const QRegularExpression number(QStringLiteral("^([+-]?[0-9]{1,18})(?: .*)?$"));
    static const QRegularExpression address(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QString trimmed = text.trimmed();
    // Most cells of a text column start with a letter: no pattern needs to look at them.
    if (trimmed.isEmpty() ||
        !(trimmed.at(0).isDigit() || trimmed.at(0) == QLatin1Char('-') || trimmed.at(0) == QLatin1Char('+')))
        return {};
    const QRegularExpressionMatch numberMatch = number.match(trimmed);
    if (numberMatch.hasMatch())
        return {KIND_NUMBER, numberMatch.captured(1).toLongLong()};
    const QRegularExpressionMatch addressMatch = address.match(trimmed);
    if (addressMatch.hasMatch()) {
        qint64 value = 0;
        for (int i = 1; i <= 4; ++i) {
            const int octet = addressMatch.captured(i).toInt();
            if (octet > 255)
                return {};
            value = value * 256 + octet;
        }
        return {KIND_ADDRESS, value};
    }
    return {};
}

} // namespace

int ValueSortOrder::Compare(const QString& a, const QString& b) {
    const SortKey x = KeyOf(a);
    const SortKey y = KeyOf(b);
    if (x.KindOf != y.KindOf)
        return x.KindOf < y.KindOf ? -1 : 1;
    if (x.Value != y.Value)
        return x.Value < y.Value ? -1 : 1;
    return a.compare(b, Qt::CaseInsensitive);
}
