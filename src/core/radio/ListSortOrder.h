#pragma once

#include <QString>

// The order of the list window's column sort: cells that are whole decimal numbers come first, by
// value; then every other cell, as text without regard to letter case. Unlike comparing numbers
// only when both cells happen to be numbers, this is a strict weak order ("2" < "10" < "1a" < "2"
// can never happen), which the sort needs to be well defined.
namespace ListSortOrder {

// A whole decimal number (an optional sign and up to 18 digits), or false.
bool ParseInteger(const QString& text, qint64& value);

// Negative, zero or positive as a sorts before, with or after b. textOnly compares as text
// (the first column of a list, which holds zero-padded positions or ids).
int Compare(const QString& a, const QString& b, bool textOnly);
inline bool Less(const QString& a, const QString& b, bool textOnly) {
    return Compare(a, b, textOnly) < 0;
}

} // namespace ListSortOrder
