/*
 * Reads the system's network interfaces into plain records and turns them into the entries of the
 * local adapter box. ReadSystemAdapters records each interface's hardware address, first IPv4
 * address, name, type and up state. ExtractComputerMac then logs each adapter, filters them, and
 * numbers the kept ones from 0 in order. AdapterEntryText gives each kept adapter its box text.
 */
#include "core/transport/AdapterList.h"

#include "core/app/DebugLog.h"

#include <QNetworkInterface>

namespace {

// "02-FC-00-00-00-01" from the first six bytes.
QString MacText(const QByteArray& bytes) {
    // Bytes beyond the sixth are left out. Each byte becomes two upper-case hex digits, so bytes 2
    // and 252 become 02-FC.
    QStringList pairs;
    for (qsizetype i = 0; i < bytes.size() && i < 6; ++i)
        pairs.append(
            QStringLiteral("%1").arg(static_cast<quint8>(bytes.at(i)), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(QLatin1Char('-'));
}

// "02:fc:00:00:00:01" as the system writes it; an all-zero address (loopback) counts as none.
QByteArray HardwareBytes(const QString& text) {
    // The colons are dropped before fromHex. An empty text gives an empty array, and an array made
    // only of zero bytes is cleared because its zero count equals its size.
    QByteArray bytes = QByteArray::fromHex(text.toLatin1().replace(':', ""));
    if (bytes.count('\0') == bytes.size())
        bytes.clear();
    return bytes;
}

} // namespace

QList<SystemAdapter> ReadSystemAdapters() {
    QList<SystemAdapter> adapters;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        SystemAdapter adapter;
        adapter.HardwareAddress = HardwareBytes(iface.hardwareAddress());
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            // Only the first IPv4 entry is kept. An interface with only IPv6 addresses keeps an
            // empty IP and is dropped later.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                adapter.IP = entry.ip().toString();
                break;
            }
        }
        adapter.Description = iface.humanReadableName();
        adapter.IfType = static_cast<int>(iface.type());
        const auto flags = iface.flags();
        // Only an interface that is both up and running gets 1; one that is up but not running
        // gets 2.
        adapter.Operational =
            flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) ? 1 : 2;
        adapters.append(adapter);
    }
    return adapters;
}

QList<AdapterObject> ExtractComputerMac(const QList<SystemAdapter>& adapters) {
    WriteLog(QStringLiteral("ExtractComputerMac() List:"));
    QList<AdapterObject> list;
    WriteLog(QStringLiteral("Adapterlist cleared"));
    WriteLog(QStringLiteral("Adapters found"));
    for (const SystemAdapter& adapter : adapters) {
        // The count logged is the number of adapters kept so far, not the number seen.
        WriteLog(QStringLiteral("Adapter Count: ") + QString::number(list.size()));
        if (adapter.HardwareAddress.isEmpty())
            continue;
        WriteLog(QStringLiteral("Mac: ") + MacText(adapter.HardwareAddress) + QStringLiteral(". IP: ") +
                 adapter.IP + QStringLiteral(". Description: ") + adapter.Description +
                 QStringLiteral(". IF Type: ") + QString::number(adapter.IfType) +
                 QStringLiteral(". Operational: ") + QString::number(adapter.Operational));
        // An adapter with a hardware address has already been logged when this check drops it.
        if (adapter.IP.isEmpty() || adapter.Description.isEmpty())
            continue;
        // The index is the list size before the append, so kept entries are numbered 0, 1, 2 with
        // no gaps left by skipped adapters.
        list.append(AdapterObject{adapter.IP, adapter.Description, static_cast<qint32>(list.size())});
    }
    return list;
}

QString AdapterEntryText(const AdapterObject& adapter) {
    return adapter.IP + QStringLiteral(" - ") + adapter.description;
}
