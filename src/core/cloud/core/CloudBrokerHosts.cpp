#include "core/cloud/core/CloudBrokerHosts.h"

#include "core/cloud/stomp/TCloudStompClient.h"

namespace CloudBrokerHosts {

QStringList Defaults() {
    return {PRIMARY_HOST + QStringLiteral(":61601"), SECONDARY_HOST + QStringLiteral(":61601"),
            PRIMARY_HOST + QStringLiteral(":61623"), SECONDARY_HOST + QStringLiteral(":61623")};
}

bool Parse(const QString& text, QStringList& hosts, QString& error) {
    QStringList parsed;
    for (const QString& entry : text.split(QLatin1Char(','))) {
        const QString trimmed = entry.trimmed();
        // Exactly host and port: the entry becomes one address of the STOMP client, where ";"
        // would start another and further ":" fields would be a login.
        const QStringList fields = trimmed.split(QLatin1Char(':'));
        bool valid = fields.size() == 2 && !fields.at(0).isEmpty() && !trimmed.contains(QLatin1Char(';'));
        if (valid) {
            try {
                valid = TCloudStompClient::SplitAddrs(trimmed.toLatin1()).size() == 1;
            } catch (const EStomp&) {
                valid = false;
            }
        }
        if (!valid) {
            error = QStringLiteral("\"") + trimmed +
                    QStringLiteral("\" is not HOST:PORT with a port from 1 to 65535");
            return false;
        }
        parsed.append(trimmed);
    }
    hosts = parsed;
    return true;
}

} // namespace CloudBrokerHosts
