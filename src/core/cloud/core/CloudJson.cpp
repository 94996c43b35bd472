/*
 * Thin wrappers over cJSON that read and build the cloud envelope. Parse and ToString bracket a
 * tree's life, Text, Object and Array read members of a parsed object, and AddText builds new
 * ones. Every reader first checks that it was given an object, so a null or non-object parent
 * gives an empty or null result instead of a lookup.
 */
#include "core/cloud/core/CloudJson.h"

#include <cmath>
#include <cstdlib>

namespace CloudJson {

Ptr Parse(const QByteArray& bytes) {
    // Empty bytes give null without calling cJSON; otherwise the explicit length lets cJSON parse
    // without a terminating zero.
    if (bytes.isEmpty())
        return nullptr;
    return Ptr(cJSON_ParseWithLength(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString Text(const cJSON* object, const char* name) {
    if (object == nullptr || !cJSON_IsObject(object))
        return {};
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsString(item) && item->valuestring != nullptr)
        return QString::fromLatin1(item->valuestring);
    if (cJSON_IsNumber(item)) {
        // Numbers keep only their integer part: 12.9 gives "12" and -3.7 gives "-3"; NaN or
        // infinity give an empty text.
        const double whole = std::trunc(item->valuedouble);
        if (!std::isfinite(whole))
            return {};
        return QString::number(whole, 'f', 0);
    }
    return {};
}

cJSON* Object(const cJSON* object, const char* name) {
    if (object == nullptr || !cJSON_IsObject(object))
        return nullptr;
    cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsObject(item) ? item : nullptr;
}

cJSON* Array(const cJSON* object, const char* name) {
    if (object == nullptr || !cJSON_IsObject(object))
        return nullptr;
    cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsArray(item) ? item : nullptr;
}

void AddText(cJSON* object, const char* name, const QString& value) {
    cJSON_AddItemToObject(object, name, cJSON_CreateString(value.toLatin1().constData()));
}

QByteArray ToString(Ptr tree) {
    if (!tree)
        return {};
    // The tree stays owned by the parameter and is deleted when the function returns; the printed
    // buffer is cJSON's and goes back through cJSON_free once it has been copied.
    char* printed = cJSON_Print(tree.get());
    if (printed == nullptr)
        return {};
    QByteArray text(printed);
    cJSON_free(printed);
    return text;
}

} // namespace CloudJson
