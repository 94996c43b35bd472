#pragma once

#include "core/cloud/stomp/CloudCommunicationHost.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>

class QTcpSocket;
class TCloudStompClient;

// The broker connection: one TCP socket and one STOMP client wired together. It logs every
// step, counts socket errors to put reconnection off, and hands each received MESSAGE to the
// cloud core's receive queue. The cloud core decides when and where to connect.
class CloudCommunicationClass : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_SOCKET_ERRORS = 65535;

    explicit CloudCommunicationClass(CloudCommunicationHost& host, QObject* parent = nullptr);
    ~CloudCommunicationClass() override;

    // Creates the socket and the STOMP client (construction does it once); used again after
    // DestroyConnection.
    void CreateConnection();
    // Discards socket and client together; CreateConnection makes new ones.
    void DestroyConnection();

    TCloudStompClient* CloudStompSocket() const { return StompClient; }
    QTcpSocket* CloudSocket() const { return Socket; }
    // The socket is connecting or connected.
    bool SocketActive() const;

    int SocketConnectError = 0;

Q_SIGNALS:
    // A new socket and STOMP client are in place (construction or a rebuild).
    void connectionCreated();

private:
    void OnSocketConnected();
    void OnSocketDisconnected();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnSocketRead();
    void OnSocketCommand(const QByteArray& command, const QByteArray& data);
    QString AddrText() const;

    CloudCommunicationHost& Host;
    QTcpSocket* Socket = nullptr;
    TCloudStompClient* StompClient = nullptr;
    qintptr Handle = -1;
};
