#include "core/protocol/KeyChangeEncoder.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/KeyEditors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The editor of one key of a bare unit record, as the settings list makes it.
struct Editor {
    explicit Editor(int keyId) : Unit(QStringLiteral("02-3C-A7-00-00-01")) {
        Unit.SetKeyValue(keyId, 0);
        Type = KeyDefinitionAt(FindKeyIndex(keyId)).Type;
        Widget.reset(KeyEditors::CreateEditor(*Unit.FindKey(keyId), Type, 26, nullptr));
    }
    QLineEdit* Edit() { return qobject_cast<QLineEdit*>(Widget.get()); }
    // What goes to the unit: the bytes, or "refused: " and the value the message quotes.
    std::string Sent() {
        QString text;
        if (!KeyEditors::ReadChange(Widget.get(), Type, text))
            return "nothing";
        QByteArray bytes;
        QString reason;
        if (!KeyChangeEncoder::EncodeValue(Type, text, bytes, reason))
            return "refused: \"" + text.toStdString() + "\" " + reason.toStdString();
        return bytes.toHex().toUpper().toStdString();
    }
    void FocusBy(Qt::FocusReason reason) {
        QFocusEvent focus(QEvent::FocusIn, reason);
        QApplication::sendEvent(Widget.get(), &focus);
    }
    UnitInfoClass Unit;
    int Type = 0;
    std::unique_ptr<QWidget> Widget;
};

const char* const NOT_AN_ADDRESS = "is not an IPv4 address (four numbers from 0 to 255 joined by dots)";

// Keys typed into a fresh editor, what it then shows, and what goes to the unit.
struct Typed {
    const char* Keys;
    const char* Shown;
    std::string Sent;
};

void ExpectTyping(int keyId, std::initializer_list<Typed> cases) {
    for (const Typed& c : cases) {
        Editor editor(keyId);
        ASSERT_NE(editor.Edit(), nullptr);
        QTest::keyClicks(editor.Edit(), QString::fromLatin1(c.Keys));
        EXPECT_EQ(editor.Edit()->displayText().toStdString(), c.Shown) << "keys: " << c.Keys;
        EXPECT_EQ(editor.Sent(), c.Sent) << "keys: " << c.Keys;
    }
}

std::string Refused(const char* shown, const std::string& reason) {
    return std::string("refused: \"") + shown + "\" " + reason;
}

TEST(PartsEditorTest, Ipv4TypingRules) {
    ExpectTyping(1, {
                        {"192.168.1.20", "192.168.1.20", "C0A80114"},
                        // A digit typed into a full part starts the next one.
                        {"192168001020", "192.168.001.020", "C0A80114"},
                        {"10001", "100.01", Refused("100.01", NOT_AN_ADDRESS)},
                        // ":" moves on as "." does; a second separator in a row and a fifth part are
                        // not taken.
                        {"1:2:3:4", "1.2.3.4", "01020304"},
                        {"10..0.0.1", "10.0.0.1", "0A000001"},
                        {"1.2.3.4.5", "1.2.3.45", "0102032D"},
                        {".1.2.3.4", "1.2.3.4", "01020304"},
                        // Letters and blanks are never shown, so nothing hides between the parts.
                        {"a1 0.x0. 0 .1", "10.0.0.1", "0A000001"},
                        // Unfinished or too large: refused, quoting exactly what is shown.
                        {"192.168.1", "192.168.1", Refused("192.168.1", NOT_AN_ADDRESS)},
                        {"192.168.1.", "192.168.1.", Refused("192.168.1.", NOT_AN_ADDRESS)},
                        {"300.1.1.1", "300.1.1.1", Refused("300.1.1.1", NOT_AN_ADDRESS)},
                        {"", "", "nothing"},
                    });
}

TEST(PartsEditorTest, DurationTypingRules) {
    ExpectTyping(44, {
                         {"013005", "01:30:05", "151D"},
                         {"1:30:00", "1:30:00", "1518"},
                         {"0.05", "0:05", "012C"},
                         {"18:12:15", "18:12:15", "FFFF"},
                         {"19", "19", Refused("19:00:00", "is longer than 18:12:15 (65535 seconds)")},
                     });
}

TEST(PartsEditorTest, FocusSelectsTheValueAndADotSelectsTheNextPart) {
    Editor editor(1);
    QLineEdit* edit = editor.Edit();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("10.0.0.1"));

    // Tabbing in selects the whole value: typing replaces it.
    editor.FocusBy(Qt::TabFocusReason);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("10.0.0.1"));
    QTest::keyClicks(edit, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(edit->text(), QStringLiteral("192.168.1.1"));

    // From the start, "." selects the second part, and a second "." the third.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("."));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("168"));
    QTest::keyClicks(edit, QStringLiteral(".7"));
    EXPECT_EQ(edit->text(), QStringLiteral("192.168.7.1"));
    EXPECT_EQ(editor.Sent(), "C0A80701");

    // A pasted address with blanks around it comes in without them.
    edit->clear();
    edit->insert(QStringLiteral(" 10.0.0.9\n"));
    EXPECT_EQ(edit->text(), QStringLiteral("10.0.0.9"));
}

} // namespace
