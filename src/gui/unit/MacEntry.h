#pragma once

#include <QString>
#include <optional>

// What "Set Mac" makes of the text typed into its box. Every unit's address starts with the maker's
// fixed prefix, so the technician may type only the last three pairs; a whole address must keep the
// prefix. Pairs may be joined by "-", ":" or nothing, in either case.
namespace MacEntry {

inline const QString FIXED_PREFIX = QStringLiteral("02-3C-A7-");

// The address as the unit takes it ("02-3C-A7-00-01-2F"), or nothing with the reason in plain words.
std::optional<QString> Parse(const QString& typed, QString& problem);

} // namespace MacEntry
