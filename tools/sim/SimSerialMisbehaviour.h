#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <random>

// How a simulated serial device misbehaves on purpose: lost, late, cut, doubled or noisy replies,
// a device that never says who it is, or one that stops answering. Off by default; fractions run
// from 0 to 1 and are drawn per reply from a seeded generator, so a run repeats.
struct SimSerialMisbehaviour {
    double DropFraction = 0;      // replies not sent
    bool NoIdentity = false;      // the identity read (item 1) is never answered
    int StopAfterReads = -1;      // answers this many reads, then falls silent (-1: never)
    int DelayMs = 0;              // every reply waits this long
    bool Split = false;           // each reply goes in two pieces, SplitGapMs apart
    bool SplitBeforeLast = false; // the second piece is only the trailing byte
    int SplitGapMs = 30;
    double NoiseFraction = 0;     // junk bytes (no frame start) sent before a reply
    double DuplicateFraction = 0; // the reply is sent twice
    quint32 Seed = 1;

    bool IsQuiet() const;
    QJsonObject ToJson() const;
    static std::optional<SimSerialMisbehaviour> FromJson(const QJsonObject& object, QString* error);
    // "drop=0.3,no-identity,stop-after=5,delay=100,split,split-last,gap=30,noise=0.5,duplicate=0.2"
    bool ApplyOptionText(const QString& text, QString* error);
    static QString OptionHelp();
};

// The running side: the generator and the read count.
class SimSerialMisbehaviourState {
public:
    void SetSettings(const SimSerialMisbehaviour& settings);
    const SimSerialMisbehaviour& Settings() const { return Config; }

    // Counts a read about to be answered; false when it must go unanswered.
    bool AcceptRead(quint8 item);
    // The pieces a reply goes out in, each with the wait before it (ms). Empty when it is dropped.
    struct Piece {
        int DelayMs;
        QByteArray Bytes;
    };
    QList<Piece> Shape(const QByteArray& reply);

private:
    bool Draw(double fraction);

    SimSerialMisbehaviour Config;
    std::mt19937 Random{1};
    int Reads = 0;
};
