#include "gui/unit/PartsLineEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "." and ":" both mean "next part" in either editor: people type a time with dots too.
bool IsPartKey(const QString& text) {
    return text == QLatin1String(".") || text == QLatin1String(":");
}

} // namespace

// ---- PartsValidator ---------------------------------------------------------------------------

PartsValidator::PartsValidator(PartsFormat format, QObject* parent) : QValidator(parent), Format(format) {}

QValidator::State PartsValidator::validate(QString& input, int& position) const {
    // Blanks are never part of a value: a pasted " 10.0.0.1" or "10. 0.0.1" means the address.
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
        if (input.at(i).isSpace()) {
            input.remove(i, 1);
            if (position > i)
                --position;
        }
    }
    int parts = 1;
    int digits = 0;
    bool emptyPart = false;
    for (const QChar c : std::as_const(input)) {
        if (c == Format.Separator) {
            if (++parts > Format.Parts)
                return Invalid;
            emptyPart = emptyPart || digits == 0;
            digits = 0;
        } else if (IsAsciiDigit(c)) {
            if (++digits > Format.Digits)
                return Invalid;
        } else {
            return Invalid;
        }
    }
    emptyPart = emptyPart || digits == 0;
    // Any empty part, inner or last, leaves the value unfinished.
    return parts == Format.Parts && !emptyPart ? Acceptable : Intermediate;
}

void PartsValidator::fixup(QString& input) const {
    input.remove(QLatin1Char(' '));
}

// ---- PartsLineEdit ----------------------------------------------------------------------------

PartsLineEdit::PartsLineEdit(PartsFormat format, QWidget* parent) : QLineEdit(parent), Format(format) {
    setValidator(new PartsValidator(format, this));
}

int PartsLineEdit::SeparatorCount() const {
    return static_cast<int>(text().count(Format.Separator));
}

bool PartsLineEdit::NextPart() {
    const QString current = text();
    // From a selected part (or the whole value just focused) on to the part after it.
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const qsizetype next = current.indexOf(Format.Separator, from);
    if (next >= 0) {
        const int start = static_cast<int>(next) + 1;
        qsizetype end = current.indexOf(Format.Separator, start);
        if (end < 0)
            end = current.size();
        setSelection(start, static_cast<int>(end) - start);
        return true;
    }
    // At the end of a part with digits and room for another: start it. A separator typed twice, or
    // one more than the format has, is simply not taken.
    if (from == current.size() && !current.isEmpty() && !current.endsWith(Format.Separator) &&
        SeparatorCount() < Format.Parts - 1) {
        deselect();
        end(false);
        insert(QString(Format.Separator));
    }
    return true;
}

bool PartsLineEdit::DigitIntoNextPart(const QString& digit) {
    const QString current = text();
    if (hasSelectedText() || cursorPosition() != current.size())
        return false;
    const qsizetype partStart = current.lastIndexOf(Format.Separator) + 1;
    if (current.size() - partStart < Format.Digits || SeparatorCount() >= Format.Parts - 1)
        return false;
    insert(QString(Format.Separator) + digit);
    return true;
}

void PartsLineEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && IsPartKey(typed)) {
        NextPart();
        event->accept();
        return;
    }
    if (plain && typed.size() == 1 && IsAsciiDigit(typed.at(0)) && DigitIntoNextPart(typed)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PartsLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
        SelectOnRelease = true;
        break;
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        // Back from a menu or another window: the user's cursor stays where it was.
        break;
    default:
        selectAll();
        break;
    }
}

void PartsLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (SelectOnRelease) {
        SelectOnRelease = false;
        if (!hasSelectedText())
            selectAll();
    }
}
