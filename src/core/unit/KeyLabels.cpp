/*
 * Keeps the program-wide label language in one file-local variable and looks up key labels in the
 * key table. Lookups go by definition or by id, and in reverse from a label text to a table slot;
 * the inline overloads in the header read the stored language.
 */
#include "core/unit/KeyLabels.h"

namespace {

LabelLanguage Current = LabelLanguage::English;

} // namespace

namespace KeyLabels {

LabelLanguage CurrentLanguage() {
    return Current;
}

void SetCurrentLanguage(LabelLanguage language) {
    Current = language;
}

QString LabelOf(const KeyDefinition& definition, LabelLanguage language) {
    // A Swedish request for a key with an empty Swedish label gets the English one, so switching
    // language never blanks a label that exists in English.
    if (language == LabelLanguage::Swedish && !definition.LabelSwedish.isEmpty())
        return definition.LabelSwedish;
    return definition.Label;
}

QString LabelOfKey(int keyId, LabelLanguage language) {
    const uint16_t slot = FindKeyIndex(keyId);
    return slot == KEY_NOT_FOUND ? QString() : LabelOf(KeyDefinitionAt(slot), language);
}

uint16_t FindSlotByAnyLabel(const QString& text, bool (*accept)(const KeyDefinition&)) {
    if (text.isEmpty())
        return KEY_NOT_FOUND;
    // The search runs four passes in this order: exact English, exact Swedish, English ignoring
    // case, Swedish ignoring case. Within a pass the lowest slot wins, and an empty text or label
    // never matches.
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const bool swedish : {false, true}) {
            for (int slot = 0; slot < KEY_TABLE_SLOTS; ++slot) {
                const KeyDefinition& definition = KeyDefinitionAt(slot);
                if (definition.Id == 0 || (accept != nullptr && !accept(definition)))
                    continue;
                const QString& label = swedish ? definition.LabelSwedish : definition.Label;
                if (!label.isEmpty() && label.compare(text, sensitivity) == 0)
                    return static_cast<uint16_t>(slot);
            }
        }
    }
    return KEY_NOT_FOUND;
}

} // namespace KeyLabels
