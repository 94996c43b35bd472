#pragma once

#include <QString>
#include <QStringList>

// The cloud settings the application gives the core.
class CloudDatabaseClass {
public:
    static inline const QString DEFAULT_SERVICE_PATH =
        QStringLiteral("/topic/Nebryn.Service.DefaultCloudPathClient");

    QString ServicePath;
    QString ServiceClientPath;
    QString Description;
    QString Contact;
    QString ContactNr;
    QString ContactEmail;
    QStringList BrokerHosts; // "host:port" entries

    // Where messages go when no service is named.
    QString DefaultServicePath() const {
        return ServiceClientPath.size() > 1 ? ServiceClientPath : DEFAULT_SERVICE_PATH;
    }
};
