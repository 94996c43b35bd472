#pragma once

#include <QLineEdit>
#include <QValidator>

// The rules of a value typed in parts of digits: an IPv4 address (four parts of up to three digits
// between ".") or a duration (three parts of up to two digits between ":").
struct PartsFormat {
    QChar Separator;
    int Parts = 0;
    int Digits = 0;

    static PartsFormat Ipv4() { return {QLatin1Char('.'), 4, 3}; }
    static PartsFormat Duration() { return {QLatin1Char(':'), 3, 2}; }
};

// Lets through only digits and separators in the format's shape; a complete value is Acceptable,
// anything on the way to one Intermediate. Whether the numbers make sense is decided when the value
// is sent, so the message can quote it as typed.
class PartsValidator : public QValidator {
    Q_OBJECT
public:
    explicit PartsValidator(PartsFormat format, QObject* parent = nullptr);
    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;

private:
    PartsFormat Format;
};

// A one-line editor for values typed in parts. Unlike a masked editor it shows exactly what was
// typed, never blanks padding a part ("192.168.1.1", not "192.168.1  .1  "). It selects its text
// when it gets the focus, so typing replaces the whole value; "." or ":" jumps to the next part
// (selecting it, when the value already has one) and a digit typed into a full part starts the
// next one.
class PartsLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PartsLineEdit(PartsFormat format, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Handles a separator key; true when it was used.
    bool NextPart();
    // Handles a digit typed at the end of a full part; true when it was used.
    bool DigitIntoNextPart(const QString& digit);
    int SeparatorCount() const;

    PartsFormat Format;
    // The focus came with a mouse press: the click places the cursor first, so the whole text is
    // selected when the button is released (unless the user dragged a selection of their own).
    bool SelectOnRelease = false;
};
