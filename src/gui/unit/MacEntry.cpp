/*
 * Turns the text typed into the "Set Mac" box into an address of six pairs joined by "-", or gives
 * a reason in plain words why it is not one. Parse keeps only the hexadecimal digits, adds the
 * fixed prefix when just the last three pairs were typed, and checks that the result has twelve
 * digits and starts with the prefix.
 */
#include "gui/unit/MacEntry.h"

namespace {

constexpr int PAIRS = 6;
constexpr int PREFIX_PAIRS = 3;

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

std::optional<QString> MacEntry::Parse(const QString& typed, QString& problem) {
    const QString shown = typed.trimmed();
    QString digits;
    // The text is upper-cased before the check, so lower-case digits pass. "-", ":" and " " are
    // dropped anywhere in it, so "00:01 2f" gives "00012F".
    for (const QChar c : shown.toUpper()) {
        if (c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char(' '))
            continue;
        if (!IsHexDigit(c)) {
            problem = QStringLiteral("\"%1\" is not a MAC address: it holds \"%2\", and only the digits 0-9 "
                                     "and A-F can be part of one.")
                          .arg(shown, c);
            return std::nullopt;
        }
        digits.append(c);
    }
    const QString prefixDigits = QString(FIXED_PREFIX).remove(QLatin1Char('-'));
    // The box starts with the prefix: a text that still begins with it is a whole address.
    const bool whole =
        QString(shown).toUpper().replace(QLatin1Char(':'), QLatin1Char('-')).startsWith(FIXED_PREFIX);
    // A text that begins with the prefix must hold all twelve digits. The message counts only the
    // digits after the prefix, so "02-3C-A7-00-01" reports 4.
    if (whole && digits.size() != 2 * PAIRS) {
        problem =
            QStringLiteral("\"%1\" is not a MAC address: after %2 it has %3 of the 6 hexadecimal digits "
                           "it needs (three pairs, for example 00-01-2F).")
                .arg(shown, FIXED_PREFIX)
                .arg(digits.size() - prefixDigits.size());
        return std::nullopt;
    }
    // Exactly six digits typed without the prefix get its digits put in front: "00012F" becomes
    // twelve digits.
    if (!whole && digits.size() == 2 * (PAIRS - PREFIX_PAIRS))
        digits.prepend(prefixDigits);
    if (digits.size() != 2 * PAIRS) {
        problem =
            QStringLiteral("\"%1\" is not a MAC address: it has %2 hexadecimal digits. Type the three "
                           "pairs that follow %3 (6 digits, for example 00-01-2F), or the whole address "
                           "(12 digits).")
                .arg(shown)
                .arg(digits.size())
                .arg(FIXED_PREFIX);
        return std::nullopt;
    }
    // Reached only by twelve digits whose text did not begin with the prefix, such as twelve
    // digits typed with no separators. Those must still start with the prefix's digits.
    if (!digits.startsWith(prefixDigits)) {
        problem = QStringLiteral("\"%1\" does not start with %2, which every unit's MAC address starts with.")
                      .arg(shown, FIXED_PREFIX);
        return std::nullopt;
    }
    // Rebuilds the digits as six pairs of two, with "-" between the pairs.
    QString mac;
    for (int i = 0; i < PAIRS; ++i) {
        if (i > 0)
            mac.append(QLatin1Char('-'));
        mac.append(digits.mid(2 * i, 2));
    }
    return mac;
}
