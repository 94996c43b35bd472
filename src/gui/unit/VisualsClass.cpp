/*
 * Turns the current unit's keys and inputs into the unit window's two lists and keeps them in step
 * with the unit's replies. BuildMenuList decides from the product code which menus appear. A menu
 * click (MenuListViewClick) or a reply (RefreshAfterResponse) leads to UpdateSettingsList, which
 * clears or keeps the rows and lets BuildSettingsListView print one row per key of the menu's id
 * range, or one row per input. Rows are found again by their caption, so a reprint of the same
 * unit and menu rewrites values in place. SelectedMenuIndex, PrintedMenuIndex, PrintedUnitMac,
 * InputDetail and InputAddress carry the choice between calls, and each print ends with
 * UpdateComponents placing the editors.
 */
#include "gui/unit/VisualsClass.h"

#include "core/app/AppVersion.h"
#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/FormatKeyValue.h"
#include "core/unit/InputKeyText.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/KeyEditors.h"
#include "gui/unit/KeyLookup.h"
#include "gui/unit/SettingsTreeWidget.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <exception>

namespace {

// Building log texts costs more than printing a row; skip it while nothing is written.
bool LogActive() {
    // A countdown above zero is taken to mean the log is being written.
    return DebugLog::instance().countdown() > 0;
}

// Menus offered to every product but the serial devices. "Nebryn" and "SMS Backup" are known menus
// that no product offers.
const KeyMenu PRODUCT_MENUS[] = {MENU_IP,     MENU_GPRS, MENU_ALARMSERVER, MENU_SYSTEM,
                                 MENU_INPUTS, MENU_SMS,  MENU_LOGS,        MENU_CUSTOM};

// Gives the constant's name of a menu for the log. The table is indexed by the KeyMenu value, so
// its order must match the enum, and any value outside 0..MENU_COUNT-1 gives "DEFAULT".
QString MenuConstantName(KeyMenu menu) {
    static const char* const NAMES[MENU_COUNT] = {
        "MENU_IP",     "MENU_GPRS",      "MENU_ALARMSERVER", "MENU_NEBRYN", "MENU_SYSTEM",
        "MENU_INPUTS", "MENU_SMSBACKUP", "MENU_SMS",         "MENU_LOGS",   "MENU_CUSTOM"};
    if (menu < 0 || menu >= MENU_COUNT)
        return QStringLiteral("DEFAULT");
    return QString::fromLatin1(NAMES[menu]);
}

// The label of the key's definition, or an empty string for an id the lookup does not know; used
// only in log texts here.
QString KeyLabel(int keyId) {
    const uint16_t slot = KeyLookup::SlotOfKey(keyId);
    return slot == KEY_NOT_FOUND ? QString() : KeyDefinitionAt(slot).Label;
}

// Keys that carry bytes are logged as hex text, and keys without bytes as their numeric Value.
QString NumberOrBytesText(const KeyObjectClass& key) {
    return key.Data.isEmpty() ? QString::number(key.Value) : BytesToHexText(key.Data);
}

} // namespace

// ---- helpers used by the window and the tests ----------------------------------------------------

bool RequiresNewerProgram(const KeyObjectClass& key) {
    // "v2.0.16" -> 2, 0, 16; compared with the unit's b0.b1.b2 from the left.
    const QStringList own = PROGRAM_VERSION.mid(1).split(QLatin1Char('.'));
    // With PROGRAM_VERSION "v2.0.16" and unit bytes 2, 1, 0, part 0 is equal and part 1 gives 1 >
    // 0, so the result is true. With bytes 2, 0, 16 every part is equal and the loop ends in
    // false. A program part that is missing counts as 0.
    for (int i = 0; i < 3; ++i) {
        const int ownNumber = i < own.size() ? own.at(i).toInt() : 0;
        const int unitNumber = key.ByteAt(i);
        if (unitNumber < 0)
            return false; // a short value says nothing about a newer version
        WriteLog(QStringLiteral("IP_Version[") + QString::number(i) + QStringLiteral("]: ") +
                 QString::number(ownNumber) + QStringLiteral(". KeyItem->ValString[") + QString::number(i) +
                 QStringLiteral("]: ") + QString::number(unitNumber));
        // The first part that differs decides and later parts are not looked at, so 3.0.0 is newer
        // than 2.9.99.
        if (unitNumber != ownNumber)
            return unitNumber > ownNumber;
    }
    return false;
}

// ---- VisualsClass ---------------------------------------------------------------------------------

VisualsClass::VisualsClass(UnitConfigHandlerClass& handler, QListWidget& menuList,
                           SettingsTreeWidget& settingsList, QObject* parent)
    : QObject(parent), Handler(handler), MenuListView(menuList), SettingsListView(settingsList) {}

VisualsClass::~VisualsClass() = default;

UnitInfoClass* VisualsClass::Unit() const {
    return Handler.CurrentUnit();
}

QString VisualsClass::SelectedMenuCaption() const {
    // SelectedMenuIndex may point past a rebuilt list; item() then gives nullptr and the caption
    // is empty.
    const QListWidgetItem* item = MenuListView.item(SelectedMenuIndex);
    return item != nullptr ? item->text() : QString();
}

bool VisualsClass::InInputOverview() const {
    // The input overview is the Inputs menu with no single input opened; the test compares
    // captions because the menu list holds only texts.
    return !InputDetail && SelectedMenuCaption() == QLatin1String(KeyMenuRangeOf(MENU_INPUTS).Name);
}

void VisualsClass::ClearSettingsList() {
    SettingsListView.ClearRows();
}

// Returns to the first menu and leaves any input detail, so the next unit opens on its first menu.
void VisualsClass::ResetLists() {
    MenuListView.clear();
    ClearSettingsList();
    SelectedMenuIndex = 0;
    InputDetail = false;
    InputAddress.clear();
}

void VisualsClass::BuildMenuList() {
    UnitInfoClass* unit = Unit();
    if (unit == nullptr)
        return;
    // Clearing and refilling emit no selection signals to whatever listens to the list while this
    // blocker lives.
    const QSignalBlocker blocker(&MenuListView);
    MenuListView.clear();
    // A serial unit is marked as a device before the hardware key is read, so a hardware key of
    // two bytes or more can still set another code.
    if (unit->SocketType == UnitInfoClass::SOCKET_SERIAL)
        unit->ProductCode = UnitInfoClass::PRODUCT_Q7_DEVICE;
    QString productText;
    if (const KeyObjectClass* product = unit->FindKey(KeyIds::KEY_PRODUCT_INFO))
        productText = product->DataText();
    if (const KeyObjectClass* hardware = unit->FindKey(KeyIds::KEY_HARDWARE_INFO)) {
        // The code is taken with the first byte as the high byte: bytes 0x01 and 0x2C give 1*256 +
        // 44 = 300.
        if (hardware->HasBytes(2))
            unit->ProductCode = hardware->ByteAt(0) * 256 + hardware->ByteAt(1);
    }

    const bool device = unit->ProductCode == UnitInfoClass::PRODUCT_Q7_DEVICE;
    // showMenuList is false only for the device product, which gets the Custom menu alone.
    Q_EMIT layoutRequested(!device);

    if (device) {
        WriteLog(QStringLiteral("Building Menu: PRODUCT_Q7_DEVICE. ProductName: ") + productText);
        MenuListView.addItem(QString::fromLatin1(KeyMenuRangeOf(MENU_CUSTOM).Name));
    } else {
        WriteLog((unit->ProductCode == UnitInfoClass::PRODUCT_RDM22SMS
                      ? QStringLiteral("Building Menu: PRODUCT_RDM22SMS. ProductName: ")
                      : QStringLiteral("Building Menu: Default. ProductName: ")) +
                 productText);
        // Every other product gets the same fixed menus from PRODUCT_MENUS, whatever its code; the
        // RDM22SMS code changes only the log line.
        for (const KeyMenu menu : PRODUCT_MENUS)
            MenuListView.addItem(QString::fromLatin1(KeyMenuRangeOf(menu).Name));
    }
    // The list is rebuilt on every layout change; the user's choice stays marked.
    if (SelectedMenuIndex >= 0 && SelectedMenuIndex < MenuListView.count())
        MenuListView.setCurrentRow(SelectedMenuIndex);
    // The rebuilt items lost the counts stored on the old ones, so the pending counts per menu are
    // put back.
    UpdatePendingMarks();
}

void VisualsClass::MenuListViewClick() {
    const int row = MenuListView.currentRow();
    // A row counts only while its item is still selected; with nothing selected the first menu is
    // taken.
    SelectedMenuIndex =
        row >= 0 && MenuListView.currentItem() != nullptr && MenuListView.currentItem()->isSelected() ? row
                                                                                                      : 0;
    WriteLog(QStringLiteral("MenuListViewClick(). SelectedMenuIndex: ") + QString::number(SelectedMenuIndex));
    // Choosing a menu always leaves the input detail.
    InputDetail = false;
    UnitInfoClass* unit = Unit();
    if (unit == nullptr)
        return;
    // Every editor of the unit is parked before the rows are rebuilt, so none stays bound to a row
    // of the previous menu.
    HideComponents(unit);
    const QString caption = SelectedMenuCaption();
    Q_EMIT settingsCaptionChanged(caption + QStringLiteral(" Settings for: ") + unit->Mac);
    // The rows are printed at once from the values already held, before the unit answers the
    // request below.
    UpdateSettingsList(0);
    const KeyMenu menu = KeyMenuByName(caption);
    // A caption that names no menu asks for the IP group.
    Handler.RequestKeyGroup(menu == MENU_NONE ? KeyIds::GROUP_IP : KeyMenuRangeOf(menu).GroupId);
}

void VisualsClass::UpdateSettingsList(int specificKey) {
    try {
        if (Unit() == nullptr)
            return;
        const QString caption = SelectedMenuCaption();
        const bool inputs = caption == QLatin1String(KeyMenuRangeOf(MENU_INPUTS).Name);
        // Rows of another unit must never stay: a reprint updates in place only for the same unit.
        if (PrintedMenuIndex != SelectedMenuIndex || inputs || PrintedUnitMac != Unit()->Mac) {
            // Remembering what was printed lets the next call with the same menu and unit keep its
            // rows. The Inputs menu is cleared every time because its rows follow the unit's input
            // list.
            PrintedMenuIndex = SelectedMenuIndex;
            PrintedUnitMac = Unit()->Mac;
            ClearSettingsList();
        }
        // specificKey 0 means the whole menu; any other value is the id of a key to reprint alone.
        if (specificKey == 0)
            WriteLog(QStringLiteral("Print All Keys. Menu (") + QString::number(SelectedMenuIndex) +
                     QStringLiteral("): ") + caption);
        else
            WriteLog(QStringLiteral("Print Specific Key. Menu (") + QString::number(SelectedMenuIndex) +
                     QStringLiteral("): ") + caption + QStringLiteral(". Key: ") +
                     QString::number(specificKey));
        BuildSettingsListView(caption, specificKey);
        WriteLog(QStringLiteral("Keys printed"));
        // Qt places cell widgets itself, so the editors are placed right away instead of after a
        // short delay.
        UpdateComponents(false);
    } catch (const std::exception&) {
        // An exception while building the rows is only logged, and UpdateComponents is skipped for
        // that call.
        WriteLog(QStringLiteral("UpdateSettingsList() Error"));
    }
}

void VisualsClass::BuildSettingsListView(const QString& caption, int specificKey) {
    UnitInfoClass* unit = Unit();
    if (unit == nullptr)
        return;
    const KeyMenu menu = KeyMenuByName(caption);
    WriteLog(QStringLiteral("Building SettingsListView: ") + MenuConstantName(menu));
    // The caption header is reset to "Key" on each build and becomes "Inputs" only for the Inputs
    // menu.
    SettingsListView.headerItem()->setText(SettingsTreeWidget::COLUMN_CAPTION, QStringLiteral("Key"));

    if (menu == MENU_INPUTS) {
        WriteLog(QStringLiteral("Building SettingsListView: MENU_INPUTS. Nr of inputs: ") +
                 QString::number(unit->Inputs.size()));
        SettingsListView.headerItem()->setText(SettingsTreeWidget::COLUMN_CAPTION, QStringLiteral("Inputs"));
        for (InputObjectClass* input : unit->Inputs)
            if (!input->Address.isEmpty())
                PrintInputRow(*input);
        // Inputs without an address get no row; the Inputs menu never prints keys, so specificKey
        // does not matter here.
        return;
    }

    // A specific key that the unit holds is printed alone; if the unit lacks it, the whole menu is
    // printed instead.
    if (specificKey != 0) {
        if (KeyObjectClass* key = unit->FindKey(specificKey)) {
            PrintKeyText(*key);
            return;
        }
    }
    // Without a known menu, keys 1 to 19 are printed; a menu's range includes both ends.
    int first = 1;
    int last = 19;
    if (menu != MENU_NONE) {
        first = KeyMenuRangeOf(menu).FirstKey;
        last = KeyMenuRangeOf(menu).LastKey;
    }
    // Rows appear in the order of unit->Keys, not in the order of the ids.
    for (KeyObjectClass* key : unit->Keys)
        if (key->Id >= first && key->Id <= last)
            PrintKeyText(*key);
}

QTreeWidgetItem* VisualsClass::PrintKeyText(KeyObjectClass& key) {
    const uint16_t slot = KeyLookup::SlotOfKey(key.Id);
    if (LogActive())
        WriteLog(QStringLiteral("Print KeyText (") + QString::number(key.Id) + QStringLiteral("): ") +
                 KeyLabel(key.Id) + QStringLiteral(". Var: ") + NumberOrBytesText(key));
    if (slot == KEY_NOT_FOUND) {
        // Unknown rows are found again by their caption too, so a reprint does not pile them up.
        const QString caption =
            QStringLiteral("Unknown Key (") + QString::number(key.Id) + QStringLiteral(")");
        QTreeWidgetItem* row = SettingsListView.FindRow(caption);
        if (row == nullptr)
            row = SettingsListView.AddRow(SettingsTreeWidget::GROUP_UNKNOWN, caption);
        SettingsListView.SetCellText(row, SettingsTreeWidget::COLUMN_VALUE, FormatKeyValue(key, key.Unit));
        WriteLog(QStringLiteral("Printing Unknown Key: ") + QString::number(key.Id) +
                 QStringLiteral(". Length: ") + QString::number(key.Data.size()));
        // An unknown key gets its value text but no colour, and nullptr is returned, so callers
        // have no row to go on.
        return nullptr;
    }
    const KeyDefinition& definition = KeyDefinitionAt(slot);
    // Known keys are found again by their label. Status-type keys go under the status group, and
    // all others under settings.
    QTreeWidgetItem* row = SettingsListView.FindRow(definition.Label);
    if (row == nullptr)
        row = SettingsListView.AddRow(IsStatusKeyType(definition.Type) ? SettingsTreeWidget::GROUP_STATUS
                                                                       : SettingsTreeWidget::GROUP_SETTINGS,
                                      definition.Label);
    SettingsListView.SetCellText(row, SettingsTreeWidget::COLUMN_VALUE, FormatKeyValue(key, key.Unit));
    // Painting after every value update means the red mark is also cleared once the value no
    // longer calls for it.
    PaintRow(row, key);
    return row;
}

void VisualsClass::PaintRow(QTreeWidgetItem* row, const KeyObjectClass& key) {
    // Only three keys can turn red: the required version when it is newer than this program, and
    // KEY_Q7_MODE or KEY_NEBRYN_INFORMATION when their number is 1.
    bool red = false;
    if (key.Id == KeyIds::KEY_REQUIRED_VERSION)
        red = RequiresNewerProgram(key);
    else if (key.Id == KeyIds::KEY_Q7_MODE || key.Id == KeyIds::KEY_NEBRYN_INFORMATION)
        red = KeyEditors::KeyNumber(key) == 1;
    SettingsTreeWidget::SetRowRed(row, red);
}

void VisualsClass::PrintInputRow(InputObjectClass& input) {
    WriteLog(QStringLiteral("Adding InputItem: ") + input.Address);
    // Rows are keyed by the input's address, so a reprint updates the status text of the same row.
    QTreeWidgetItem* row = SettingsListView.FindRow(input.Address);
    if (row == nullptr)
        row = SettingsListView.AddRow(SettingsTreeWidget::GROUP_STATUS, input.Address);
    SettingsListView.SetCellText(row, SettingsTreeWidget::COLUMN_VALUE, InputStatusText(input.Status));
}

void VisualsClass::PrintInputInfo(InputObjectClass& input) {
    UnitInfoClass* unit = Unit();
    if (unit == nullptr)
        return;
    // Editors are parked and the list emptied, so rows of the overview or of another input never
    // mix with this input's keys.
    HideComponents(unit);
    SettingsListView.headerItem()->setText(SettingsTreeWidget::COLUMN_CAPTION, QStringLiteral("Key"));
    ClearSettingsList();
    // The address is kept so that RowKey, CopyValueToEditor and RefreshShown find this input's
    // keys later.
    InputAddress = input.Address;
    WriteLog(QStringLiteral("PrintInputInfo: ") + input.Address);
    // The frame says which input the rows belong to, by its number and its name.
    QString title = QStringLiteral("Input ") + input.Address;
    if (!input.Text.trimmed().isEmpty())
        title += QStringLiteral(" \u2014 ") + input.Text.trimmed();
    Q_EMIT settingsCaptionChanged(title + QStringLiteral(" Settings for: ") + unit->Mac);
    for (KeyObjectClass* key : unit->Keys) {
        // Only input keys whose data text equals this input's address belong here; keys unknown to
        // the definition table are skipped.
        if (!UnitInfoClass::IsInputKey(key->Id) || key->DataText() != input.Address)
            continue;
        const uint16_t slot = KeyLookup::SlotOfKey(key->Id);
        if (slot == KEY_NOT_FOUND)
            continue;
        const KeyDefinition& definition = KeyDefinitionAt(slot);
        // An exception for one key is logged and the remaining keys are still printed.
        try {
            QTreeWidgetItem* row = SettingsListView.FindRow(definition.Label);
            if (row == nullptr)
                row = SettingsListView.AddRow(IsStatusKeyType(definition.Type)
                                                  ? SettingsTreeWidget::GROUP_STATUS
                                                  : SettingsTreeWidget::GROUP_SETTINGS,
                                              definition.Label);
            // The value text comes from the input record through InputKeyText, not from the key's
            // own formatting.
            const QString value = InputKeyText(key->Id, input);
            SettingsListView.SetCellText(row, SettingsTreeWidget::COLUMN_VALUE, value);
            SettingsListView.SetCellText(row, SettingsTreeWidget::COLUMN_NEW_VALUE, QStringLiteral(" "));
        } catch (const std::exception&) {
            WriteLog(QStringLiteral("PrintInputInfo error. Key: ") + definition.Label);
        }
    }
}

void VisualsClass::OnInputNrClick(QPushButton* button) {
    UnitInfoClass* unit = Unit();
    if (unit == nullptr || button == nullptr)
        return;
    // The input is named by the button's address property; an address the unit does not hold does
    // nothing.
    const QString address = button->property(KeyEditors::PROPERTY_INPUT_ADDRESS).toString();
    WriteLog(QStringLiteral("OnInputNrClick(). Address: ") + address);
    InputObjectClass* input = unit->FindInput(address);
    if (input == nullptr)
        return;
    // The handler is told the current input before the request, so RefreshAfterResponse later
    // prints the same input from Handler.CurrentInput().
    Handler.SetCurrentInput(unit, input);
    InputDetail = true;
    Handler.RequestInput(address);
    // The request may have been answered and the unit list changed while it was sent.
    if (Unit() != unit)
        return;
    // The detail is printed at once from the values already held.
    PrintInputInfo(*input);
    UpdateComponents(false);
}

void VisualsClass::RefreshShown() {
    UnitInfoClass* unit = Unit();
    // An input detail whose input the unit no longer holds falls back to refreshing the selected
    // menu.
    InputObjectClass* input = InputDetail && unit != nullptr ? unit->FindInput(InputAddress) : nullptr;
    if (input == nullptr) {
        MenuListViewClick();
        return;
    }
    // The input detail stays open, so the result of a send or a refresh is seen where it was made.
    Handler.SetCurrentInput(unit, input);
    Handler.RequestInput(input->Address);
    // Nothing is printed if the current unit changed, or the input detail was closed, while the
    // request was being sent.
    if (Unit() != unit || !InputDetail)
        return;
    PrintInputInfo(*input);
    UpdateComponents(false);
}

void VisualsClass::RefreshAfterResponse() {
    // Outside an input detail, a reply reprints the whole selected menu.
    if (!InputDetail) {
        UpdateSettingsList(0);
        return;
    }
    InputObjectClass* input = Handler.CurrentInput();
    // If there is no current input, or it belongs to another unit, the list is left as it is.
    if (input == nullptr || Handler.CurrentInputUnit() != Unit())
        return;
    WriteLog(QStringLiteral("LastParsedInput: ") + input->Address + QStringLiteral(". Print Inputs"));
    PrintInputInfo(*input);
    UpdateComponents(false);
}
