// The editors of the settings list: placing them in their rows, the action buttons, copying a value
// into an editor and collecting the new values for "Send New Settings".
#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyEditTexts.h"
#include "core/unit/KeyIds.h"
#include "core/unit/SaveDebugData.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/KeyEditors.h"
#include "gui/unit/KeyLookup.h"
#include "gui/unit/PendingChanges.h"
#include "gui/unit/SettingsTreeWidget.h"
#include "gui/unit/VisualsClass.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>

namespace {

// The acknowledgement an input takes: one character with the code 0xFF.
const QChar INPUT_ACK_CHARACTER(0xFF);

using KeyLookup::SlotOfKey;
using KeyLookup::SlotOfLabel;
using KeyLookup::TypeCodeOf;

// The caption depends only on the key id, except for KEY_NEBRYN_INFORMATION, whose number decides:
// 1 gives "Show Info", 2 gives "Update Firmware", and any other value gives an empty caption,
// which SetupButton turns into a disabled button.
QString ButtonCaption(const KeyObjectClass& key) {
    switch (key.Id) {
    case KeyIds::KEY_PRODUCT_INFO:
    case KeyIds::KEY_STORED_RADIO_FIRMWARE:
        return QStringLiteral("Update Firmware");
    case KeyIds::KEY_NEBRYN_INFORMATION: {
        const int value = KeyEditors::KeyNumber(key);
        if (value == 1)
            return QStringLiteral("Show Info");
        if (value == 2)
            return QStringLiteral("Update Firmware");
        return QString();
    }
    case KeyIds::KEY_INPUT_ADDRESS:
        return QStringLiteral("Edit");
    case KeyIds::KEY_INPUT_ACKNOWLEDGE:
        return QStringLiteral("Send Ack");
    case KeyIds::KEY_EVENT_LOG_COUNT:
        return QStringLiteral("Download Log");
    case KeyIds::KEY_DEBUG_LOG_SIZE:
        return QStringLiteral("Download Debug");
    case KeyIds::KEY_IP_SOCKETS:
    case KeyIds::KEY_GPRS_SOCKETS:
        return QStringLiteral("Show Sockets");
    case KeyIds::KEY_ARP_TABLE_COUNT:
        return QStringLiteral("Show ARP Table");
    case KeyIds::KEY_CONTACT_ID_DEFAULTS:
        return QStringLiteral("Set To Default");
    case KeyIds::KEY_IEEE_UNITS_TOTAL:
        return QStringLiteral("Show Units");
    case KeyIds::KEY_ZONE_COUNT:
        return QStringLiteral("Show Zones");
    case KeyIds::KEY_PARENT_MAC:
        return QStringLiteral("Find New Repeater");
    case KeyIds::KEY_OUTPUT_1_STATUS:
    case KeyIds::KEY_OUTPUT_2_STATUS:
        return QStringLiteral("Toggle");
    default:
        return QString();
    }
}

// Buttons whose work belongs to another window; until it is there they say why they do nothing.
QString UnavailableReason(int keyId) {
    // A non-empty reason marks a button that stays disabled until SetActionAvailable adds its key
    // id. An empty reason means the button's work is done in this class or by the handler.
    switch (keyId) {
    case KeyIds::KEY_PRODUCT_INFO:
    case KeyIds::KEY_STORED_RADIO_FIRMWARE:
        return QStringLiteral("Firmware upload is not available in this version");
    case KeyIds::KEY_NEBRYN_INFORMATION:
        return QStringLiteral("The cloud is not connected");
    case KeyIds::KEY_IEEE_UNITS_TOTAL:
    case KeyIds::KEY_ZONE_COUNT:
        return QStringLiteral("The device and zone lists are not available in this version");
    default:
        return QString();
    }
}

} // namespace

// ---- placing editors --------------------------------------------------------------------------------

KeyObjectClass* VisualsClass::RowKey(QTreeWidgetItem* row, bool overview, bool verbose) const {
    // Finds the key behind a row from its caption. In the input overview the caption is an input
    // address; elsewhere it is a definition label.
    UnitInfoClass* unit = Unit();
    const QString caption = row->text(SettingsTreeWidget::COLUMN_CAPTION);
    KeyObjectClass* key = nullptr;
    if (overview) {
        // An overview row stands for its input's address key, whose editor is the "Edit" button
        // that opens the input.
        key = unit->FindInputKey(KeyIds::KEY_INPUT_ADDRESS, caption);
    } else {
        // Captions with no definition, such as "Unknown Key (n)", find no slot and get no editor.
        const uint16_t slot = SlotOfLabel(caption);
        if (slot != KEY_NOT_FOUND) {
            const int id = KeyDefinitionAt(slot).Id;
            // Outside the overview an input's address row has no button: it is the input itself.
            if (id == KeyIds::KEY_INPUT_ADDRESS)
                return nullptr;
            // In an input detail, every input has a key with the same label, so the key is looked
            // up by the open input's address.
            if (InputDetail) {
                WriteLog(QStringLiteral("Search for component with address: ") + QString::number(id) +
                         QStringLiteral(". Adr: ") + InputAddress);
                key = unit->FindInputKey(id, InputAddress);
            } else {
                key = unit->FindKey(id);
            }
        }
    }
    if (key == nullptr && verbose)
        WriteLog(QStringLiteral("Unable to find component: ") + caption);
    return key;
}

// Binds an editor to every printed row that has one. The pending marks are refreshed afterwards
// even when placing threw.
void VisualsClass::UpdateComponents(bool verbose) {
    if (Unit() == nullptr)
        return;
    try {
        const bool overview = InInputOverview();
        for (QTreeWidgetItem* row : SettingsListView.Rows()) {
            KeyObjectClass* key = RowKey(row, overview, verbose);
            if (key != nullptr)
                PlaceEditor(*key, TypeCodeOf(key->Id), row, verbose);
        }
    } catch (const std::exception&) {
        WriteLog(QStringLiteral("Unable to update components. Listview not ready?"));
    }
    UpdatePendingMarks();
}

void VisualsClass::PlaceEditor(KeyObjectClass& key, int typeCode, QTreeWidgetItem* row, bool verbose) {
    // A negative type code, or a key type that shows no editor, leaves the row without one.
    if (typeCode < 0 || !KeyEditors::HasEditor(key.Id, typeCode))
        return;
    QWidget* editor = EnsureEditor(key);
    if (editor == nullptr) {
        if (verbose)
            WriteLog(QStringLiteral("Unknown Component (") + row->text(SettingsTreeWidget::COLUMN_CAPTION) +
                     QStringLiteral("): ") + QString::number(typeCode));
        return;
    }
    // The editor is bound first and then refilled from the key each time the row is placed.
    SettingsListView.BindEditor(row, editor);
    KeyEditors::FillItems(editor, key, typeCode, verbose);
    // Buttons get their caption, enabled state and tooltip; signal-level keys also get their level
    // bar set.
    if (auto* button = qobject_cast<QPushButton*>(editor))
        SetupButton(button, key);
    else if (KeyBaseKindOf(typeCode) == KEY_KIND_SIGNAL_LEVEL)
        KeyEditors::SetLevelBar(editor, key);
}

QWidget* VisualsClass::EnsureEditor(KeyObjectClass& key) {
    // An editor is made once per key and kept in key.Editor; while it lives, later calls give the
    // same widget.
    if (auto* editor = qobject_cast<QWidget*>(key.Editor.data()))
        return editor;
    const int typeCode = TypeCodeOf(key.Id);
    if (typeCode < 0 || !KeyEditors::HasEditor(key.Id, typeCode))
        return nullptr;
    // New editors start under the list's parking widget, not shown, until BindEditor puts them in
    // a row.
    QWidget* editor = KeyEditors::CreateEditor(key, typeCode, MemoHeight, SettingsListView.Parking());
    if (editor == nullptr)
        return nullptr;
    key.Editor = editor;
    // AllEditors remembers every editor made, so DeleteAllEditors can reach those of units whose
    // records are going away.
    AllEditors.append(editor);
    // A memo whose height changes makes the list lay its rows out again.
    if (auto* memo = qobject_cast<KeyMemoEdit*>(editor))
        connect(memo, &KeyMemoEdit::heightChanged, &SettingsListView, &SettingsTreeWidget::RelayoutRows);
    if (auto* button = qobject_cast<QPushButton*>(editor))
        connect(button, &QPushButton::clicked, this, [this, button]() { OnActionClick(button); });
    // Every edit may add or take away a change not sent yet; the marks follow at once.
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        connect(edit, &QLineEdit::textChanged, this, &VisualsClass::UpdatePendingMarks);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        connect(combo, &QComboBox::currentIndexChanged, this, &VisualsClass::UpdatePendingMarks);
        connect(combo, &QComboBox::editTextChanged, this, &VisualsClass::UpdatePendingMarks);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        connect(memo, &QPlainTextEdit::textChanged, this, &VisualsClass::UpdatePendingMarks);
    }
    return editor;
}

void VisualsClass::HideComponents(UnitInfoClass* unit) {
    if (unit == nullptr)
        return;
    // Every editor of the unit is parked, whether it is shown or not; the editors stay alive for
    // the next print.
    for (KeyObjectClass* key : unit->Keys)
        if (auto* editor = qobject_cast<QWidget*>(key->Editor.data()))
            SettingsListView.Park(editor);
}

void VisualsClass::RemoveEditors(UnitInfoClass* unit) {
    if (unit == nullptr)
        return;
    for (KeyObjectClass* key : unit->Keys) {
        if (auto* editor = qobject_cast<QWidget*>(key->Editor.data())) {
            SettingsListView.Park(editor);
            // The entries in AllEditors are guarded pointers, so deleting the widget nulls them
            // and removeAll(nullptr) then drops them.
            delete editor;
        }
    }
    AllEditors.removeAll(nullptr);
}

void VisualsClass::DeleteAllEditors() {
    for (const QPointer<QWidget>& editor : AllEditors) {
        if (editor != nullptr) {
            SettingsListView.Park(editor);
            delete editor.data();
        }
    }
    // Afterwards no editor is known, so EnsureEditor makes fresh ones on the next print.
    AllEditors.clear();
}

int VisualsClass::SetEditorTexts(const QList<KeyEditorText>& texts) {
    UnitInfoClass* unit = Unit();
    if (unit == nullptr)
        return 0;
    int loaded = 0;
    for (const KeyEditorText& text : texts) {
        KeyObjectClass* key = unit->FindKey(text.KeyId);
        if (key == nullptr)
            continue;
        QWidget* editor = EnsureEditor(*key);
        // Each editor is emptied before the new text goes in, so a text the editor refuses leaves
        // it empty rather than with its old content; only accepted texts are counted.
        KeyEditors::SetEditorText(editor, QString());
        if (KeyEditors::SetEditorText(editor, text.Text))
            ++loaded;
    }
    return loaded;
}

void VisualsClass::UpdatePendingMarks() {
    UnitInfoClass* unit = Unit();
    // The whole set of unsent changes is collected from the unit on each call, not only those of
    // the shown menu.
    const QList<PendingChange> changes =
        unit != nullptr ? PendingChanges::Collect(*unit) : QList<PendingChange>();
    QSet<QWidget*> editors;
    QHash<QString, int> byInput;
    for (const PendingChange& change : changes) {
        editors.insert(change.Editor.data());
        if (!change.InputAddress.isEmpty())
            ++byInput[change.InputAddress];
    }
    // The input overview lists inputs, not keys: an input's row is marked when any of its keys is.
    const bool overview = unit != nullptr && InInputOverview();
    for (QTreeWidgetItem* row : SettingsListView.Rows()) {
        // Example: two changed keys of input "3" give byInput["3"] = 2, so the overview row with
        // the caption "3" is marked.
        const bool pending = overview ? byInput.value(row->text(SettingsTreeWidget::COLUMN_CAPTION)) > 0
                                      : editors.contains(SettingsListView.RowEditor(row));
        SettingsTreeWidget::SetRowPending(row, pending);
    }
    // Counts are matched by menu caption; an item without changes gets 0 and loses its tooltip.
    const QHash<QString, int> counts = PendingChanges::CountByMenu(changes);
    for (int i = 0; i < MenuListView.count(); ++i) {
        QListWidgetItem* item = MenuListView.item(i);
        const int count = counts.value(item->text());
        item->setData(PendingChanges::COUNT_ROLE, count);
        item->setToolTip(count == 0 ? QString()
                                    : QString::number(count) + QStringLiteral(" changed, not sent yet"));
    }
    // The signal is held back while the total stays the same, so typing within one changed field
    // does not emit it again.
    if (PendingTotal == changes.size())
        return;
    PendingTotal = static_cast<int>(changes.size());
    Q_EMIT pendingChangesChanged(PendingTotal);
}

int VisualsClass::DiscardChanges() {
    UnitInfoClass* unit = Unit();
    if (unit == nullptr)
        return 0;
    QList<QPointer<QWidget>> editors;
    // Only editors that hold a change are reset, and the returned count is the number of those
    // editors.
    for (const PendingChange& change : PendingChanges::Collect(*unit))
        editors.append(change.Editor);
    ResetEditors(editors);
    UpdatePendingMarks();
    return static_cast<int>(editors.size());
}

// ---- action buttons ---------------------------------------------------------------------------------

void VisualsClass::SetActionAvailable(int keyId, bool available) {
    if (available)
        AvailableActions.insert(keyId);
    else
        AvailableActions.remove(keyId);
    // Editors are placed again so the button's enabled state and tooltip follow at once.
    UpdateComponents(false);
}

void VisualsClass::SetupButton(QPushButton* button, const KeyObjectClass& key) {
    const QString caption = ButtonCaption(key);
    // Each property is set only when it differs, since this runs on every pass of
    // UpdateComponents.
    if (button->text() != caption)
        button->setText(caption);
    const QString reason = UnavailableReason(key.Id);
    // For example, KEY_ZONE_COUNT stays disabled, with its reason as tooltip, until
    // SetActionAvailable(KEY_ZONE_COUNT, true) is called; a key with no reason is enabled whenever
    // it has a caption.
    const bool enabled = !caption.isEmpty() && (reason.isEmpty() || AvailableActions.contains(key.Id));
    if (button->isEnabled() != enabled)
        button->setEnabled(enabled);
    const QString tip = enabled ? QString() : reason;
    if (button->toolTip() != tip)
        button->setToolTip(tip);
}

void VisualsClass::OnActionClick(QPushButton* button) {
    UnitInfoClass* unit = Unit();
    if (unit == nullptr)
        return;
    // The key id is read from the button's property, not from the row, so one handler serves every
    // button.
    const int keyId = button->property(KeyEditors::PROPERTY_KEY_ID).toInt();
    switch (keyId) {
    case KeyIds::KEY_INPUT_ADDRESS:
        OnInputNrClick(button);
        break;
    case KeyIds::KEY_INPUT_ACKNOWLEDGE:
        WriteLog(QStringLiteral("OnAckInputClick()"));
        Handler.PostKeyString(KeyIds::KEY_INPUT_ACKNOWLEDGE, QString(INPUT_ACK_CHARACTER));
        break;
    case KeyIds::KEY_EVENT_LOG_COUNT:
        OnDownloadLogClick();
        break;
    case KeyIds::KEY_DEBUG_LOG_SIZE:
        OnDownloadDebugClick();
        break;
    case KeyIds::KEY_IP_SOCKETS:
        OnSocketsClick();
        break;
    case KeyIds::KEY_GPRS_SOCKETS:
        OnGPRSSocketsClick();
        break;
    case KeyIds::KEY_ARP_TABLE_COUNT:
        OnARPTableClick();
        break;
    case KeyIds::KEY_CONTACT_ID_DEFAULTS:
        WriteLog(QStringLiteral("OnContactIDDefaultClick()"));
        Handler.PostCommand(KeyIds::COMMAND_CONTACT_ID_DEFAULTS);
        break;
    case KeyIds::KEY_PARENT_MAC:
        // It begins with the network reset, so the window asks the same question as the
        // "Reset Network Connection" command before anything is sent.
        WriteLog(QStringLiteral("OnFindNewRepeaterClick()"));
        Q_EMIT findNewRepeaterRequested();
        break;
    case KeyIds::KEY_OUTPUT_1_STATUS:
        WriteLog(QStringLiteral("OnToggleOut1Click()"));
        Handler.PostCommand(KeyIds::COMMAND_TOGGLE_OUTPUT_1);
        break;
    case KeyIds::KEY_OUTPUT_2_STATUS:
        WriteLog(QStringLiteral("OnToggleOut2Click()"));
        Handler.PostCommand(KeyIds::COMMAND_TOGGLE_OUTPUT_2);
        break;
    default:
        // Key ids without a case of their own reach another window only when that window declared
        // itself through SetActionAvailable.
        if (AvailableActions.contains(keyId))
            Q_EMIT actionRequested(keyId);
        break;
    }
}

void VisualsClass::OnSocketsClick() {
    WriteLog(QStringLiteral("OnSocketsClick()"));
    Q_EMIT statusViewRequested(MODE_IP_SOCKETS);
}

void VisualsClass::OnGPRSSocketsClick() {
    WriteLog(QStringLiteral("OnGPRSSocketsClick()"));
    Q_EMIT statusViewRequested(MODE_GPRS_SOCKETS);
}

void VisualsClass::OnDownloadLogClick() {
    WriteLog(QStringLiteral("OnDownloadLogClick()"));
    // The unit's event log is emptied before the list window opens and page 0 is asked for, so the
    // download fills an empty log.
    Unit()->EventLog.clear();
    Q_EMIT statusViewRequested(MODE_EVENT_LOG);
    // Slots of the emitted signal run before this point, so the current unit is looked up again
    // before the request.
    if (Unit() != nullptr)
        Handler.RequestShortKey(KeyIds::KEY_EVENT_LOG_PAGE, 0);
}

void VisualsClass::OnARPTableClick() {
    WriteLog(QStringLiteral("OnARPTableClick()"));
    Q_EMIT statusViewRequested(MODE_ARP_TABLE);
    if (Unit() != nullptr)
        Handler.RequestShortKey(KeyIds::KEY_ARP_TABLE_PAGE, 0);
}

void VisualsClass::OnDownloadDebugClick() {
    WriteLog(QStringLiteral("OnDownloadDebugClick()"));
    // The debug download is started on the handler's downloader for the current unit.
    Handler.DebugDownload().StartDebugDownload(*Unit());
}

// ---- copy value and change collection ---------------------------------------------------------------

void VisualsClass::CopyValueToEditor(const QString& caption, const QString& valueText) {
    UnitInfoClass* unit = Unit();
    const uint16_t slot = SlotOfLabel(caption);
    WriteLog(QStringLiteral("Copy Key (") + QString::number(slot) + QStringLiteral("): ") + caption +
             QStringLiteral(". Value: ") + valueText);
    // Nothing is copied in the input overview, for a caption with no definition, or without a
    // unit; the log line is written first, so refused copies are logged too.
    if (unit == nullptr || slot == KEY_NOT_FOUND || InInputOverview())
        return;
    const KeyDefinition& definition = KeyDefinitionAt(slot);
    KeyObjectClass* key =
        InputDetail ? unit->FindInputKey(definition.Id, InputAddress) : unit->FindKey(definition.Id);
    if (key == nullptr)
        return;
    QWidget* editor = qobject_cast<QWidget*>(key->Editor.data());
    if (editor == nullptr)
        return;
    // The row's text is not always what the editor takes ("a;b;c" for a list of lines, "*****" for
    // a hidden key, hexadecimal for an eight-byte id): the copy is made from the key's value, so
    // that sending it unchanged leaves the unit as it is. A hidden value is not copied at all.
    const std::optional<QString> editable =
        EditableKeyText(*key, InputDetail ? unit->FindInput(InputAddress) : nullptr);
    // Only text, number and text-line keys take a copy; any other kind leaves the editor as it
    // was.
    if (editable.has_value() && (definition.Type == KEY_KIND_TEXT || definition.Type == KEY_KIND_NUMBER)) {
        WriteLog(QStringLiteral("Existing TEdit: ") + KeyEditors::EditorText(editor));
        KeyEditors::SetEditorText(editor, *editable);
    } else if (editable.has_value() && definition.Type == KEY_KIND_TEXTLINES) {
        WriteLog(QStringLiteral("Existing TMemo: ") + KeyEditors::EditorText(editor));
        KeyEditors::SetEditorText(editor, *editable);
    }
    // Editors are placed again so the row's pending mark follows the copied value.
    UpdateComponents(false);
}

QList<KeyChange> VisualsClass::CollectKeyChanges(const UnitInfoClass& unit,
                                                 QList<QPointer<QWidget>>* editors) const {
    QList<KeyChange> changes;
    // Every key of the unit is walked, not only the printed menu, so changes typed in other menus
    // or inputs are collected too; ReadChange decides by type whether the editor holds a new
    // value.
    for (const KeyObjectClass* key : unit.Keys) {
        const uint16_t slot = SlotOfKey(key->Id);
        // Keys without a definition are never collected.
        if (slot == KEY_NOT_FOUND)
            continue;
        auto* editor = qobject_cast<QWidget*>(key->Editor.data());
        const int typeCode = KeyDefinitionAt(slot).Type;
        QString value;
        if (!KeyEditors::ReadChange(editor, typeCode, value))
            continue;
        KeyChange change;
        // KeyChange holds the id in 16 bits.
        change.KeyId = static_cast<quint16>(key->Id);
        change.ValueText = value;
        change.RawType = typeCode;
        // Input keys go to the input their editor was made for; the unit needs its selector first.
        if (UnitInfoClass::IsInputKey(key->Id) && key->Id != KeyIds::KEY_INPUT_ADDRESS)
            change.InputAddress = editor->property(KeyEditors::PROPERTY_INPUT_ADDRESS).toString();
        changes.append(change);
        if (editors != nullptr)
            editors->append(editor);
    }
    return changes;
}

void VisualsClass::ResetEditors(const QList<QPointer<QWidget>>& editors) {
    for (const QPointer<QWidget>& editor : editors) {
        // Editors deleted since they were collected read as null and are skipped; each remaining
        // editor is reset by the type of the key id stored in its property.
        if (editor == nullptr)
            continue;
        const int keyId = editor->property(KeyEditors::PROPERTY_KEY_ID).toInt();
        KeyEditors::Reset(editor, TypeCodeOf(keyId));
    }
}
