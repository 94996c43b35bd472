#include "gui/app/RemoteHostBox.h"

#include <QAbstractItemView>
#include <QAbstractSocket>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

QString Reason(int socketError, const QString& errorText) {
    switch (static_cast<QAbstractSocket::SocketError>(socketError)) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("host not found");
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused (is it a unit, and is the port right?)");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("no answer in time");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("network unreachable");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the unit closed the connection");
    default:
        break;
    }
    if (errorText.isEmpty())
        return QStringLiteral("socket error %1").arg(socketError);
    QString text = errorText;
    text[0] = text[0].toLower();
    return text;
}

} // namespace

RemoteHostBox::RemoteHostBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Picking from the list fills the box; only a successful connect adds to it.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxCount(MAX_HOSTS);
    setObjectName(QStringLiteral("RemoteHostBox"));
    lineEdit()->setObjectName(QStringLiteral("RemoteHostEdit"));
    lineEdit()->setPlaceholderText(QStringLiteral("Enter IP"));
    lineEdit()->setClearButtonEnabled(true);
    setCurrentIndex(-1);
}

void RemoteHostBox::keyPressEvent(QKeyEvent* event) {
    // The line edit lets Enter pass on to the box, which would hand it back to the line edit and so
    // report it twice: the second report would disconnect what the first one started.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !view()->isVisible()) {
        event->accept();
        Q_EMIT connectRequested();
        return;
    }
    QComboBox::keyPressEvent(event);
}

QString RemoteHostBox::Host() const {
    return currentText().trimmed();
}

void RemoteHostBox::SetHost(const QString& host) {
    setEditText(host);
}

QStringList RemoteHostBox::Hosts() const {
    QStringList hosts;
    for (int i = 0; i < count(); ++i)
        hosts.append(itemText(i));
    return hosts;
}

void RemoteHostBox::SetHosts(const QStringList& hosts) {
    const QString typed = currentText();
    clear();
    for (const QString& host : hosts) {
        if (count() >= MAX_HOSTS)
            break;
        if (SettingsFile::IsRemoteHostText(host) && findText(host, Qt::MatchFixedString) < 0)
            addItem(host);
    }
    setCurrentIndex(-1);
    setEditText(typed);
}

void RemoteHostBox::Remember(const QString& host) {
    if (!SettingsFile::IsRemoteHostText(host))
        return;
    QStringList hosts = Hosts();
    hosts.removeIf([&](const QString& known) { return known.compare(host, Qt::CaseInsensitive) == 0; });
    hosts.prepend(host);
    SetHosts(hosts.mid(0, MAX_HOSTS));
}

void RemoteHostBox::SetConnectedHost(const QString& host) {
    setEditText(host);
    // Greyed, not hidden: the host stays readable, and nothing picked or typed can make the box
    // name another host than the one the list shows.
    setEnabled(false);
    setToolTip(QStringLiteral("Connected to ") + host + QStringLiteral(": press Disconnect to change it"));
}

void RemoteHostBox::ClearConnectedHost() {
    setEnabled(true);
    setToolTip(QString());
}

QString RemoteConnectFailureText(const QString& host, quint16 port, int socketError, const QString& errorText,
                                 bool wasConnected) {
    const QString where = host + QLatin1Char(':') + QString::number(port);
    const QString reason = Reason(socketError, errorText);
    return wasConnected ? QStringLiteral("Connection to ") + where + QStringLiteral(" lost: ") + reason
                        : QStringLiteral("Could not reach ") + where + QStringLiteral(": ") + reason;
}
