#pragma once

#include <QByteArray>
#include <QString>
#include <cjson/cJSON.h>
#include <memory>

// The cloud envelope is JSON handled with cJSON. These helpers keep cJSON's ownership rules in one
// place: a tree is owned by a CloudJsonPtr until it is handed to cJSON (added to a parent) or
// printed with cJSONToString.
namespace CloudJson {

struct Deleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using Ptr = std::unique_ptr<cJSON, Deleter>;

// Parses exactly these bytes (no terminating zero needed); null when they are not JSON.
Ptr Parse(const QByteArray& bytes);

// A member's text: a string as is, a number as the decimal text of its integer part, anything
// else (or a missing member) as an empty text. Names match exactly.
QString Text(const cJSON* object, const char* name);
// The object or array member of that exact name, or null.
cJSON* Object(const cJSON* object, const char* name);
cJSON* Array(const cJSON* object, const char* name);

// Adds a string member; texts are one character per byte.
void AddText(cJSON* object, const char* name, const QString& value);

// Prints the tree in cJSON's formatted layout, releases it and returns the bytes. Empty when it
// could not be printed.
QByteArray ToString(Ptr tree);

} // namespace CloudJson
