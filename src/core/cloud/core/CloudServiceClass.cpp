/*
 * Handles each message received from one remote service: it records the sender's software and
 * return path, clears the outgoing message the AckID answers, signals the message, and then routes
 * it to the owning CloudMainClass by its MessageType. ParseData writes state that lives in Owner
 * and is read elsewhere: MonitorPath, MonitorDestination and MonitorTimer steer the polls, and
 * DispatchSourceID and DispatchAckID are set just before SendResponse runs. A Ping is only
 * acknowledged. A Post or Request gets a response, or an ack when SendResponse returns false. A
 * Response is dispatched by its Response name, and any other type is dispatched as "Ack" with no
 * parameters.
 */
#include "core/cloud/core/CloudServiceClass.h"

#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/core/SearchText.h"

#include <exception>
#include <typeinfo>

bool CloudServiceClass::IsMonitor() const {
    // ParseData overwrites Software from each message, so a service counts as a monitor only once
    // its messages name MONITOR software.
    return SearchText(Software, QStringLiteral("MONITOR")) > 0;
}

void CloudServiceClass::ParseData(const CloudIP_InMessageClass& message, const cJSON* object) {
    Q_UNUSED(message);
    try {
        const QString returnPath = CloudJson::Text(object, "ReturnPath");
        const QString messageId = CloudJson::Text(object, "MessageID");
        const QString messageType = CloudJson::Text(object, "MessageType");
        const QString software = CloudJson::Text(object, "Software");
        const QString softwareVersion = CloudJson::Text(object, "SoftwareVersion");
        QString ackId = CloudJson::Text(object, "AckID");

        // A monitor that had gone quiet is back.
        const bool fromMonitor = SearchText(software, QStringLiteral("MONITOR")) > 0;
        // EVENT_MONITOR_BACK is raised only for a service seen before (Software and LastSeen are
        // set) whose Timeout had run down to 0. A service heard for the first time raises nothing.
        if (fromMonitor && Timeout == 0 && !Software.isEmpty() && LastSeen.size() > 2)
            Owner.CloudEvent(CloudMainClass::EVENT_MONITOR_BACK, Owner.MonitorName, Owner.BrokerHostText());
        if (fromMonitor) {
            // Each monitor message points the polls at the monitor's path and address, and holds
            // off the monitor timeout for 100 calls.
            Owner.MonitorPath = returnPath;
            Owner.MonitorDestination = SourceID;
            Owner.MonitorTimer = 100;
        }
        Software = software;
        SoftwareVersion = softwareVersion;
        ReturnPath = returnPath;
        // The service counts as live for 120 calls of CountTimers after this message.
        Timeout = 120;
        LastSeen = CloudMainClass::GetTime();

        const QString command = CloudJson::Text(object, "Command");
        const QString response = CloudJson::Text(object, "Response");
        if (command.size() > 1)
            Owner.CloudLog(QStringLiteral("Command Found: ") + command);
        if (response.size() > 1)
            Owner.CloudLog(QStringLiteral("Response Found: ") + response);

        // The signal reports the AckID as received: the first message of a run is number 0.
        const QString receivedAckId = ackId;
        // AckID "0" answers nothing kept for retry, so only other values remove a waiting outgoing
        // message.
        if (ackId == QStringLiteral("0"))
            ackId.clear();
        if (!ackId.isEmpty())
            Owner.RemoveAckedMessage(ackId);
        // The service may be evicted while its message is handled, so nothing below reads this
        // object after the dispatch; the signal gets copies.
        const QString sourceId = SourceID;
        Q_EMIT Owner.serviceMessage(sourceId, messageType,
                                    messageType == QStringLiteral("Response") ? response : command,
                                    receivedAckId);

        const cJSON* params = CloudJson::Object(object, "PARAMS");
        // The file transfer and the update answers need to know who spoke and what it answers.
        Owner.DispatchSourceID = sourceId;
        // These are set before dispatch because the file transfer handling in SendResponse reads
        // DispatchAckID.
        Owner.DispatchAckID = receivedAckId;
        if (messageType == QStringLiteral("Ping")) {
            Owner.CreateAck(*this, messageId);
        } else if (messageType == QStringLiteral("Post") || messageType == QStringLiteral("Request")) {
            if (!Owner.SendResponse(*this, command, params, messageId)) {
                Owner.CloudLog(messageType == QStringLiteral("Post")
                                   ? QStringLiteral("No response. Send ACK 1")
                                   : QStringLiteral("No response. Send ACK 2"));
                Owner.CreateAck(*this, messageId);
            }
        } else if (messageType == QStringLiteral("Response")) {
            Owner.SendResponse(*this, response, params, messageId);
        } else {
            Owner.SendResponse(*this, QStringLiteral("Ack"), nullptr, messageId);
        }
    } catch (const std::exception& error) {
        Owner.CloudLog(QStringLiteral("Parse CloudData Error: ") + QString::fromLatin1(typeid(error).name()) +
                       QStringLiteral(": ") + QString::fromLatin1(error.what()));
    }
}
