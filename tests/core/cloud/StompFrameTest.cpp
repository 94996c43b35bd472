/*
 * Tests of the STOMP client and its frame parser without a socket. Recorder hooks every callback,
 * so each socket write shows up as "COMMAND data" and each dispatched frame as one text event. The
 * cases cover frame output, header replacement, parsing of address lists, stepping through
 * addresses on open, reading a stream split at any byte, malformed frames and the buffer limit.
 */
#include "core/cloud/stomp/StompFrameParser.h"
#include "core/cloud/stomp/TCloudStompClient.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

// Collects everything the client asks its owner to do and every event it raises.
struct Recorder {
    // SEND carries the frame bytes and CONNECT carries host:port; DISCONNECT has empty data, which
    // leaves a trailing space.
    QList<QByteArray> Commands; // "COMMAND data"
    QList<QByteArray> Events;

    void Attach(TCloudStompClient& client) {
        client.OnSocketCommand = [this](TCloudStompClient*, const QByteArray& command,
                                        const QByteArray& data) { Commands.append(command + ' ' + data); };
        client.OnConnect = [this](TCloudStompClient*, std::unique_ptr<TStompFrame> frame) {
            // The callbacks receive the frame by unique_ptr, so each frame is freed when its
            // lambda returns.
            Events.append("connect " + frame->Command);
        };
        client.OnMessage = [this](TCloudStompClient*, std::unique_ptr<TStompFrame> frame) {
            Events.append("message " + frame->GetValue("destination") + ' ' + frame->Body);
        };
        client.OnError = [this](TCloudStompClient*, const QByteArray& msg, const QByteArray& content) {
            Events.append("error " + msg + ' ' + content);
        };
        client.OnReceipt = [this](TCloudStompClient*, const QByteArray& id) {
            Events.append("receipt " + id);
        };
        client.OnDisconnect = [this](TCloudStompClient*) { Events.append("disconnect"); };
    }
};

// A "\0" literal would be read as an empty C string, so the zero byte is built by count.
QByteArray Nul() {
    return QByteArray(1, '\0');
}

} // namespace

TEST(StompFrameTest, FramesOnTheWireAreBuiltHeaderByHeaderWithoutEscaping) {
    TCloudStompClient client;
    Recorder recorder;
    recorder.Attach(client);
    const QByteArray end = Nul() + '\n';
    struct Case {
        std::function<void()> Send;
        QByteArray Wire;
    };
    // Each lambda must produce exactly one SEND with the exact frame: command, headers in order, a
    // blank line, the body, then NUL and newline. An empty receipt leaves out receipt-id, and only
    // SendBin adds content-length, so the NUL in its body survives. Values containing colons are
    // written as they are.
    const QList<Case> cases = {
        {[&] { client.SendBin("/topic/a", QByteArray("x\0y", 3), "7"); },
         "SEND\ndestination:/topic/a\nreceipt-id:7\ncontent-length:3\n\nx" + Nul() + "y" + end},
        {[&] { client.SendText("/topic/a:b", "hi", ""); }, "SEND\ndestination:/topic/a:b\n\nhi" + end},
        {[&] { client.Subscribe("/topic/Nebryn.Client.X", TAckMode::AUTO, "0"); },
         "SUBSCRIBE\ndestination:/topic/Nebryn.Client.X\nack:auto\nreceipt-id:0\n\n" + end},
        {[&] {
             // The extra destination replaces the first one in place, and id follows ack.
             client.Subscribe("/q", TAckMode::CLIENT, "", {{"destination", "/r"}, {"id", "1"}});
         },
         "SUBSCRIBE\ndestination:/r\nack:client\nid:1\n\n" + end},
        {[&] { client.UnsubscribeID("9", "2"); }, "UNSUBSCRIBE\nid:9\nreceipt-id:2\n\n" + end},
        {[&] { client.Ack("m1", "t1", ""); }, "ACK\nmessage-id:m1\ntransaction:t1\n\n" + end},
        {[&] { client.BeginTrans("t", ""); }, "BEGIN\ntransaction:t\n\n" + end},
        {[&] { client.Disconnect(); }, "DISCONNECT\n\n" + end},
    };
    for (const Case& c : cases) {
        recorder.Commands.clear();
        c.Send();
        ASSERT_EQ(recorder.Commands.size(), 1);
        EXPECT_EQ(recorder.Commands.first(), "SEND " + c.Wire);
    }
}

TEST(StompFrameTest, HeadersKeepTheirPlaceWhenReplacedAndBadIndexThrows) {
    TStompFrame frame("X");
    frame.Add("a", "1");
    frame.Add("b", "2");
    // Adding an existing name replaces its value but keeps its place, so a:3 still comes before b.
    frame.Add("a", "3");
    EXPECT_EQ(frame.output(), "X\na:3\nb:2\n\n" + Nul() + "\n");
    // With two headers, index 2 is out of range and throws EStomp.
    EXPECT_THROW(frame.GetHeader(2), EStomp);
    frame.Remove("a");
    EXPECT_EQ(frame.GetHeader(0).Name, "b");
}

TEST(StompFrameTest, AddressListsParseOrFailWithTheWholeText) {
    // Entries are split on semicolons as host, port, then an optional login and passcode.
    const TAddresses two = TCloudStompClient::SplitAddrs("alpha:61601;beta:61623:user:pw");
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two.at(0).Host, "alpha");
    EXPECT_EQ(two.at(0).Port, 61601);
    EXPECT_EQ(two.at(1).Login, "user");
    EXPECT_EQ(two.at(1).Passcode, "pw");
    // With no port given, the standard STOMP port 61613 is used.
    EXPECT_EQ(TCloudStompClient::SplitAddrs("alpha").at(0).Port, 61613);

    // Rejected: empty text, five fields, an empty host, a non-numeric port, a signed port, and
    // 70000, which is above 65535.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("a:1:b:c:d"), QByteArray(":1"), QByteArray("alpha:x"),
          QByteArray("alpha:-5"), QByteArray("alpha:+5"), QByteArray("alpha:70000")}) {
        TCloudStompClient client;
        client.SetServerAddr("ok:1");
        // A failed parse clears the parsed list but keeps the previous address text.
        EXPECT_THROW(client.SetServerAddr(bad), EStomp) << bad.constData();
        EXPECT_TRUE(client.GetServerAddrs().isEmpty());
        EXPECT_EQ(client.ServerAddr(), "ok:1"); // the old text stays
    }
    try {
        TCloudStompClient::SplitAddrs("a:1:b:c:d");
    } catch (const EStomp& error) {
        // The error text carries the whole input, not just the bad field.
        EXPECT_EQ(error.Message(), "invalid address:a:1:b:c:d");
    }
}

TEST(StompFrameTest, OpenWalksTheAddressesAndConnectUsesTheLoginOfTheOneInUse) {
    TCloudStompClient client;
    Recorder recorder;
    recorder.Attach(client);
    client.TestConnection = false;
    client.SetServerAddr("alpha:61601:al:ap;beta:61623");
    // Open connects the socket to the first address.
    client.Open();
    client.SocketConnected = true;
    // Once the socket is up, the CONNECT frame uses the login and passcode of the address in use.
    client.OnMySocketConnect();
    // Each DoOpen moves to the next address and wraps from the last back to the first.
    client.DoOpen();
    client.DoOpen();
    ASSERT_EQ(recorder.Commands.size(), 4);
    EXPECT_EQ(recorder.Commands.at(0), "CONNECT alpha:61601");
    EXPECT_EQ(recorder.Commands.at(1), "SEND CONNECT\nlogin:al\npasscode:ap\n\n" + Nul() + "\n");
    EXPECT_EQ(recorder.Commands.at(2), "CONNECT beta:61623");
    EXPECT_EQ(recorder.Commands.at(3), "CONNECT alpha:61601");
    EXPECT_FALSE(client.ReconnectTimerActive());

    recorder.Commands.clear();
    client.Close();
    // Close sends the DISCONNECT frame before it asks the owner to drop the socket.
    EXPECT_EQ(recorder.Commands, (QList<QByteArray>{"SEND DISCONNECT\n\n" + Nul() + "\n", "DISCONNECT "}));

    // A list that failed to parse is empty: opening does nothing instead of faulting.
    EXPECT_THROW(client.SetServerAddr(""), EStomp);
    recorder.Commands.clear();
    client.DoOpen();
    EXPECT_TRUE(recorder.Commands.isEmpty());
}

TEST(StompFrameTest, ReadsDispatchEveryCompleteFrameInOrder) {
    TCloudStompClient client;
    Recorder recorder;
    recorder.Attach(client);
    // The stray newlines between frames are skipped. The first MESSAGE repeats destination and
    // uses content-length, so its body keeps a NUL. The second splits its header only at the first
    // colon, and its body ends at the first NUL.
    const QByteArray stream = "CONNECTED\nversion:1.0\n\n" + Nul() + "\n" + "\n\r\n" +
                              "MESSAGE\ndestination:/t\ndestination:/u\ncontent-length:5\n\nab" + Nul() +
                              "cd" + Nul() + "\n" + "MESSAGE\ndestination:a:b:c\n\nab" + Nul() + "\n" +
                              "RECEIPT\nreceipt-id:7\n\n" + Nul() + "\n" + "ERROR\nmessage:bad\n\nwhy" +
                              Nul() + "\n" + "WHATEVER\n\n" + Nul() + "\n";
    client.OnMySocketRead(stream);
    // The last destination header wins, so the first message reports /u.
    EXPECT_EQ(recorder.Events, (QList<QByteArray>{"connect CONNECTED", "message /u ab" + Nul() + "cd",
                                                  "message a:b:c ab", "receipt 7", "error bad why"}));
    EXPECT_TRUE(client.Connected());
    // The unknown command at the end is dropped without a word.
    EXPECT_EQ(client.BufferedBytes(), 0);
}

// Every way one frame can be cut between two reads: nothing is dispatched before the last byte,
// exactly one frame after it.
TEST(StompFrameTest, AFrameSplitAnywhereIsDispatchedOnceWhenComplete) {
    // One frame with content-length and one without, since each ends its body differently.
    const QList<QByteArray> frames = {
        "MESSAGE\ndestination:/t\ncontent-length:4\n\na" + Nul() + "bc" + Nul() + "\n",
        "MESSAGE\ndestination:/t\n\nabc" + Nul() + "\n",
    };
    for (const QByteArray& frame : frames) {
        for (qsizetype cut = 1; cut < frame.size(); ++cut) {
            // A new client for every cut, so no buffered bytes carry over from the previous cut.
            TCloudStompClient client;
            Recorder recorder;
            recorder.Attach(client);
            client.OnMySocketRead(frame.left(cut));
            EXPECT_TRUE(recorder.Events.isEmpty()) << "cut " << cut;
            client.OnMySocketRead(frame.mid(cut));
            ASSERT_EQ(recorder.Events.size(), 1) << "cut " << cut;
            EXPECT_TRUE(recorder.Events.first().startsWith("message /t a")) << "cut " << cut;
            EXPECT_EQ(client.BufferedBytes(), 0);
        }
    }
}

TEST(StompFrameTest, MalformedFramesAreReportedAndLeaveTheBufferAlone) {
    struct Case {
        QByteArray Text;
        QByteArray Error;
    };
    const QList<Case> cases = {
        {"MESSAGE\nno colon here\n\nx" + Nul() + "\n", "header line error"},
        {"MESSAGE\ncontent-length:3\n\nabc" + Nul() + "x", "frame ending error"},
        {"MESSAGE\ncontent-length:abc\n\n", "content-length is not a decimal number up to 16 MiB"},
        {"MESSAGE\ncontent-length:-1\n\n", "content-length is not a decimal number up to 16 MiB"},
        {"MESSAGE\ncontent-length:+5\n\n", "content-length is not a decimal number up to 16 MiB"},
        {"MESSAGE\ncontent-length:99999999999\n\n", "content-length is not a decimal number up to 16 MiB"},
        {"MESSAGE\ncontent-length:16777217\n\n", "content-length is not a decimal number up to 16 MiB"},
    };
    for (const Case& c : cases) {
        QByteArray buffer = c.Text;
        // CreateFrame takes the buffer by reference but leaves it unchanged on Malformed.
        const StompFrameParser::Result result = StompFrameParser::CreateFrame(buffer);
        // Cases: a header without a colon, and a byte other than newline after the counted body's
        // NUL. The rest are content-length values that are non-numeric, signed, or too large;
        // 16777217 is one byte over 16 MiB (16 × 1024 × 1024 = 16777216). These are rejected as
        // soon as the headers end, before any body arrives.
        EXPECT_EQ(result.Outcome, StompFrameParser::Result::Malformed) << c.Text.constData();
        EXPECT_EQ(result.Error, c.Error);
        EXPECT_EQ(buffer, c.Text);
    }

    // The client dispatches what came before the bad frame, then reports it.
    TCloudStompClient client;
    Recorder recorder;
    recorder.Attach(client);
    // The receipt before the bad frame is dispatched first, then EStomp is thrown.
    EXPECT_THROW(client.OnMySocketRead("RECEIPT\nreceipt-id:1\n\n" + Nul() + "\n" + cases.first().Text),
                 EStomp);
    EXPECT_EQ(recorder.Events, QList<QByteArray>{"receipt 1"});
    // The bad bytes are left buffered, so the test clears them before feeding the next frame.
    client.ClearBuffer();
    client.OnMySocketRead("RECEIPT\nreceipt-id:2\n\n" + Nul() + "\n");
    EXPECT_EQ(recorder.Events.last(), "receipt 2");
}

TEST(StompFrameTest, AnEndlessBodyIsCutOffAtTheBufferLimit) {
    TCloudStompClient client;
    Recorder recorder;
    recorder.Attach(client);
    // Complete headers with no content-length and no NUL yet, so the body stays open.
    client.OnMySocketRead("MESSAGE\ndestination:/t\n\n");
    const QByteArray chunk(1024 * 1024, 'x');
    int chunks = 0;
    bool thrown = false;
    // The bound of 20 ends the loop even if the limit is never hit.
    while (!thrown && chunks < 20) {
        try {
            client.OnMySocketRead(chunk);
            ++chunks;
        } catch (const EStomp& error) {
            thrown = true;
            EXPECT_EQ(error.Message(), "frame too large");
        }
    }
    EXPECT_TRUE(thrown);
    // Sixteen 1 MiB chunks are held; the seventeenth throws, and no partial frame is dispatched.
    EXPECT_EQ(chunks, 16); // the seventeenth MiB is one too many
    EXPECT_TRUE(recorder.Events.isEmpty());
}
