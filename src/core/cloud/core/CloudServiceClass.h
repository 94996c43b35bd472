#pragma once

#include "core/cloud/core/CloudJson.h"

#include <QString>

class CloudMainClass;
class CloudIP_InMessageClass;

// One remote service on the broker, known by its SourceID.
class CloudServiceClass {
public:
    explicit CloudServiceClass(CloudMainClass& owner, const QString& sourceId)
        : SourceID(sourceId), Owner(owner) {}

    QString Software;
    QString SoftwareVersion;
    QString Status;
    QString LastSeen;
    int Timeout = 0; // seconds it still counts as alive
    QString SourceID;
    QString ReturnPath;

    bool IsMonitor() const;
    // One accepted message from this service: bookkeeping, acknowledgement and dispatch.
    void ParseData(const CloudIP_InMessageClass& message, const cJSON* messageObject);

private:
    CloudMainClass& Owner;
};
