/*
 * Lets the user pick one editable key from the key definition table and type or choose its value,
 * then turns that choice into a KeyChange. Changing the key rebuilds the value box to suit the
 * key's kind. On OK, accept builds a one-change SetKeys job and checks it; a failed check keeps
 * the dialog open and shows the reason in a red label. Change is the same conversion that
 * BulkActions reads once exec returns.
 */
#include "gui/app/BulkSetKeysDialog.h"

#include "core/jobs/BulkJobRunner.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyLabels.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Keys the settings list has an editor for: in a menu, not an input key, not a status key, and of
// a kind that takes a typed or chosen value.
bool OffersEditor(const KeyDefinition& key) {
    // Table slots with id 0, status keys and keys that are in no menu have no editor in the
    // settings list.
    if (key.Id == 0 || IsStatusKeyType(key.Type) || KeyMenuOfKey(key.Id) == MENU_NONE)
        return false;
    // This is the same 150-169 range that UnitInfoClass::IsInputKey tests: input keys come once
    // per input, so one value cannot be meant for all of them.
    if (key.Id >= KeyIds::KEY_INPUT_ADDRESS && key.Id <= KeyIds::KEY_INPUT_LAST)
        return false;
    // Only these kinds take a typed or chosen value; any other kind is left out of the list.
    switch (key.Type) {
    case KEY_KIND_TEXT:
    case KEY_KIND_YESNO:
    case KEY_KIND_CHOICE:
    case KEY_KIND_IPV4:
    case KEY_KIND_TEXTLINES:
    case KEY_KIND_DURATION:
    case KEY_KIND_TEXT_SUGGEST:
    case KEY_KIND_NUMBER:
    case KEY_KIND_NUMBER_SUGGEST:
        return true;
    default:
        return false;
    }
}

} // namespace

BulkSetKeysDialog::BulkSetKeysDialog(int unitCount, const QString& password, QWidget* parent)
    : QDialog(parent), Password(password) {
    setObjectName(QStringLiteral("BulkSetKeysDialog"));
    setWindowTitle(QStringLiteral("Set keys on selected units"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("The value is sent to each of the %1 selected units, one after "
                                  "the other.\nA unit that does not report the key is skipped.")
                       .arg(unitCount),
                   this));
    auto* form = new QFormLayout;
    KeyBox = new QComboBox(this);
    KeyBox->setObjectName(QStringLiteral("BulkKeyBox"));
    // Every slot is walked. The findData test lists an id found in several slots only once, under
    // its first slot. The item text is the menu name, ": " and the key's label, and the item data
    // is the key id.
    for (int slot = 0; slot < KEY_TABLE_SLOTS; ++slot) {
        const KeyDefinition& key = KeyDefinitionAt(slot);
        if (!OffersEditor(key) || KeyBox->findData(key.Id) >= 0)
            continue;
        KeyBox->addItem(QLatin1String(KeyMenuRangeOf(KeyMenuOfKey(key.Id)).Name) + QStringLiteral(": ") +
                            KeyLabels::LabelOf(key),
                        key.Id);
    }
    ValueBox = new QComboBox(this);
    ValueBox->setObjectName(QStringLiteral("BulkValueBox"));
    ValueBox->setMinimumContentsLength(24);
    form->addRow(QStringLiteral("&Key:"), KeyBox);
    form->addRow(QStringLiteral("&Value:"), ValueBox);
    layout->addLayout(form);
    Problem = new QLabel(this);
    Problem->setObjectName(QStringLiteral("BulkProblemLabel"));
    Problem->setWordWrap(true);
    Problem->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    Problem->hide();
    layout->addWidget(Problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &BulkSetKeysDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signal is connected only after the list is filled, so adding items does not call
    // OnKeyChosen; the explicit call then builds the value box for the first key.
    connect(KeyBox, &QComboBox::currentIndexChanged, this, &BulkSetKeysDialog::OnKeyChosen);
    OnKeyChosen();
}

bool BulkSetKeysDialog::SelectKey(quint16 keyId) {
    const int index = KeyBox->findData(keyId);
    if (index < 0)
        return false;
    KeyBox->setCurrentIndex(index);
    return true;
}

void BulkSetKeysDialog::SetValueText(const QString& text) {
    // A value matching an item is selected. An editable box otherwise takes the text as typed; a
    // fixed list with no match stays as it was.
    const int index = ValueBox->findText(text);
    if (index >= 0)
        ValueBox->setCurrentIndex(index);
    else if (ValueBox->isEditable())
        ValueBox->setEditText(text);
}

void BulkSetKeysDialog::OnKeyChosen() {
    Problem->hide();
    // The old key's values and any shown problem refer to the previous key, so both are cleared
    // first.
    ValueBox->clear();
    const uint16_t slot = FindKeyIndex(KeyBox->currentData().toInt());
    if (slot == KEY_NOT_FOUND)
        return;
    const KeyDefinition& key = KeyDefinitionAt(slot);
    if (key.Type == KEY_KIND_YESNO) {
        ValueBox->setEditable(false);
        ValueBox->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
    } else if (key.Type == KEY_KIND_CHOICE) {
        ValueBox->setEditable(false);
        // The options go in by index, 0 upward, so the box index equals the option index that
        // Change sends.
        for (int i = 0; i < KeyOptionCount(key.Id); ++i)
            ValueBox->addItem(GetKeyOptionText(key.Id, i));
    } else {
        ValueBox->setEditable(true);
        // A combo box line holds one line, so several lines are typed with a literal backslash-n
        // between them.
        ValueBox->lineEdit()->setPlaceholderText(
            key.Type == KEY_KIND_TEXTLINES ? QStringLiteral("lines separated by \\n") : QString());
    }
}

KeyChange BulkSetKeysDialog::Change() const {
    KeyChange change;
    change.KeyId = static_cast<quint16>(KeyBox->currentData().toInt());
    const uint16_t slot = FindKeyIndex(change.KeyId);
    if (slot == KEY_NOT_FOUND)
        return change;
    change.RawType = KeyDefinitionAt(slot).Type;
    switch (change.RawType) {
    case KEY_KIND_CHOICE:
        // The list offers the option texts in index order: the editor hands over the index.
        change.ValueText = QString::number(ValueBox->currentIndex());
        break;
    case KEY_KIND_TEXTLINES: {
        QString text = ValueBox->currentText();
        // Example: typing a\nb with a literal backslash-n gives a real newline, then the split and
        // join produce "a", CR LF, "b".
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        change.ValueText = text.split(QLatin1Char('\n')).join(QLatin1String("\r\n"));
        break;
    }
    default:
        change.ValueText = ValueBox->currentText();
    }
    return change;
}

void BulkSetKeysDialog::accept() {
    const KeyChange change = Change();
    BulkJob job;
    job.Action = BulkJob::Kind::SetKeys;
    job.Password = Password;
    job.Changes = {change};
    QString reason;
    // An empty value is refused before the job is checked. The empty branch after it means a
    // failed CheckJob falls through with the reason CheckJob filled in.
    if (change.ValueText.isEmpty())
        reason = QStringLiteral("An empty value is never sent; type the new value.");
    else if (!BulkJobRunner::CheckJob(job, &reason)) {
    } else {
        // Only this path closes the dialog with Accepted; every other path shows the reason and
        // leaves the dialog open.
        QDialog::accept();
        return;
    }
    Problem->setText(reason);
    Problem->show();
}
