#pragma once

#include "core/cloud/core/CloudJson.h"

#include <QString>
#include <QStringList>

// How the cloud core reaches the rest of the program, in this slot order. The core never knows
// the windows; the application implements these.
class ClientFunctionClass {
public:
    virtual ~ClientFunctionClass() = default;
    // 0: a command or response for the application; what it returns becomes the reply's PARAMS.
    virtual CloudJson::Ptr IncomingData(const QString& command, const cJSON* params) = 0;
    // 1
    virtual void CloudSmsNotification(const QString& text, const QString& kind, const QString& host,
                                      const QString& port) = 0;
    // 2
    virtual void Log(const QString& text) = 0;
    // 3
    virtual void Event(int code, const QString& objectText, const QString& freeText) = 0;
    // 4, 5: the application's way to the core's settings.
    virtual void SetBrokerServerInfo(const QStringList& hosts, const QString& servicePath,
                                     const QString& description) = 0;
    virtual void SetBrokerAccountInfo(const QString& user, const QString& password) = 0;
    // 6 to 9: spare.
    virtual void Spare1() {}
    virtual void Spare2() {}
    virtual void Spare3() {}
    virtual void Spare4() {}
    // 10 to 12: file transfer.
    virtual QString IncomingFilePath(const QString& resourceId) = 0;
    virtual void TransferProgress(const QString& transferId, int percent) = 0;
    virtual void TransferFinished(const QString& transferId, const QString& status, const QString& text) = 0;
};
