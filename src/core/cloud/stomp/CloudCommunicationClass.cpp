/*
 * Couples a QTcpSocket with a TCloudStompClient: socket events are forwarded into the client, and
 * the client's OnSocketCommand requests (CONNECT, SEND, DISCONNECT) are carried out on the socket.
 * Client events become log lines and host calls, and each MESSAGE becomes a message on the host's
 * receive queue. Socket and client are created and discarded as a pair, and socket errors are
 * counted to lengthen the host's reconnection timer.
 */
#include "core/cloud/stomp/CloudCommunicationClass.h"

#include "core/cloud/stomp/TCloudStompClient.h"

#include <QTcpSocket>

CloudCommunicationClass::CloudCommunicationClass(CloudCommunicationHost& host, QObject* parent)
    : QObject(parent), Host(host) {
    // Socket and client exist from construction on, so CloudStompSocket and CloudSocket are
    // non-null until DestroyConnection.
    CreateConnection();
}

CloudCommunicationClass::~CloudCommunicationClass() {
    DestroyConnection();
}

QString CloudCommunicationClass::AddrText() const {
    return StompClient != nullptr ? QString::fromLatin1(StompClient->ServerAddr()) : QString();
}

void CloudCommunicationClass::CreateConnection() {
    if (Socket != nullptr || StompClient != nullptr)
        DestroyConnection();
    Socket = new QTcpSocket(this);
    connect(Socket, &QTcpSocket::connected, this, &CloudCommunicationClass::OnSocketConnected);
    connect(Socket, &QTcpSocket::disconnected, this, &CloudCommunicationClass::OnSocketDisconnected);
    connect(Socket, &QTcpSocket::errorOccurred, this, &CloudCommunicationClass::OnSocketError);
    connect(Socket, &QTcpSocket::readyRead, this, &CloudCommunicationClass::OnSocketRead);

    StompClient = new TCloudStompClient(this);
    // The placeholder address never opens a socket; the core sets the real one before Open.
    StompClient->SetServerAddr("-");
    // With testing off, Open never starts the client's reconnect timer, so the host decides when
    // to retry.
    StompClient->TestConnection = false;
    StompClient->TestInterval = 0;
    StompClient->OnConnect = [this](TCloudStompClient*, std::unique_ptr<TStompFrame> frame) {
        Host.CloudLog(AddrText() + QStringLiteral(", CloudStomp Connected: ") +
                      QString::fromLatin1(frame->Command));
        Host.BrokerConnected();
    };
    // Resetting to the placeholder makes OnSocketCommand refuse further CONNECT requests until the
    // core sets a real address again.
    StompClient->OnDisconnect = [this](TCloudStompClient* client) {
        Host.CloudLog(AddrText() + QStringLiteral(", CloudStomp Disconnected, "));
        client->SetServerAddr("-");
        Host.SetNotSubscribed();
    };
    StompClient->OnError = [this](TCloudStompClient*, const QByteArray& msg, const QByteArray& content) {
        Host.CloudLog(AddrText() + QStringLiteral(", CloudStomp Error: ") + QString::fromLatin1(msg) +
                      QStringLiteral(", ") + QString::fromLatin1(content));
    };
    StompClient->OnReceipt = [this](TCloudStompClient*, const QByteArray& receiptId) {
        Host.CloudLog(AddrText() + QStringLiteral(", CloudStomp Receipt: ") + QString::fromLatin1(receiptId));
    };
    StompClient->OnSetOtherConnectHeaders = [this](const QByteArray& host, qint32 port, TStompFrame& frame) {
        Host.CloudLog(QString::fromLatin1(host) + QLatin1Char(':') + QString::number(port) +
                      QStringLiteral(", CloudStomp OtherHeader. Command: ") +
                      QString::fromLatin1(frame.Command));
    };
    // The frame's body and destination are copied into a new message whose ownership passes to the
    // host. The frame itself is freed when the lambda returns.
    StompClient->OnMessage = [this](TCloudStompClient*, std::unique_ptr<TStompFrame> frame) {
        const QByteArray path = frame->GetValue("destination");
        Host.CloudLog(QStringLiteral("Cloud RX. Length: ") + QString::number(frame->Body.size()) +
                      QStringLiteral(". Host: ") + AddrText() + QStringLiteral(". Path: ") +
                      QString::fromLatin1(path));
        auto message = std::make_unique<CloudIP_InMessageClass>();
        message->Data = frame->Body;
        message->Path = path;
        message->FromBroker = 1;
        message->Length = static_cast<int>(frame->Body.size());
        Host.QueueInMessage(std::move(message));
    };
    StompClient->OnSocketCommand = [this](TCloudStompClient*, const QByteArray& command,
                                          const QByteArray& data) { OnSocketCommand(command, data); };
    SocketConnectError = 0;
    Q_EMIT connectionCreated();
}

void CloudCommunicationClass::DestroyConnection() {
    if (Socket != nullptr) {
        // No event of the old socket may reach the core once it is gone.
        Socket->disconnect(this);
        Socket->abort();
        // deleteLater defers the deletion to the event loop, so a call from within one of the
        // socket's own signal handlers does not delete the object under it.
        Socket->deleteLater();
        Socket = nullptr;
    }
    if (StompClient != nullptr) {
        // The old client may live until its deferred deletion. With no command handler, it can no
        // longer drive a socket through this object.
        StompClient->OnSocketCommand = nullptr;
        StompClient->deleteLater();
        StompClient = nullptr;
    }
}

bool CloudCommunicationClass::SocketActive() const {
    return Socket != nullptr && Socket->state() != QAbstractSocket::UnconnectedState;
}

void CloudCommunicationClass::OnSocketCommand(const QByteArray& command, const QByteArray& data) {
    if (Socket == nullptr)
        return;
    if (command == "CONNECT") {
        // data is "host:port". A missing part gives an empty field, and a non-numeric port
        // converts to 0.
        const QList<QByteArray> parts = data.split(':');
        const QByteArray host = parts.value(0);
        const QByteArray port = parts.value(1);
        Host.CloudLog(AddrText() + QStringLiteral(". CloudConnecting...: ") + QString::fromLatin1(host) +
                      QStringLiteral(", ") + QString::fromLatin1(port));
        // The placeholder "-" is one character long, so no connection is attempted until a real
        // address list is set.
        if (AddrText().size() > 3) {
            if (Socket->state() != QAbstractSocket::UnconnectedState)
                Socket->abort();
            Socket->connectToHost(QString::fromLatin1(host), static_cast<quint16>(port.toUInt()));
        }
    } else if (command == "DISCONNECT") {
        // A connected socket is closed gracefully so a DISCONNECT frame just written still leaves.
        if (Socket->state() == QAbstractSocket::ConnectedState)
            Socket->disconnectFromHost();
        else
            Socket->abort();
    } else if (command == "SEND") {
        if (Socket->state() == QAbstractSocket::ConnectedState)
            Socket->write(data);
    } else {
        Host.CloudLog(AddrText() + QStringLiteral(". No Cloudcommand found"));
    }
}

void CloudCommunicationClass::OnSocketConnected() {
    // Kept for the disconnect log, because the socket no longer reports its descriptor once it has
    // closed.
    Handle = Socket->socketDescriptor();
    Host.CloudLog(QStringLiteral("CloudStompSocket Connected"));
    // Set before the client sends its CONNECT frame, which reaches this socket as a SEND command.
    // DoClose and the client's timer read this flag.
    StompClient->SocketConnected = true;
    StompClient->OnMySocketConnect();
    SocketConnectError = 0;
}

void CloudCommunicationClass::OnSocketDisconnected() {
    Host.CloudLog(QStringLiteral("Found CloudStompSocket Disconnect. Handle: ") + QString::number(Handle));
    StompClient->SocketConnected = false;
    // The client drops its half-received bytes and raises OnDisconnect, which logs, resets the
    // address to the placeholder and marks the topic unsubscribed before the next line does so
    // too.
    StompClient->OnMySocketDisconnect();
    Host.SetNotSubscribed();
}

void CloudCommunicationClass::OnSocketError(QAbstractSocket::SocketError error) {
    // The peer closing the connection is an ordinary disconnect, reported by disconnected().
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (SocketConnectError < MAX_SOCKET_ERRORS)
        ++SocketConnectError;
    // A local copy is needed because OnMySocketError takes it by reference and sets it to 0, which
    // is why it is logged before that call.
    int errorCode = static_cast<int>(error);
    Host.CloudLog(QStringLiteral("Found CloudStompSocket Error (") + QString::number(errorCode) +
                  QStringLiteral("). Handle: ") + QString::number(Socket->socketDescriptor()) +
                  QStringLiteral(". SocketConnectError: ") + QString::number(SocketConnectError));
    StompClient->OnMySocketError(errorCode);
    // Backoff grows in steps. Errors 1 to 9 leave the timer alone, 10 to 19 set 600 s, 20 to 29
    // set 1800 s, and from 30 on 7200 s. For example, the 25th error sets 1800.
    if (SocketConnectError >= 30)
        Host.SetBaseStompConnectionTimer(7200);
    else if (SocketConnectError >= 20)
        Host.SetBaseStompConnectionTimer(1800);
    else if (SocketConnectError >= 10)
        Host.SetBaseStompConnectionTimer(600);
    // Every reported error except a remote close aborts the socket, so the next attempt starts
    // from UnconnectedState.
    Socket->abort();
}

void CloudCommunicationClass::OnSocketRead() {
    // All pending bytes are passed on at once, and the client buffers partial frames itself.
    const QByteArray data = Socket->readAll();
    try {
        StompClient->OnMySocketRead(data);
    } catch (const EStomp& error) {
        // The stream cannot be trusted past a bad frame: drop it and the connection, and let the
        // core reconnect on its own schedule.
        Host.CloudLog(QStringLiteral("STOMP frame error: ") + QString::fromLatin1(error.Message()));
        StompClient->ClearBuffer();
        Socket->abort();
    }
}
