#pragma once

#include <QString>

// The order of a list column as a technician reads it: a cell that starts with a whole number
// ("42", "-59 dBm", "162 kb (12 packets)") sorts by that number; an IPv4 address by its four
// numbers (10.0.0.11 before 10.0.0.100); any other text without regard to letter case. Numbers
// come first, then addresses, then texts, and cells equal by value fall back to their text, so
// the order is strict whatever mix a column holds.
namespace ValueSortOrder {

// Negative, zero or positive as a sorts before, with or after b.
int Compare(const QString& a, const QString& b);

} // namespace ValueSortOrder
