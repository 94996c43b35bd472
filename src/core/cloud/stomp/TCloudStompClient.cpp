/*
 * Implements the socket-less STOMP client. Outgoing frames are built, serialized and handed to
 * OnSocketCommand as SEND, while opening and closing become CONNECT and DISCONNECT commands to the
 * owner. Incoming bytes collect in RxBuffer, are cut into frames by StompFrameParser and are
 * dispatched by command to the matching handler. Broker addresses are used round robin, and the
 * entry last opened supplies the CONNECT frame's login and passcode.
 */
#include "core/cloud/stomp/TCloudStompClient.h"

#include "core/cloud/stomp/StompFrameParser.h"

#include <QTimer>

TCloudStompClient::TCloudStompClient(QObject* parent) : QObject(parent) {
    Addresses = SplitAddrs(ServerAddrText);
    // Owned by this object. Only Open starts it, and only when TestConnection is set.
    ReconnectTimer = new QTimer(this);
    connect(ReconnectTimer, &QTimer::timeout, this, &TCloudStompClient::OnTimer);
}

TCloudStompClient::~TCloudStompClient() = default;

namespace {

QByteArray InvalidAddress(const QByteArray& text) {
    return QByteArray("invalid address:") + text;
}

// A port field: decimal digits only, and a port a socket can use.
qint32 ParsePort(const QByteArray& field) {
    // At most five digits, so toInt cannot overflow. "08080" gives 8080, while "0", "70000", "+80"
    // and "" throw.
    bool digitsOnly = !field.isEmpty() && field.size() <= 5;
    for (const char c : field)
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
    const int port = digitsOnly ? field.toInt() : -1;
    if (port < 1 || port > 65535)
        throw EStomp(QByteArray("'") + field + "' is not a valid port number");
    return port;
}

} // namespace

TAddresses TCloudStompClient::SplitAddrs(const QByteArray& text) {
    if (text.isEmpty())
        throw EStomp(InvalidAddress(text));
    QByteArray list = text;
    // For example, "a:1;b" becomes "a:1;b;" and splits into "a:1", "b" and "", giving two entries.
    // An empty entry, as in "a;;b", throws because its host is empty.
    if (!list.endsWith(';'))
        list += ';';
    TAddresses result;
    const QList<QByteArray> entries = list.split(';');
    // The text ends with ";", so the last piece is always the empty rest after it.
    for (qsizetype e = 0; e + 1 < entries.size(); ++e) {
        QByteArray entry = entries.at(e);
        // Appending ':' lets removeLast drop exactly one empty trailing field: "host::login"
        // becomes host, "", login, while "h:" stays a single host field. More than four fields,
        // such as a passcode containing ':', throws.
        if (!entry.endsWith(':'))
            entry += ':';
        QList<QByteArray> fields = entry.split(':');
        fields.removeLast();
        if (fields.size() > 4 || fields.first().isEmpty())
            throw EStomp(InvalidAddress(text));
        TAddress address;
        address.Host = fields.at(0);
        // An empty port field ("host::login") means the default port, like a missing one.
        if (fields.size() > 1 && !fields.at(1).isEmpty())
            address.Port = ParsePort(fields.at(1));
        if (fields.size() > 2)
            address.Login = fields.at(2);
        if (fields.size() > 3)
            address.Passcode = fields.at(3);
        result.append(address);
    }
    return result;
}

void TCloudStompClient::SetServerAddr(const QByteArray& text) {
    try {
        // Index and text change only after a successful parse. On failure the list is emptied so
        // DoOpen goes nowhere, and the exception still reaches the caller.
        Addresses = SplitAddrs(text);
    } catch (const EStomp&) {
        Addresses.clear();
        throw;
    }
    AddressIndex = 0;
    ServerAddrText = text;
}

void TCloudStompClient::Transmit(const TStompFrame& frame) {
    // With no OnSocketCommand handler, the frame is discarded without notice.
    if (OnSocketCommand)
        OnSocketCommand(this, "SEND", frame.output());
}

void TCloudStompClient::Transmit(TStompFrame& frame, const QList<TItem>& extras) {
    for (const TItem& item : extras)
        frame.Add(item.Name, item.Value);
    Transmit(frame);
}

void TCloudStompClient::Send(const QByteArray& destination, const QByteArray& body, bool isText,
                             const QByteArray& receiptId, const QList<TItem>& extras) {
    TStompFrame frame("SEND");
    frame.Add("destination", destination);
    if (!receiptId.isEmpty())
        frame.Add("receipt-id", receiptId);
    // Only binary bodies carry content-length. A text body is ended by the frame's NUL terminator
    // instead.
    if (!isText)
        frame.Add("content-length", QByteArray::number(body.size()));
    frame.Body = body;
    Transmit(frame, extras);
}

void TCloudStompClient::SendBin(const QByteArray& destination, const QByteArray& body,
                                const QByteArray& receiptId, const QList<TItem>& extras) {
    Send(destination, body, false, receiptId, extras);
}

void TCloudStompClient::SendText(const QByteArray& destination, const QByteArray& body,
                                 const QByteArray& receiptId, const QList<TItem>& extras) {
    Send(destination, body, true, receiptId, extras);
}

void TCloudStompClient::Subscribe(const QByteArray& destination, TAckMode ackMode,
                                  const QByteArray& receiptId, const QList<TItem>& extras) {
    TStompFrame frame("SUBSCRIBE");
    frame.Add("destination", destination);
    frame.Add("ack", ackMode == TAckMode::CLIENT ? "client" : "auto");
    if (!receiptId.isEmpty())
        frame.Add("receipt-id", receiptId);
    Transmit(frame, extras);
}

namespace {

TStompFrame OneHeaderFrame(const char* command, const char* name, const QByteArray& value,
                           const QByteArray& receiptId) {
    TStompFrame frame(command);
    frame.Add(name, value);
    if (!receiptId.isEmpty())
        frame.Add("receipt-id", receiptId);
    return frame;
}

} // namespace

void TCloudStompClient::UnsubscribeDest(const QByteArray& destination, const QByteArray& receiptId) {
    Transmit(OneHeaderFrame("UNSUBSCRIBE", "destination", destination, receiptId));
}

void TCloudStompClient::UnsubscribeID(const QByteArray& id, const QByteArray& receiptId) {
    Transmit(OneHeaderFrame("UNSUBSCRIBE", "id", id, receiptId));
}

void TCloudStompClient::BeginTrans(const QByteArray& transaction, const QByteArray& receiptId) {
    Transmit(OneHeaderFrame("BEGIN", "transaction", transaction, receiptId));
}

void TCloudStompClient::CommitTrans(const QByteArray& transaction, const QByteArray& receiptId) {
    Transmit(OneHeaderFrame("COMMIT", "transaction", transaction, receiptId));
}

void TCloudStompClient::AbortTrans(const QByteArray& transaction, const QByteArray& receiptId) {
    Transmit(OneHeaderFrame("ABORT", "transaction", transaction, receiptId));
}

void TCloudStompClient::Ack(const QByteArray& messageId, const QByteArray& receiptId) {
    Transmit(OneHeaderFrame("ACK", "message-id", messageId, receiptId));
}

void TCloudStompClient::Ack(const QByteArray& messageId, const QByteArray& transaction,
                            const QByteArray& receiptId) {
    TStompFrame frame("ACK");
    frame.Add("message-id", messageId);
    frame.Add("transaction", transaction);
    if (!receiptId.isEmpty())
        frame.Add("receipt-id", receiptId);
    Transmit(frame);
}

// Sends only the DISCONNECT frame. The socket is closed separately through DoClose.
void TCloudStompClient::Disconnect() {
    Transmit(TStompFrame("DISCONNECT"));
}

// Sends the CONNECT frame as last filled by OnMySocketConnect.
void TCloudStompClient::Connect() {
    Transmit(ConnectFrame);
}

void TCloudStompClient::Open() {
    if (TestConnection) {
        // A QTimer repeats by default, so OnTimer retries DoOpen every TestInterval milliseconds
        // while the socket is down.
        ReconnectTimer->setInterval(TestInterval);
        ReconnectTimer->start();
    }
    DoOpen();
}

void TCloudStompClient::DoOpen() {
    // After a failed address text the list is empty: there is nowhere to go.
    if (Addresses.isEmpty())
        return;
    if (AddressIndex < 0 || AddressIndex >= Addresses.size())
        AddressIndex = 0;
    const TAddress address = Addresses.at(AddressIndex);
    // Round robin: with three addresses and index 2, entry 2 is opened and the index wraps to 0.
    AddressIndex = (AddressIndex + 1) % Addresses.size();
    if (OnSocketCommand)
        OnSocketCommand(this, "CONNECT", address.Host + ':' + QByteArray::number(address.Port));
}

void TCloudStompClient::Close() {
    ReconnectTimer->stop();
    DoClose();
}

void TCloudStompClient::DoClose() {
    // The STOMP DISCONNECT frame is written only while the socket is up. The socket close is
    // requested either way.
    if (SocketConnected)
        Disconnect();
    if (OnSocketCommand)
        OnSocketCommand(this, "DISCONNECT", QByteArray());
}

bool TCloudStompClient::ReconnectTimerActive() const {
    return ReconnectTimer->isActive();
}

void TCloudStompClient::OnTimer() {
    // While the socket is connected, ticks do nothing, so the timer keeps running until Close.
    if (!SocketConnected)
        DoOpen();
}

void TCloudStompClient::OnMySocketConnect() {
    // The address in use is the one DoOpen took last.
    TAddress address;
    if (!Addresses.isEmpty()) {
        // Steps back one from the index DoOpen advanced: with three addresses and index 0, entry 2
        // is used.
        const qsizetype index = (AddressIndex - 1 + Addresses.size()) % Addresses.size();
        address = Addresses.at(index);
    }
    // Headers are cleared first so that login and passcode come only from the entry now in use.
    // With an empty list, both are empty.
    ConnectFrame.ClearHeader();
    ConnectFrame.Add("login", address.Login);
    ConnectFrame.Add("passcode", address.Passcode);
    if (OnSetOtherConnectHeaders)
        OnSetOtherConnectHeaders(address.Host, address.Port, ConnectFrame);
    Connect();
}

void TCloudStompClient::OnMySocketRead(const QByteArray& data) {
    RxBuffer += data;
    // One read can hold several frames, so parsing repeats until only an incomplete one is left.
    for (;;) {
        // RxScanFrom travels with RxBuffer, so a large uncounted body is not searched from its
        // start on every read.
        StompFrameParser::Result result = StompFrameParser::CreateFrame(RxBuffer, &RxScanFrom);
        if (result.Outcome == StompFrameParser::Result::Incomplete)
            return;
        if (result.Outcome == StompFrameParser::Result::Malformed)
            throw EStomp(result.Error);
        Dispatch(std::move(result.Frame));
    }
}

void TCloudStompClient::ClearBuffer() {
    RxBuffer.clear();
    RxScanFrom = 0;
}

void TCloudStompClient::Dispatch(std::unique_ptr<TStompFrame> frame) {
    const QByteArray& command = frame->Command;
    // Only CONNECTED sets IsConnected. Commands other than these four are dropped, and a frame not
    // moved into a handler is freed on return.
    if (command == "CONNECTED") {
        IsConnected = true;
        if (OnConnect)
            OnConnect(this, std::move(frame));
    } else if (command == "ERROR") {
        if (OnError)
            OnError(this, frame->GetValue("message"), frame->Body);
    } else if (command == "MESSAGE") {
        if (OnMessage)
            OnMessage(this, std::move(frame));
    } else if (command == "RECEIPT") {
        if (OnReceipt)
            OnReceipt(this, frame->GetValue("receipt-id"));
    }
}

void TCloudStompClient::OnMySocketDisconnect() {
    IsConnected = false;
    // What was half received belongs to the closed connection.
    ClearBuffer();
    if (OnDisconnect)
        OnDisconnect(this);
}
