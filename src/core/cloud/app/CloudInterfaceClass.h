#pragma once

#include "core/cloud/core/ClientFunctionClass.h"

class CloudMainClass;

// The program's side of the cloud client: the cloud's log lines and events go to the debug log,
// and the application's settings reach the core through it. The windows watch the core's signals.
class CloudInterfaceClass : public ClientFunctionClass {
public:
    void SetCore(CloudMainClass* core) { Core = core; }

    CloudJson::Ptr IncomingData(const QString& command, const cJSON* params) override;
    void CloudSmsNotification(const QString&, const QString&, const QString&, const QString&) override {}
    void Log(const QString& text) override;
    void Event(int code, const QString& objectText, const QString& freeText) override;
    void SetBrokerServerInfo(const QStringList& hosts, const QString& servicePath,
                             const QString& description) override;
    void SetBrokerAccountInfo(const QString& user, const QString& password) override;
    QString IncomingFilePath(const QString&) override { return {}; }
    void TransferProgress(const QString&, int) override {}
    void TransferFinished(const QString&, const QString&, const QString&) override {}

private:
    CloudMainClass* Core = nullptr;
};
