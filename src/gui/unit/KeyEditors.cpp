#include "gui/unit/KeyEditors.h"

#include "core/app/DebugLog.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyEditTexts.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/PartsLineEdit.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWheelEvent>
#include <cstdlib>

namespace {

constexpr int STATUS_ACTION_KEYS[] = {
    KeyIds::KEY_PRODUCT_INFO,          KeyIds::KEY_NEBRYN_INFORMATION,    KeyIds::KEY_INPUT_ADDRESS,
    KeyIds::KEY_INPUT_ACKNOWLEDGE,     KeyIds::KEY_IEEE_UNITS_TOTAL,      KeyIds::KEY_ZONE_COUNT,
    KeyIds::KEY_STORED_RADIO_FIRMWARE, KeyIds::KEY_RADIO_SIGNAL_STRENGTH, KeyIds::KEY_PARENT_MAC,
    KeyIds::KEY_OUTPUT_1_STATUS,       KeyIds::KEY_OUTPUT_2_STATUS};

// " " followed by the key's option texts: the items of choice and suggestion lists.
void FillOptionItems(QComboBox* combo, int keyId) {
    const int count = KeyOptionCount(keyId);
    if (combo->count() == count + 1)
        return;
    const QString edited = combo->isEditable() ? combo->currentText() : QString();
    combo->clear();
    combo->addItem(QString::fromLatin1(KeyEditors::BLANK_ITEM));
    for (int i = 0; i < count; ++i)
        combo->addItem(GetKeyOptionText(keyId, i));
    combo->setCurrentIndex(-1);
    // Refilling must not take away what the user is typing.
    if (combo->isEditable())
        combo->setEditText(edited);
}

// Rolling the wheel over the settings list must scroll the list, never step the drop-down, spin or
// masked editor that happens to be under the mouse: "Send New Settings" would send what the wheel
// picked. Such an editor takes the wheel only once the user has given it the keyboard focus.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* editor = qobject_cast<QWidget*>(watched);
        if (editor == nullptr || editor->hasFocus())
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        for (QWidget* parent = editor->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(parent);
            if (area == nullptr)
                continue;
            // Handed on explicitly: Qt passes only wheel events that come from the system up to the
            // parents, and the list has to scroll whatever sent it.
            QWidget* viewport = area->viewport();
            QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source());
            QCoreApplication::sendEvent(viewport, &scroll);
            return true;
        }
        event->ignore();
        return true;
    }
};

void GuardWheel(QWidget* editor) {
    // The wheel must not give these editors the focus either, or the next turn would step them.
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->installEventFilter(new WheelGuard(editor));
}

QComboBox* MakeCombo(bool editable, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // A list with nothing chosen: the column holds only what the user picks.
    combo->setCurrentIndex(-1);
    GuardWheel(combo);
    return combo;
}

} // namespace

// ---- KeyMemoEdit ------------------------------------------------------------------------------

KeyMemoEdit::KeyMemoEdit(int normalHeight, QWidget* parent)
    : QPlainTextEdit(parent), NormalHeight(normalHeight) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // One line high in its row, scroll bars only once it has grown: arrows in a one-line box
    // leave no room for the text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(NormalHeight);
}

QSize KeyMemoEdit::sizeHint() const {
    return QSize(KeyEditors::EDITOR_WIDTH, Grown ? GROWN_HEIGHT : NormalHeight);
}

void KeyMemoEdit::SetGrown(bool grown) {
    if (grown == Grown)
        return;
    Grown = grown;
    setFixedHeight(Grown ? GROWN_HEIGHT : NormalHeight);
    setVerticalScrollBarPolicy(Grown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (Grown)
        raise();
    updateGeometry();
    Q_EMIT heightChanged();
}

void KeyMemoEdit::enterEvent(QEnterEvent* event) {
    QPlainTextEdit::enterEvent(event);
    SetGrown(true);
}

void KeyMemoEdit::leaveEvent(QEvent* event) {
    QPlainTextEdit::leaveEvent(event);
    if (!hasFocus())
        SetGrown(false);
}

void KeyMemoEdit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    SetGrown(true);
}

void KeyMemoEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (!underMouse())
        SetGrown(false);
}

// ---- editors ----------------------------------------------------------------------------------

namespace KeyEditors {

bool IsStatusActionKey(int keyId) {
    for (const int id : STATUS_ACTION_KEYS)
        if (id == keyId)
            return true;
    return false;
}

bool HasEditor(int keyId, int typeCode) {
    return !IsStatusKeyType(typeCode) || IsStatusActionKey(keyId);
}

QWidget* CreateEditor(const KeyObjectClass& key, int typeCode, int memoHeight, QWidget* parent) {
    const int kind = KeyBaseKindOf(typeCode);
    QWidget* editor = nullptr;
    switch (kind) {
    case KEY_KIND_TEXT:
    case KEY_KIND_NUMBER: {
        auto* edit = new QLineEdit(parent);
        if (key.Id == KeyIds::KEY_CONTACT_ID_EVENT_OFFSET)
            edit->setToolTip(QStringLiteral("8 is usually the standard for ContactID"));
        else if (key.Id == KeyIds::KEY_CONTACT_ID_ADDRESS_OFFSET)
            edit->setToolTip(QStringLiteral("11 is usually the standard for ContactID"));
        editor = edit;
        break;
    }
    case KEY_KIND_YESNO:
    case KEY_KIND_CHOICE:
        editor = MakeCombo(false, parent);
        break;
    case KEY_KIND_TEXT_SUGGEST:
    case KEY_KIND_NUMBER_SUGGEST:
        editor = MakeCombo(true, parent);
        break;
    case KEY_KIND_IPV4: {
        auto* edit = new PartsLineEdit(PartsFormat::Ipv4(), parent);
        GuardWheel(edit);
        editor = edit;
        break;
    }
    case KEY_KIND_DURATION: {
        auto* edit = new PartsLineEdit(PartsFormat::Duration(), parent);
        edit->setToolTip(QStringLiteral("Hours:Minutes:Seconds (HH:MM:SS). Max 18 Hours."));
        GuardWheel(edit);
        editor = edit;
        break;
    }
    case KEY_KIND_TEXTLINES: {
        auto* memo = new KeyMemoEdit(memoHeight, parent);
        memo->setToolTip(QStringLiteral("Strings are separated by rows"));
        editor = memo;
        break;
    }
    case KEY_KIND_ACTION:
    case KEY_KIND_COUNT_ACTION:
        editor = new QPushButton(parent);
        break;
    case KEY_KIND_SIGNAL_LEVEL: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(true);
        editor = bar;
        break;
    }
    default:
        return nullptr;
    }
    editor->setMinimumWidth(EDITOR_WIDTH);
    editor->setProperty(PROPERTY_KEY_ID, key.Id);
    editor->setProperty(PROPERTY_BASE_KIND, kind);
    // Input keys of one input share the input's address as their data.
    if (UnitInfoClass::IsInputKey(key.Id))
        editor->setProperty(PROPERTY_INPUT_ADDRESS, key.DataText());
    editor->hide();
    const uint16_t slot = FindKeyIndex(key.Id);
    WriteLog(QStringLiteral("Component Created: ") +
             (slot == KEY_NOT_FOUND ? QString() : KeyDefinitionAt(slot).Label) + QStringLiteral(". Type: ") +
             QString::number(kind) + QStringLiteral(". ComponentPointer: ") +
             QString::number(reinterpret_cast<quintptr>(editor)));
    return editor;
}

void FillItems(QWidget* editor, const KeyObjectClass& key, int typeCode, bool verbose) {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr)
        return;
    const int kind = KeyBaseKindOf(typeCode);
    if (kind == KEY_KIND_YESNO) {
        if (combo->count() != 3) {
            combo->clear();
            combo->addItems({QString::fromLatin1(BLANK_ITEM), QStringLiteral("No"), QStringLiteral("Yes")});
            combo->setCurrentIndex(-1);
        }
        return;
    }
    FillOptionItems(combo, key.Id);
    if (verbose && combo->count() < 2) {
        const uint16_t slot = FindKeyIndex(key.Id);
        WriteLog(QStringLiteral("WARNING: No strings to add (") +
                 (slot == KEY_NOT_FOUND ? QString() : KeyDefinitionAt(slot).Label) + QStringLiteral(")"));
    }
}

bool ReadChange(QWidget* editor, int typeCode, QString& valueText) {
    if (editor == nullptr)
        return false;
    switch (typeCode) {
    case KEY_KIND_YESNO:
    case KEY_KIND_CHOICE: {
        auto* combo = qobject_cast<QComboBox*>(editor);
        // The first item is the blank one: picking it again means "leave as it is".
        if (combo == nullptr || combo->currentIndex() < 1)
            return false;
        valueText =
            typeCode == KEY_KIND_YESNO ? combo->currentText() : QString::number(combo->currentIndex() - 1);
        return true;
    }
    case KEY_KIND_TEXT_SUGGEST:
    case KEY_KIND_NUMBER_SUGGEST: {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (combo == nullptr)
            return false;
        const QString text = combo->currentText();
        // The blank item picked from the list is "no change" here too, not a value of one space.
        if (text.isEmpty() || text == QLatin1String(BLANK_ITEM))
            return false;
        valueText = text;
        return true;
    }
    case KEY_KIND_TEXT:
    case KEY_KIND_NUMBER: {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (edit == nullptr || edit->text().isEmpty())
            return false;
        valueText = edit->text();
        return true;
    }
    case KEY_KIND_TEXTLINES: {
        auto* memo = qobject_cast<QPlainTextEdit*>(editor);
        if (memo == nullptr)
            return false;
        const QString text = memo->toPlainText();
        if (text.isEmpty())
            return false;
        valueText = text.split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
        return true;
    }
    case KEY_KIND_IPV4:
    case KEY_KIND_DURATION: {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (edit == nullptr)
            return false;
        // Exactly what was typed, so a refusal quotes the value as the user wrote it.
        const QString text = edit->text();
        if (text.isEmpty())
            return false;
        // A time typed with one-digit hours or without seconds ("1:30:00", "0:05") is meant as it
        // reads; the encoder takes two digits in every place.
        valueText = typeCode == KEY_KIND_DURATION ? DurationEditText(text) : text;
        return true;
    }
    default:
        return false;
    }
}

void Reset(QWidget* editor, int typeCode) {
    if (editor == nullptr)
        return;
    switch (typeCode) {
    case KEY_KIND_YESNO:
    case KEY_KIND_CHOICE:
    case KEY_KIND_TEXT_SUGGEST:
    case KEY_KIND_NUMBER_SUGGEST:
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->clearEditText();
        }
        break;
    case KEY_KIND_TEXT:
    case KEY_KIND_NUMBER:
    case KEY_KIND_IPV4:
    case KEY_KIND_DURATION:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->clear();
        break;
    case KEY_KIND_TEXTLINES:
        if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            memo->clear();
        break;
    default:
        break;
    }
}

QString EditorText(QWidget* editor) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
        return memo->toPlainText();
    return QString();
}

bool SetEditorText(QWidget* editor, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
        return true;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->setPlainText(text);
        return true;
    }
    return false;
}

int LevelBarPosition(int value) {
    const int magnitude = std::abs(static_cast<int>(static_cast<int8_t>(value & 0xFF)));
    if (magnitude >= 100)
        return 0;
    if (magnitude <= 30)
        return 100;
    return (100 - magnitude) * 100 / 70;
}

QColor LevelBarColour(int position, const UnitInfoClass& unit) {
    const KeyObjectClass* lastContact = unit.FindKey(KeyIds::KEY_LAST_RADIO_CONTACT);
    const int lastContactSeconds = lastContact != nullptr ? lastContact->Value / 1000 : 0;
    // A device that has not been heard for longer than it should report shows a grey bar: the level
    // is old news. Radio testers report every 70 seconds; other devices every poll time plus 2 min.
    int window = 70;
    const KeyObjectClass* firmware = unit.FindKey(KeyIds::KEY_DEVICE_FIRMWARE);
    const bool tester = firmware != nullptr && (firmware->ByteAt(1) == 3 || firmware->ByteAt(1) == 4);
    const KeyObjectClass* pollTime = unit.FindKey(KeyIds::KEY_POLL_TIME);
    if (!tester && pollTime != nullptr)
        window = (pollTime->Value + 2) * 60;
    if (lastContactSeconds > window)
        return QColor(0x80, 0x80, 0x80);
    if (position < 20)
        return QColor(0xFF, 0x00, 0x00);
    if (position < 35)
        return QColor(0xFF, 0xD9, 0x00);
    return QColor(0x6F, 0xDD, 0x00);
}

void SetLevelBar(QWidget* editor, const KeyObjectClass& key) {
    auto* bar = qobject_cast<QProgressBar*>(editor);
    if (bar == nullptr)
        return;
    const int position = LevelBarPosition(key.Value);
    WriteLog(QStringLiteral("Update RSSI Progressbar: ") + QString::number(position));
    bar->setValue(position);
    const QColor colour = LevelBarColour(position, key.Unit);
    QPalette palette = bar->palette();
    if (palette.color(QPalette::Highlight) != colour) {
        palette.setColor(QPalette::Highlight, colour);
        bar->setPalette(palette);
    }
}

int KeyNumber(const KeyObjectClass& key) {
    if (key.Data.isEmpty())
        return key.Value;
    int number = 0;
    for (qsizetype i = 0; i < key.Data.size() && i < 4; ++i)
        number = (number << 8) | static_cast<quint8>(key.Data.at(i));
    return number;
}

} // namespace KeyEditors
