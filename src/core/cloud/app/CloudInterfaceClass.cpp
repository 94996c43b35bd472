#include "core/cloud/app/CloudInterfaceClass.h"

#include "core/app/DebugLog.h"
#include "core/cloud/core/CloudMainClass.h"

CloudJson::Ptr CloudInterfaceClass::IncomingData(const QString& command, const cJSON* params) {
    Q_UNUSED(params);
    WriteLog(QStringLiteral("Incoming data from Nebryn: ") + command);
    return nullptr;
}

void CloudInterfaceClass::Log(const QString& text) {
    WriteLog(QStringLiteral("Nebryn: ") + text.left(CloudMainClass::LOG_LIMIT));
}

void CloudInterfaceClass::Event(int code, const QString& objectText, const QString& freeText) {
    WriteLog(QStringLiteral("Nebryn Log: ") + QString::number(code) + QStringLiteral(". Object: ") +
             objectText + QStringLiteral(". Free: ") + freeText);
}

void CloudInterfaceClass::SetBrokerServerInfo(const QStringList& hosts, const QString& servicePath,
                                              const QString& description) {
    if (Core != nullptr)
        Core->SetBrokerServerInfo(hosts, servicePath, description);
}

void CloudInterfaceClass::SetBrokerAccountInfo(const QString& user, const QString& password) {
    if (Core != nullptr)
        Core->SetBrokerAccountInfo(user, password);
}
