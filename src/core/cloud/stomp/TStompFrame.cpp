/*
 * Keeps a STOMP frame's headers as an ordered list searched linearly by exact byte name, and
 * writes command, headers and body as wire text. Add, GetValue, HasHeader and Remove all stop at
 * the first matching name. That is enough because Add never appends a name that is already there.
 */
#include "core/cloud/stomp/TStompFrame.h"

void TStompFrame::Add(const QByteArray& name, const QByteArray& value) {
    for (TItem& item : Headers) {
        if (item.Name == name) {
            item.Value = value;
            return;
        }
    }
    Headers.append(TItem{name, value});
}

const TItem& TStompFrame::GetHeader(int index) const {
    if (index < 0 || index >= Headers.size())
        throw EStomp("index out of bound");
    return Headers.at(index);
}

QByteArray TStompFrame::GetValue(const QByteArray& name) const {
    for (const TItem& item : Headers)
        if (item.Name == name)
            return item.Value;
    return {};
}

bool TStompFrame::HasHeader(const QByteArray& name) const {
    for (const TItem& item : Headers)
        if (item.Name == name)
            return true;
    return false;
}

void TStompFrame::Remove(const QByteArray& name) {
    for (qsizetype i = 0; i < Headers.size(); ++i) {
        if (Headers.at(i).Name == name) {
            Headers.removeAt(i);
            return;
        }
    }
}

QByteArray TStompFrame::output() const {
    QByteArray text;
    // Four bytes cover the command's LF, the blank line's LF, the NUL and the final LF, and each
    // header adds its colon and LF. For example, command "SEND", body "hi" and one header "a:b"
    // give 4+2+4 + 1+1+2 = 14 bytes.
    qsizetype size = Command.size() + Body.size() + 4;
    for (const TItem& item : Headers)
        size += item.Name.size() + item.Value.size() + 2;
    text.reserve(size);
    text += Command;
    text += '\n';
    for (const TItem& item : Headers) {
        text += item.Name;
        text += ':';
        text += item.Value;
        text += '\n';
    }
    text += '\n';
    text += Body;
    text += '\0';
    text += '\n';
    return text;
}
