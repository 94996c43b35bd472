/*
 * Gathers the edits entered in the "New Value" editors into a list of pending changes, each with
 * its menu, label, current value and new value in readable form. Collect sorts the list by menu.
 * CountByMenu counts it per menu name, and PendingCountDelegate shows such counts beside the menu
 * names in a view. UnitTitle names the unit by MAC and owner.
 */
#include "gui/unit/PendingChanges.h"

#include "core/unit/FormatKeyValue.h"
#include "core/unit/InputKeyText.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyEditTexts.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/KeyEditors.h"
#include "gui/unit/KeyLookup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

namespace {

// The new value as the user reads it: a choice by its text (not the index that is sent), an address
// without the mask's blanks, a list of lines on one line.
QString ShownNewValue(QWidget* editor, int typeCode, const QString& sentText) {
    // Drop-downs show the item's text. For a choice key, ReadChange sends the item index minus
    // one, so the index is not what the user should read.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return combo->currentText();
    // ReadChange joined the lines with "\r\n". They are shown here on one line, separated by "; ".
    if (qobject_cast<QPlainTextEdit*>(editor) != nullptr)
        return sentText.split(QStringLiteral("\r\n")).join(QStringLiteral("; "));
    if (typeCode == KEY_KIND_IPV4)
        return QString(sentText).remove(QLatin1Char(' '));
    return sentText;
}

// Keys that belong to no menu are grouped under "Other".
QString MenuName(int keyId) {
    const KeyMenu menu = KeyMenuOfKey(keyId);
    return menu == MENU_NONE ? QStringLiteral("Other") : QString::fromLatin1(KeyMenuRangeOf(menu).Name);
}

} // namespace

namespace PendingChanges {

QList<PendingChange> Collect(const UnitInfoClass& unit) {
    QList<PendingChange> changes;
    for (const KeyObjectClass* key : unit.Keys) {
        auto* editor = qobject_cast<QWidget*>(key->Editor.data());
        // Keys with no editor are skipped, as are keys with no definition and keys whose editor
        // holds no change by ReadChange's rules.
        if (editor == nullptr)
            continue;
        const uint16_t slot = KeyLookup::SlotOfKey(key->Id);
        if (slot == KEY_NOT_FOUND)
            continue;
        const KeyDefinition& definition = KeyDefinitionAt(slot);
        QString sent;
        if (!KeyEditors::ReadChange(editor, definition.Type, sent))
            continue;
        PendingChange change;
        change.KeyId = key->Id;
        change.Editor = editor;
        change.Menu = MenuName(key->Id);
        change.Label = definition.Label;
        change.New = ShownNewValue(editor, definition.Type, sent);
        const InputObjectClass* input = nullptr;
        // Input keys other than the input address take the address that CreateEditor stored on the
        // editor, both for the label and to find the input. When that input is not found, the
        // current value falls back to FormatKeyValue.
        if (UnitInfoClass::IsInputKey(key->Id) && key->Id != KeyIds::KEY_INPUT_ADDRESS) {
            change.InputAddress = editor->property(KeyEditors::PROPERTY_INPUT_ADDRESS).toString();
            change.Label += QStringLiteral(" (input ") + change.InputAddress + QLatin1Char(')');
            input = unit.FindInput(change.InputAddress);
        }
        change.Current = input != nullptr ? InputKeyText(key->Id, *input) : FormatKeyValue(*key, key->Unit);
        changes.append(change);
    }
    // Read menu by menu, in the order of the menu list; keys keep the unit's order within a menu.
    const auto menuOrder = [](const PendingChange& change) {
        // Keys with no menu rank as MENU_COUNT, after every menu numbered below it.
        const KeyMenu menu = KeyMenuOfKey(change.KeyId);
        return menu == MENU_NONE ? static_cast<int>(MENU_COUNT) : static_cast<int>(menu);
    };
    // A stable sort keeps the unit's key order within each menu.
    std::stable_sort(changes.begin(), changes.end(), [&](const PendingChange& a, const PendingChange& b) {
        return menuOrder(a) < menuOrder(b);
    });
    return changes;
}

// Counts are keyed by the same menu names as Menu, including "Other".
QHash<QString, int> CountByMenu(const QList<PendingChange>& changes) {
    QHash<QString, int> counts;
    for (const PendingChange& change : changes)
        ++counts[change.Menu];
    return counts;
}

QString UnitTitle(const UnitInfoClass& unit) {
    const KeyObjectClass* owner = unit.FindKey(KeyIds::KEY_SYSTEM_OWNER);
    // A blank or whitespace-only owner leaves the title as the MAC alone. Otherwise it reads "MAC
    // (owner)".
    const QString name = owner != nullptr ? owner->DataText().trimmed() : QString();
    return name.isEmpty() ? unit.Mac : unit.Mac + QStringLiteral(" (") + name + QLatin1Char(')');
}

} // namespace PendingChanges

void PendingCountDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A count of zero or less, or no count stored in the role, leaves the item's text and font
    // unchanged. A count of 3 appends " (3)" and makes the text bold.
    const int count = index.data(PendingChanges::COUNT_ROLE).toInt();
    if (count <= 0)
        return;
    option->text += QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    option->font.setBold(true);
}
