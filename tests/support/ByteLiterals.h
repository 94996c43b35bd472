#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <initializer_list>

// Byte literals for tests, so a packet in a test reads like the bytes in a trace.

// "B0 00 2A ..." or "B0002A...": hex digits, any spaces between them ignored.
inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// {0xB0, 0x00, 42}: one byte per value.
inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// A 16-bit number, big-endian (the config wire's order).
inline QByteArray U16(quint16 value) {
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(value >> 8);
    bytes[1] = static_cast<char>(value);
    return bytes;
}
