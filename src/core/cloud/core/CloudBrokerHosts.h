#pragma once

#include <QString>
#include <QStringList>

// The broker endpoints the cloud client walks through.
namespace CloudBrokerHosts {

// The maker's two broker hosts, both on port 61601 first and then both on 61623.
inline const QString PRIMARY_HOST = QStringLiteral("mq1.nebryn.net");
inline const QString SECONDARY_HOST = QStringLiteral("mq2.nebryn.net");
QStringList Defaults();

// "HOST:PORT[,HOST:PORT...]" as typed after --broker, in order. False with a reason in error when
// an entry is not a host with a port from 1 to 65535.
bool Parse(const QString& text, QStringList& hosts, QString& error);

} // namespace CloudBrokerHosts
