#pragma once

#include <QByteArray>
#include <QString>

// A cloud message as it travels: Data holds one character per byte on the wire (0 to 255).
class CloudIPMessageSuperClass {
public:
    virtual ~CloudIPMessageSuperClass() = default;

    int Processed = 0;
    QByteArray Data;
    int Length = 0;
    int MessType = 0;
    quint8 FromBroker = 0;
    quint8 Format = 0; // from the marker: 0 none, 1, 2 (JSON)
    QByteArray Path;   // the STOMP destination it came in on or goes to
};

// A message received from the broker, queued until the next pass of the receive timer.
class CloudIP_InMessageClass : public CloudIPMessageSuperClass {};

// A message sent, kept until acknowledged or timed out when its code asks for that.
class CloudIP_OutMessageClass : public CloudIPMessageSuperClass {
public:
    int RetryTimer = 10;
    int RetryCount = 0;
    int ID = 0;
    QString Destination; // the "DestinationID" it was addressed to, for the log
};
