#pragma once

#include <QByteArray>
#include <QList>
#include <stdexcept>
#include <string>

// The STOMP component's own exception: a message text only.
class EStomp : public std::runtime_error {
public:
    explicit EStomp(const QByteArray& message) : std::runtime_error(message.toStdString()) {}
    explicit EStomp(const char* message) : std::runtime_error(message) {}
    QByteArray Message() const { return QByteArray(what()); }
};

// One header line. Names and values are wire text: one character per byte, nothing escaped.
struct TItem {
    QByteArray Name;
    QByteArray Value;
};

// One STOMP 1.0 frame. Each header name occurs once; a repeated Add replaces the value in place,
// so the header keeps the position where it was first added.
class TStompFrame {
public:
    TStompFrame() = default;
    explicit TStompFrame(QByteArray command) : Command(std::move(command)) {}

    QByteArray Command;
    QByteArray Body;

    void Add(const QByteArray& name, const QByteArray& value);
    void ClearHeader() { Headers.clear(); }
    int Count() const { return static_cast<int>(Headers.size()); }
    // Throws EStomp "index out of bound" outside 0..Count()-1.
    const TItem& GetHeader(int index) const;
    // Empty when the header is absent.
    QByteArray GetValue(const QByteArray& name) const;
    bool HasHeader(const QByteArray& name) const;
    void Remove(const QByteArray& name);

    // Command LF, each "name:value" LF, LF, body, NUL, LF.
    QByteArray output() const;

private:
    QList<TItem> Headers;
};
