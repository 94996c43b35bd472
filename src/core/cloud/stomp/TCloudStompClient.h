#pragma once

#include "core/cloud/stomp/TStompFrame.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class QTimer;

// One broker address of the address list.
struct TAddress {
    QByteArray Host;
    qint32 Port = 61613;
    QByteArray Login;
    QByteArray Passcode;
};
using TAddresses = QList<TAddress>;

enum class TAckMode { AUTO, CLIENT };

// A STOMP 1.0 client that never touches a socket: it asks its owner to connect, send and
// disconnect through OnSocketCommand, and the owner feeds it what arrives and tells it when the
// socket connects or closes. That keeps it testable without a network and lets the owner decide
// how the bytes travel.
class TCloudStompClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint32 DEFAULT_PORT = 61613;

    explicit TCloudStompClient(QObject* parent = nullptr);
    ~TCloudStompClient() override;

    // Events; each is raised only when assigned. A handler given a frame owns it.
    std::function<void(TCloudStompClient*, std::unique_ptr<TStompFrame>)> OnConnect;
    std::function<void(TCloudStompClient*)> OnDisconnect;
    std::function<void(TCloudStompClient*, const QByteArray& msg, const QByteArray& content)> OnError;
    std::function<void(TCloudStompClient*, std::unique_ptr<TStompFrame>)> OnMessage;
    std::function<void(TCloudStompClient*, const QByteArray& receiptId)> OnReceipt;
    std::function<void(const QByteArray& host, qint32 port, TStompFrame& connectFrame)>
        OnSetOtherConnectHeaders;
    std::function<void(TCloudStompClient*, const QByteArray& command, const QByteArray& data)>
        OnSocketCommand;

    // The address list as text: "host[:port[:login[:passcode]]]" entries separated by ";".
    // Setting it parses the text first; a bad text throws EStomp, empties the list and keeps the
    // old text.
    QByteArray ServerAddr() const { return ServerAddrText; }
    void SetServerAddr(const QByteArray& text);
    bool TestConnection = true;
    int TestInterval = 1000;

    bool Connected() const { return IsConnected; }
    bool SocketConnected = false; // written by the owner
    int AddrIndex() const { return AddressIndex; }
    TAddresses GetServerAddrs() const { return Addresses; }

    // Frames out. None of them checks for a connection.
    void Send(const QByteArray& destination, const QByteArray& body, bool isText, const QByteArray& receiptId,
              const QList<TItem>& extras = {});
    void SendBin(const QByteArray& destination, const QByteArray& body, const QByteArray& receiptId,
                 const QList<TItem>& extras = {});
    void SendText(const QByteArray& destination, const QByteArray& body, const QByteArray& receiptId,
                  const QList<TItem>& extras = {});
    void Subscribe(const QByteArray& destination, TAckMode ackMode, const QByteArray& receiptId,
                   const QList<TItem>& extras = {});
    void UnsubscribeDest(const QByteArray& destination, const QByteArray& receiptId);
    void UnsubscribeID(const QByteArray& id, const QByteArray& receiptId);
    void BeginTrans(const QByteArray& transaction, const QByteArray& receiptId);
    void CommitTrans(const QByteArray& transaction, const QByteArray& receiptId);
    void AbortTrans(const QByteArray& transaction, const QByteArray& receiptId);
    void Ack(const QByteArray& messageId, const QByteArray& receiptId);
    void Ack(const QByteArray& messageId, const QByteArray& transaction, const QByteArray& receiptId);
    void Disconnect();
    void Connect();
    void Transmit(const TStompFrame& frame);
    void Transmit(TStompFrame& frame, const QList<TItem>& extras);

    void Open();
    void DoOpen();
    void Close();
    void DoClose();
    bool ReconnectTimerActive() const;

    // From the owner's socket events.
    void OnMySocketConnect();
    // Appends and dispatches every complete frame. A malformed frame throws EStomp with the
    // reason; the frames before it were dispatched and the bad bytes stay in the buffer until the
    // owner calls ClearBuffer.
    void OnMySocketRead(const QByteArray& data);
    void OnMySocketDisconnect();
    void OnMySocketError(int& errorCode) { errorCode = 0; }
    void ClearBuffer();
    qsizetype BufferedBytes() const { return RxBuffer.size(); }

    // Parses an address list text; throws EStomp on a bad one.
    static TAddresses SplitAddrs(const QByteArray& text);

private:
    void OnTimer();
    void Dispatch(std::unique_ptr<TStompFrame> frame);

    TAddresses Addresses;
    QByteArray ServerAddrText = "127.0.0.1:61613";
    int AddressIndex = 0;
    bool IsConnected = false;
    TStompFrame ConnectFrame{"CONNECT"};
    QByteArray RxBuffer;
    qsizetype RxScanFrom = 0;
    QTimer* ReconnectTimer = nullptr;
};
