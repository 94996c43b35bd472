/*
 * Runs CloudCommunicationClass against real sockets on the local host. RecordingHost stands in for
 * the host side and records every callback. The tests check how repeated connect failures raise
 * the reconnect delay, that the "-" placeholder address opens nothing, and that a malformed frame
 * drops only the current connection. Each test waits with WaitUntil, so the Qt event loop delivers
 * socket events between checks.
 */
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "core/cloud/stomp/TCloudStompClient.h"
#include "support/WaitUntil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Keeps each host callback as data: log lines, the seconds passed for the reconnect timer,
// counters, and ownership of every queued inbound message.
struct RecordingHost : CloudCommunicationHost {
    QStringList Lines;
    QList<int> Delays;
    int Connected = 0;
    int NotSubscribed = 0;
    std::vector<std::unique_ptr<CloudIP_InMessageClass>> Messages;

    void CloudLog(const QString& text) override { Lines.append(text); }
    void BrokerConnected() override { ++Connected; }
    void SetNotSubscribed() override { ++NotSubscribed; }
    void SetBaseStompConnectionTimer(int seconds) override { Delays.append(seconds); }
    void QueueInMessage(std::unique_ptr<CloudIP_InMessageClass> message) override {
        Messages.push_back(std::move(message));
    }
};

// A STOMP frame ends with a NUL byte; the newline after it follows the frame.
QByteArray End() {
    return QByteArray(1, '\0') + "\n";
}

} // namespace

// The probe listens on a free port and closes at once, so later connects to that port are refused
// right away.
TEST(CloudCommunicationTest, RepeatedSocketErrorsPutTheNextAttemptOff) {
    // A port nobody listens on: every connect is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    RecordingHost host;
    CloudCommunicationClass glue(host);
    QList<int> delaysAfter;
    // SocketConnectError counts across all Open calls, so attempt n waits for the count to reach
    // n. The address is set again on every round because the glue can reset it to "-", as the
    // malformed-frame test shows.
    for (int attempt = 1; attempt <= 31; ++attempt) {
        glue.CloudStompSocket()->SetServerAddr("127.0.0.1:" + QByteArray::number(port));
        glue.CloudStompSocket()->Open();
        ASSERT_TRUE(WaitUntil([&] { return glue.SocketConnectError == attempt; })) << attempt;
        // An attempt before any delay was ever set is recorded as 0.
        delaysAfter.append(host.Delays.isEmpty() ? 0 : host.Delays.last());
    }
    EXPECT_EQ(delaysAfter.at(8), 0);     // the ninth leaves it alone
    EXPECT_EQ(delaysAfter.at(9), 600);   // tenth
    EXPECT_EQ(delaysAfter.at(19), 1800); // twentieth
    EXPECT_EQ(delaysAfter.at(29), 7200); // thirtieth
    EXPECT_EQ(delaysAfter.at(30), 7200); // and every later one
    EXPECT_TRUE(host.Lines.contains(QStringLiteral("127.0.0.1:") + QString::number(port) +
                                    QStringLiteral(". CloudConnecting...: 127.0.0.1, ") +
                                    QString::number(port)));
}

// A freshly built glue holds the "-" address. Open only logs it with port 61613 and leaves no
// active socket.
TEST(CloudCommunicationTest, ThePlaceholderAddressOpensNoSocket) {
    RecordingHost host;
    CloudCommunicationClass glue(host);
    glue.CloudStompSocket()->Open();
    EXPECT_FALSE(glue.SocketActive());
    EXPECT_EQ(host.Lines, QStringList{"-. CloudConnecting...: -, 61613"});
}

// A peer that sends a broken frame loses the connection; the next connection works normally.
TEST(CloudCommunicationTest, AMalformedFrameClosesTheConnectionAndTheNextOneWorks) {
    QTcpServer broker;
    ASSERT_TRUE(broker.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> peers;
    QByteArray received;
    // Every connection is kept in peers, and all bytes from any peer are added to received. The
    // wait below looks for the empty passcode header that ends the client's CONNECT.
    QObject::connect(&broker, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = broker.nextPendingConnection();
        peers.append(peer);
        QObject::connect(peer, &QTcpSocket::readyRead, [&received, peer] { received += peer->readAll(); });
    });

    RecordingHost host;
    CloudCommunicationClass glue(host);
    const QByteArray address = "127.0.0.1:" + QByteArray::number(broker.serverPort());
    for (int round = 1; round <= 2; ++round) {
        glue.CloudStompSocket()->SetServerAddr(address);
        glue.CloudStompSocket()->Open();
        ASSERT_TRUE(WaitUntil([&] { return peers.size() == round && received.contains("passcode:\n\n"); }));
        received.clear();
        QTcpSocket* peer = peers.last();
        // CONNECTED is followed by one complete MESSAGE. Both rounds therefore deliver "hi" on
        // "/t" before anything else happens.
        peer->write("CONNECTED\nversion:1.0\n\n" + End() + "MESSAGE\ndestination:/t\ncontent-length:2\n\nhi" +
                    End());
        // Only in round one, a frame with a non-numeric content-length follows the good message.
        // The host still gets the message, then the glue drops the socket and resets the address
        // to "-".
        if (round == 1)
            peer->write("MESSAGE\ncontent-length:x1\n\n");
        ASSERT_TRUE(
            WaitUntil([&] { return host.Connected == round && host.Messages.size() == size_t(round); }));
        EXPECT_EQ(host.Messages.back()->Data, "hi");
        EXPECT_EQ(host.Messages.back()->Path, "/t");
        EXPECT_EQ(host.Messages.back()->FromBroker, 1);
        if (round == 1) {
            ASSERT_TRUE(WaitUntil([&] { return !glue.SocketActive(); }));
            EXPECT_TRUE(host.Lines.contains(
                QStringLiteral("STOMP frame error: content-length is not a decimal number up to 16 MiB")));
            EXPECT_FALSE(glue.CloudStompSocket()->Connected());
            EXPECT_GE(host.NotSubscribed, 1);
            EXPECT_EQ(glue.CloudStompSocket()->ServerAddr(), "-");
        }
    }
    // Close sends DISCONNECT before the socket goes.
    glue.CloudStompSocket()->Close();
    ASSERT_TRUE(WaitUntil([&] { return received.contains("DISCONNECT\n\n"); }));
}
