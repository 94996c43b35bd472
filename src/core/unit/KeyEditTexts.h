#pragma once

#include <QString>
#include <optional>

class InputObjectClass;
class KeyObjectClass;

// Texts of the "New Value" editors that the model decides: what a copy of the current value puts
// into an editor, and what a typed duration means.

// The key's current value in the form its editor takes, so that sending the copied value unchanged
// writes back what the unit holds. A row may show something else (a receiver list as "a;b;c", an
// eight-byte id in hexadecimal, a signal as "-59 dBm"); the copy is made from the value, never from
// the row's text. Only the kinds a copy fills have one: text (the bytes as characters), number
// (decimal; the temperature limits the unit reads as a signed byte, signed) and text lines (one
// line per row, joined by "\n"). Nothing for other kinds, for keys whose value is never shown (a
// link key), for key ids the table does not know, and for an input field the unit has not reported.
// input: the record of an input key's input, which holds the input's values (the key holds only its
// address); without it an input key has nothing to copy.
std::optional<QString> EditableKeyText(const KeyObjectClass& key, const InputObjectClass* input = nullptr);

// A duration as the editor shows it, as "HH:MM:SS" with two digits each. The editor keeps blanks
// where nothing was typed: typing "1:30:00" shows "1 :30:00", typing "0:05" shows "0 :05:  ". Blank
// places count as 0 and a group may hold its one digit in either place; one or two groups are hours
// and minutes with the rest empty. A text that is not one to three groups of at most two digits
// between ":", or holds no digit at all, comes back unchanged, for the encoder to refuse with its
// reason.
QString DurationEditText(const QString& text);
