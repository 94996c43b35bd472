/*
 * Turns one set argument, KEY=VALUE or INPUT/ADDRESS/KEY=VALUE, into a key change.
 * ParseKeyArgument splits the text. FindSlot resolves the key by number or label, searching only
 * input keys or only the other keys. EditorValue converts the typed value into the text the key's
 * editor would hand over. Failures come back in a CliKeyProblem: a value the key cannot take is
 * marked as a refusal and worded by RefusalText, while a malformed argument or an unknown key is
 * not marked.
 */
#include "cli/CliKeyChanges.h"

#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyLabels.h"

namespace {

// Input keys are those whose ids lie in the closed range KEY_INPUT_ADDRESS..KEY_INPUT_LAST; the
// two predicates below split the key definitions into input keys and all other keys.
bool InInputRange(int id) {
    return id >= KeyIds::KEY_INPUT_ADDRESS && id <= KeyIds::KEY_INPUT_LAST;
}

bool IsInputKeyDefinition(const KeyDefinition& definition) {
    return InInputRange(definition.Id);
}

bool IsOtherKeyDefinition(const KeyDefinition& definition) {
    return !InInputRange(definition.Id);
}

// The slot of the key the text names (its id, or its English or Swedish label), searching input
// keys or the other keys; KEY_NOT_FOUND when none matches.
uint16_t FindSlot(const QString& text, bool inputKeys) {
    bool isNumber = false;
    // A "0x" prefix in any case means hexadecimal, so "0x1A" gives 26; otherwise the text is read
    // as decimal.
    const int number = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                           ? text.mid(2).toInt(&isNumber, 16)
                           : text.toInt(&isNumber, 10);
    if (isNumber) {
        const uint16_t slot = FindKeyIndex(number);
        // A numeric id counts only if it belongs to the family being searched, so an input key's
        // id is not found among the other keys.
        return slot != KEY_NOT_FOUND && InInputRange(number) == inputKeys ? slot : KEY_NOT_FOUND;
    }
    // Text that is not a number is looked up by label, filtered to the same family.
    return KeyLabels::FindSlotByAnyLabel(text, inputKeys ? IsInputKeyDefinition : IsOtherKeyDefinition);
}

// The text the key's editor hands over for what the user typed, or false with the reason.
bool EditorValue(const KeyDefinition& key, const QString& typed, QString& value, QString& reason) {
    // Status keys and empty values are refused before the type is looked at, whatever the key's
    // kind.
    if (IsStatusKeyType(key.Type)) {
        reason = QStringLiteral("it is a status key, which the unit reports and does not take");
        return false;
    }
    if (typed.isEmpty()) {
        reason = QStringLiteral("an empty value is never sent; an editor left empty means no change");
        return false;
    }
    switch (key.Type) {
    case KEY_KIND_YESNO:
        if (typed.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("Yes");
        else if (typed.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("No");
        else {
            reason = QStringLiteral("the key takes Yes or No");
            return false;
        }
        return true;
    // An exact option text is tried first, then the first case-insensitive match. For example,
    // with options "Off" and "On", typing "on" finds index 1 and sends "1".
    case KEY_KIND_CHOICE: {
        // The list offers the option texts in index order, so the option number is the index.
        const int count = KeyOptionCount(key.Id);
        QStringList options;
        for (int i = 0; i < count; ++i)
            options.append(GetKeyOptionText(key.Id, i));
        qsizetype index = options.indexOf(typed);
        if (index < 0) {
            for (qsizetype i = 0; i < options.size() && index < 0; ++i)
                if (options[i].compare(typed, Qt::CaseInsensitive) == 0)
                    index = i;
        }
        if (index < 0) {
            reason = QStringLiteral("it is not one of the options: ") + options.join(QStringLiteral(", "));
            return false;
        }
        value = QString::number(index);
        return true;
    }
    case KEY_KIND_TEXTLINES: {
        // The multi-line editor hands its lines over joined by CR LF.
        QString text = typed;
        // The two-character escape \n typed on the command line becomes a line break, and then
        // every break becomes CR LF. For example, a\nb becomes "a\r\nb".
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        value = text.split(QLatin1Char('\n')).join(QLatin1String("\r\n"));
        return true;
    }
    case KEY_KIND_TEXT:
    case KEY_KIND_IPV4:
    case KEY_KIND_DURATION:
    case KEY_KIND_TEXT_SUGGEST:
    case KEY_KIND_NUMBER:
    case KEY_KIND_NUMBER_SUGGEST:
        value = typed;
        return true;
    // Kinds not listed above, such as buttons and levels, cannot be set from the command line.
    default:
        reason = QStringLiteral("the settings list has no editor for it (a button or a level)");
        return false;
    }
}

} // namespace

// For example, key 12, label "Name", value "x" and reason r give: Refused: key 12 (Name) value
// "x": r. The bracketed label is left out when the label is empty.
QString RefusalText(quint16 keyId, const QString& label, const QString& value, const QString& reason) {
    QString text = QStringLiteral("Refused: key ") + QString::number(keyId);
    if (!label.isEmpty())
        text += QStringLiteral(" (") + label + QLatin1Char(')');
    return text + QStringLiteral(" value \"") + value + QStringLiteral("\": ") + reason + QLatin1Char('.');
}

bool ParseKeyArgument(const QString& argument, CliKeyArgument& result, CliKeyProblem& problem) {
    problem = {};
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // A result of 0 or below rejects both a missing '=' (-1) and an empty key such as "=5". An
    // empty value passes here and is refused later by EditorValue.
    if (equals <= 0) {
        problem.Text = QStringLiteral("\"") + argument + QStringLiteral("\" is not KEY=VALUE");
        return false;
    }
    QString keyText = argument.left(equals);
    const QString typed = argument.mid(equals + 1);

    result = {};
    // The text after "INPUT/" is split at its first slash: "INPUT/3/Name" gives address "3" and
    // key "Name". An empty address or an empty key name is rejected.
    if (keyText.startsWith(QLatin1String("INPUT/"), Qt::CaseInsensitive)) {
        const QString rest = keyText.mid(6);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash <= 0 || slash == rest.size() - 1) {
            problem.Text = QStringLiteral("\"") + keyText + QStringLiteral("\" is not INPUT/ADDRESS/KEY");
            return false;
        }
        result.IsInput = true;
        result.Change.InputAddress = rest.left(slash);
        keyText = rest.mid(slash + 1);
    }

    const uint16_t slot = FindSlot(keyText, result.IsInput);
    if (slot == KEY_NOT_FOUND) {
        // The other family is searched only to sharpen the message, telling the user the key
        // exists but needs or must not have the INPUT/ADDRESS/ form.
        const uint16_t other = FindSlot(keyText, !result.IsInput);
        problem.Text = QStringLiteral("unknown key \"") + keyText + QLatin1Char('"');
        if (other != KEY_NOT_FOUND)
            problem.Text += result.IsInput
                                ? QStringLiteral(" among the input keys")
                                : QStringLiteral("; input keys are set as INPUT/ADDRESS/KEY=VALUE");
        return false;
    }
    const KeyDefinition& key = KeyDefinitionAt(slot);
    result.Change.KeyId = key.Id;
    result.Change.RawType = key.Type;
    result.Label = key.Label;
    result.TypedValue = typed;

    QString reason;
    // On a refusal, result still holds the key id, type, label and typed value filled in above.
    if (!EditorValue(key, typed, result.Change.ValueText, reason)) {
        problem.IsRefusal = true;
        problem.Text = RefusalText(key.Id, key.Label, typed, reason);
        return false;
    }
    return true;
}
