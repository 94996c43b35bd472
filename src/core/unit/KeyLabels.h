#pragma once

#include "core/unit/KeyDefinitionTable.h"

#include <QString>
#include <cstdint>

// Which of the key table's two labels the program shows. The choice is made once for the whole
// program (the main window's "Language" box, the command line's --swedish) and read wherever a key
// is named to the user; log lines, settings files and the protocol keep the English label.
enum class LabelLanguage : int { English = 0, Swedish = 1 };

namespace KeyLabels {

LabelLanguage CurrentLanguage();
void SetCurrentLanguage(LabelLanguage language);

// The key's label in the language; a key without a Swedish label shows its English one.
QString LabelOf(const KeyDefinition& definition, LabelLanguage language);
inline QString LabelOf(const KeyDefinition& definition) {
    return LabelOf(definition, CurrentLanguage());
}
// The same by key id; empty for an id the table does not know.
QString LabelOfKey(int keyId, LabelLanguage language);
inline QString LabelOfKey(int keyId) {
    return LabelOfKey(keyId, CurrentLanguage());
}

// The slot of the first key whose English or Swedish label is the text: English before Swedish,
// and exact matches before matches that ignore case, so a label differing only in case or language
// from another key's still reaches its own key. accept filters the slots searched (input keys
// only, for instance); KEY_NOT_FOUND when nothing matches.
uint16_t FindSlotByAnyLabel(const QString& text, bool (*accept)(const KeyDefinition&) = nullptr);

} // namespace KeyLabels
