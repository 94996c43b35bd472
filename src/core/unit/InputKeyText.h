#pragma once

#include <QString>

class InputObjectClass;

// The text an input's detail shows for one of its keys (150 to 169): the unit reports an input's
// fields as keys, but the model keeps their values in the input record, so the key records hold only
// the input's address. The unit window and the command line show the same texts.
//
// 150 the address, 151 the description, 152 and 153 their option texts, 154 to 156 and 158 numbers,
// 157 the status text, 159 the info text, 168 (the acknowledge button) " "; other ids the empty text.
QString InputKeyText(int keyId, const InputObjectClass& input);
