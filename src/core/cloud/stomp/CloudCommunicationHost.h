#pragma once

#include "core/cloud/core/CloudMessages.h"

#include <QString>
#include <memory>

// What the socket glue needs from the cloud core: its log, the connection control's reactions to
// the broker and the receive queue. The core implements it; tests implement it to watch the glue.
class CloudCommunicationHost {
public:
    virtual ~CloudCommunicationHost() = default;
    virtual void CloudLog(const QString& text) = 0;
    // A CONNECTED frame arrived.
    virtual void BrokerConnected() = 0;
    // The socket or the STOMP session closed: the own topic must be subscribed again.
    virtual void SetNotSubscribed() = 0;
    // Repeated socket errors put the next connection attempt off.
    virtual void SetBaseStompConnectionTimer(int seconds) = 0;
    virtual void QueueInMessage(std::unique_ptr<CloudIP_InMessageClass> message) = 0;
};
