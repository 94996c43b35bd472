#pragma once

#include "core/unit/KeyLabels.h"
#include "gui/unit/KeyLookup.h"

#include <QString>

// A settings row is found again by its caption, the key's English label, wherever the window
// looks it up (editors, pending marks, copy). Only what is painted follows the chosen language:
// the caption of a key row in the current language, any other caption (an input address, an
// unknown key) as it is.
inline QString ShownCaption(const QString& caption) {
    if (KeyLabels::CurrentLanguage() == LabelLanguage::English)
        return caption;
    const uint16_t slot = KeyLookup::SlotOfLabel(caption);
    return slot == KEY_NOT_FOUND ? caption : KeyLabels::LabelOf(KeyDefinitionAt(slot));
}
