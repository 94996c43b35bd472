#pragma once

#include "core/app/SettingsFile.h"

#include <QComboBox>
#include <QStringList>

// "Remote host:": the host to connect to over TCP, typed or picked from the hosts that were reached
// before (the last one first). "Enter IP" is only a hint shown while the box is empty, so nothing
// has to be deleted before typing. Enter in the box asks for a connect.
class RemoteHostBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int MAX_HOSTS = SettingsFile::MAX_REMOTE_HOSTS;

    explicit RemoteHostBox(QWidget* parent = nullptr);

    QString Host() const;
    void SetHost(const QString& host);

    // The remembered hosts, the most recent first.
    QStringList Hosts() const;
    // Replaces the remembered hosts (from the settings file); unusable entries are dropped.
    void SetHosts(const QStringList& hosts);
    // A host was reached: it moves to the top of the list, which keeps the last MAX_HOSTS.
    void Remember(const QString& host);

    // While connected the box shows the connected host and cannot be changed.
    void SetConnectedHost(const QString& host);
    void ClearConnectedHost();

Q_SIGNALS:
    void connectRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// What the main window says when a TCP connection could not be made or was lost: the host with its
// port and the reason in plain words ("Could not reach 10.0.0.9:9095: host not found").
QString RemoteConnectFailureText(const QString& host, quint16 port, int socketError, const QString& errorText,
                                 bool wasConnected);
