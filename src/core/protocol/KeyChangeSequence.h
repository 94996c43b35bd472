#pragma once

#include "core/protocol/KeyChangeEncoder.h"

#include <QList>
#include <QString>

// A settings change that needs several write packets, on its way to one unit. Packet k + 1 goes
// out only once the unit acknowledged packet k, so a unit that misses one packet is not handed the
// next ones blind, and the sender learns exactly which values arrived. The config handler owns one
// and drives it from write acknowledgements and its 1-second timer.
struct KeyChangeSequence {
    // Seconds without an acknowledgement before the rest of the change set is given up; the same
    // time a restore waits for its acknowledgements.
    static constexpr int ACK_TIMEOUT_SECONDS = 20;

    bool Running = false;
    QString Mac;
    QString Password;
    QList<KeyChange> Changes;
    QList<KeyChangePacketPlan> Plans;
    QList<QList<int>> PacketChanges;
    int Sent = 0;         // packets handed to the carrier
    int Acknowledged = 0; // packets the unit acknowledged
    int Countdown = 0;    // seconds left for the acknowledgement of the last packet sent

    int Total() const { return static_cast<int>(Plans.size()); }
    // "2 of 3 packets acknowledged"
    QString ProgressText() const {
        return QString::number(Acknowledged) + QStringLiteral(" of ") + QString::number(Total()) +
               QStringLiteral(" packets acknowledged");
    }
};
