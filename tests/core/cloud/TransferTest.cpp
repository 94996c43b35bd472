/*
 * Drives whole downloads through TransferLoop, which joins a client and a service TransferManager
 * in memory, and checks what arrives, which final state the client reports and the Status sequence
 * each side sent. Tamper hooks change, copy or abort messages in flight to exercise resends, chunk
 * and whole-file checksums, announced sizes and stale answers. Direct calls to HandleFileData and
 * MessageDropped cover paths a well-behaved peer never takes. The last tests cover replacing a
 * target file only after a good download, and the TransferCodec helpers for decimals, percentages,
 * hex and CRC-32. Each case builds fresh loops, so no state carries over between cases.
 */
#include "TransferLoop.h"
#include "core/cloud/transfer/FileSender.h"
#include "core/cloud/transfer/TransferCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fills size bytes from a xorshift sequence with a fixed seed, so the content does not repeat yet
// is the same on every run, and a misplaced or duplicated chunk shows up as a mismatch.
QByteArray Pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low 8 bits of each state are kept per byte.
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

} // namespace

TEST(TransferTest, ResourcesTravelInChunksOfAtMost102400BytesWithTheLastMarkedEnd) {
    // Chunks counts the messages that carry data, END included, with sizes at and one past each
    // 102400-byte boundary; 102401 bytes give one full DATA chunk and a 1-byte END, and 1048583
    // bytes need ceil(1048583 / 102400) = 11.
    const struct {
        qint64 Size;
        int Chunks;
    } cases[] = {{1, 1}, {102400, 1}, {102401, 2}, {2 * 102400, 2}, {2 * 102400 + 1, 3}, {1048576 + 7, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        TransferLoop loop;
        loop.Resource = Pattern(c.Size);
        // Download's receiver is not needed here; Pump runs the whole request and answer exchange
        // until nothing is in flight.
        loop.Download();
        loop.Pump();
        EXPECT_EQ(loop.Received, loop.Resource);
        // Reported holds only finished states, so a single COMPLETE also shows that no abort came
        // first.
        EXPECT_EQ(loop.Reported, QList<int>{FileTransfer::STATE_COMPLETE});
        QStringList expected{QStringLiteral("START")};
        // START carries no data, then Chunks - 1 DATA messages follow, and END carries the last
        // chunk; for size 1 that is just START then END.
        for (int i = 1; i < c.Chunks; ++i)
            expected.append(QStringLiteral("DATA"));
        expected.append(QStringLiteral("END"));
        EXPECT_EQ(loop.Statuses(TransferLoop::SERVICE), expected);
        // Every chunk: upper-case hexadecimal, the CRC of its bytes, and the whole CRC on END.
        for (const auto& message : loop.History) {
            // START is skipped because it has no Contents or CRC to check.
            if (message.From != TransferLoop::SERVICE || message.Param("Status") == QStringLiteral("START"))
                continue;
            const QByteArray hex = message.Param("Contents").toLatin1();
            EXPECT_EQ(hex, hex.toUpper());
            // Each byte takes two hex characters, so a chunk of at most CHUNK_BYTES bytes gives at
            // most twice that many characters.
            EXPECT_LE(hex.size(), 2 * TransferCodec::CHUNK_BYTES);
            // CRC is the decimal text of the CRC-32 of the decoded chunk.
            EXPECT_EQ(message.Param("CRC"), QString::number(TransferCodec::Crc32(QByteArray::fromHex(hex))));
            if (message.Param("Status") == QStringLiteral("END")) {
                EXPECT_EQ(message.Param("TotalCRC"), QString::number(TransferCodec::Crc32(loop.Resource)));
            }
        }
        // Both managers must have dropped their transfers once the exchange ends.
        EXPECT_TRUE(loop.Client.Transfers().empty());
        EXPECT_TRUE(loop.Service.Transfers().empty()); // CLOSE finished the sender
    }
}

TEST(TransferTest, AnEmptyOrUnknownResourceEndsAborted) {
    TransferLoop empty;
    // Resource is left empty, so the service's stream has nothing to load and its sender gives up.
    empty.Download();
    empty.Pump();
    EXPECT_EQ(empty.Reported, QList<int>{FileTransfer::STATE_ABORTED});
    EXPECT_TRUE(empty.ServiceLog.contains(QStringLiteral("FileSender, Error loading data, aborting.")));

    TransferLoop unknown;
    // OnIncomingRequest returns 4 for every resource except PKG-1, and the service's only answer
    // is DENY.
    unknown.Download(QStringLiteral("NOTHING"));
    unknown.Pump();
    EXPECT_EQ(unknown.Statuses(TransferLoop::SERVICE), QStringList{QStringLiteral("DENY")});
    EXPECT_EQ(unknown.Reported, QList<int>{FileTransfer::STATE_ABORTED});
    EXPECT_TRUE(unknown.ClientLog.contains(QStringLiteral("FileReceiver, Request Denied")));
}

TEST(TransferTest, DamagedChunksAreAskedForAgainAndTheFileArrivesIntact) {
    // Each kind of damage once, on the second chunk.
    const std::function<void(cJSON*)> damages[] = {
        [](cJSON* p) { cJSON_ReplaceItemInObject(p, "PlainSize", cJSON_CreateString("x")); },
        [](cJSON* p) { cJSON_ReplaceItemInObject(p, "PlainSize", cJSON_CreateString("-1")); },
        [](cJSON* p) { cJSON_ReplaceItemInObject(p, "PlainSize", cJSON_CreateString("102401")); },
        [](cJSON* p) { cJSON_ReplaceItemInObject(p, "PlainSize", cJSON_CreateString("2147483648")); },
        [](cJSON* p) {
            const QByteArray lower = QByteArray(cJSON_GetObjectItem(p, "Contents")->valuestring).toLower();
            cJSON_ReplaceItemInObject(p, "Contents", cJSON_CreateString(lower.constData()));
        },
        [](cJSON* p) {
            QByteArray odd(cJSON_GetObjectItem(p, "Contents")->valuestring);
            odd.chop(1);
            cJSON_ReplaceItemInObject(p, "Contents", cJSON_CreateString(odd.constData()));
        },
        [](cJSON* p) { cJSON_ReplaceItemInObject(p, "Contents", cJSON_CreateNumber(12)); },
        [](cJSON* p) { cJSON_ReplaceItemInObject(p, "CRC", cJSON_CreateString("12345")); },
        [](cJSON* p) { cJSON_ReplaceItemInObject(p, "CRC", cJSON_CreateString("")); },
    };
    // Each damage runs in a fresh loop on 250000 bytes, which is START, two DATA chunks and END,
    // so the second chunk is the last DATA.
    for (const auto& damage : damages) {
        TransferLoop loop;
        loop.Resource = Pattern(250000);
        int chunk = 0;
        bool damaged = false;
        // chunk counts every DATA from the service, resends included, so damaged limits the change
        // to one message and the resent chunk arrives intact.
        loop.Tamper = [&](TransferLoop::Message& message) {
            if (message.From == TransferLoop::SERVICE && message.Param("Status") == QStringLiteral("DATA") &&
                ++chunk == 2 && !damaged) {
                damaged = true;
                // The params are edited in place before delivery, while History keeps the copy
                // made in Post, so it still shows the undamaged values.
                damage(message.Params.get());
            }
            return true;
        };
        loop.Download();
        loop.Pump();
        EXPECT_EQ(loop.Received, loop.Resource);
        EXPECT_EQ(loop.Reported, QList<int>{FileTransfer::STATE_COMPLETE});
        // Exactly one RESEND shows the receiver asked again only for the damaged chunk; the client
        // log is printed if this fails.
        EXPECT_EQ(loop.Statuses(TransferLoop::CLIENT).count(QStringLiteral("RESEND")), 1)
            << loop.ClientLog.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(TransferTest, TheWholeResourceMustMatchItsChecksumAndItsAnnouncedSize) {
    const struct {
        const char* What;
        std::function<void(TransferLoop::Message&)> Change;
        int State;
    } cases[] = {
        {"wrong TotalCRC",
         [](TransferLoop::Message& m) {
             // A TotalCRC of 1 fails the whole-file check even though every chunk passes its own
             // CRC.
             if (m.Param("Status") == QStringLiteral("END"))
                 cJSON_ReplaceItemInObject(m.Params.get(), "TotalCRC", cJSON_CreateString("1"));
         },
         FileTransfer::STATE_CRC_FAILED},
        {"END short of TotalSize",
         [](TransferLoop::Message& m) {
             // Announcing 300000 for a 250000-byte resource makes END arrive short, which is
             // reported like a checksum failure.
             if (m.Param("Status") == QStringLiteral("START"))
                 cJSON_ReplaceItemInObject(m.Params.get(), "TotalSize", cJSON_CreateString("300000"));
         },
         FileTransfer::STATE_CRC_FAILED},
        {"more data than TotalSize",
         [](TransferLoop::Message& m) {
             // Announcing 150000 lets the delivered data pass the announced size before END, and
             // the client aborts.
             if (m.Param("Status") == QStringLiteral("START"))
                 cJSON_ReplaceItemInObject(m.Params.get(), "TotalSize", cJSON_CreateString("150000"));
         },
         FileTransfer::STATE_ABORTED},
        {"unusable TotalSize",
         [](TransferLoop::Message& m) {
             // 4294967296 is beyond the unsigned 32-bit range, and a START carrying it is refused.
             if (m.Param("Status") == QStringLiteral("START"))
                 cJSON_ReplaceItemInObject(m.Params.get(), "TotalSize", cJSON_CreateString("4294967296"));
         },
         FileTransfer::STATE_ABORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TransferLoop loop;
        loop.Resource = Pattern(250000);
        // Change runs on every service message, but each case only alters START or END.
        loop.Tamper = [&](TransferLoop::Message& message) {
            if (message.From == TransferLoop::SERVICE)
                c.Change(message);
            return true;
        };
        loop.Download();
        loop.Pump();
        EXPECT_EQ(loop.Reported, QList<int>{c.State});
        // Even on failure, no more than the resource's bytes reach Received.
        EXPECT_LE(loop.Received.size(), 250000);
        if (c.State == FileTransfer::STATE_ABORTED) {
            // When the client decides to abort, it also sends the service a message with the ABORT
            // status.
            EXPECT_TRUE(loop.Statuses(TransferLoop::CLIENT).contains(QStringLiteral("ABORT")));
        }
    }
}

TEST(TransferTest, OnlyTheAskedPeerAndTheOpenRequestMoveAReceiver) {
    TransferLoop loop;
    loop.Resource = Pattern(250000);
    FileReceiver* receiver = loop.Download();
    ASSERT_NE(receiver, nullptr);
    // Data before START is not taken.
    CloudJson::Ptr early(cJSON_CreateObject());
    // The CRC and the one-byte Contents agree, so only the missing START can be why the chunk is
    // refused.
    CloudJson::AddText(early.get(), "ID", receiver->OwnID);
    CloudJson::AddText(early.get(), "Status", QStringLiteral("DATA"));
    CloudJson::AddText(early.get(), "PlainSize", QStringLiteral("1"));
    CloudJson::AddText(early.get(), "CRC", QString::number(TransferCodec::Crc32("A")));
    CloudJson::AddText(early.get(), "Contents", QStringLiteral("41"));
    loop.Client.HandleFileData(TransferLoop::SERVICE, QStringLiteral("Post.FileData"), early.get(),
                               QStringLiteral("7"));
    EXPECT_EQ(receiver->Completed, 0u);
    EXPECT_TRUE(loop.ClientLog.contains(QStringLiteral("FileReceiver, Data before start, ignoring.")));

    // Someone else guessing the id gets nowhere, not even with an ABORT.
    CloudJson::Ptr abort(cJSON_CreateObject());
    CloudJson::AddText(abort.get(), "ID", receiver->OwnID);
    CloudJson::AddText(abort.get(), "Status", QStringLiteral("ABORT"));
    // HandleFileData returns false for a sender other than the peer the receiver asked, and the
    // receiver stays ACTIVE.
    EXPECT_FALSE(loop.Client.HandleFileData(QStringLiteral("EVIL:CLIENT_X"), QStringLiteral("Post.FileData"),
                                            abort.get(), QStringLiteral("8")));
    EXPECT_EQ(receiver->State, FileTransfer::STATE_ACTIVE);

    // A late copy of an answer already used is not appended twice.
    std::vector<TransferLoop::Message> copies;
    // Keeps a deep copy of the first DATA from the service, because the original message and its
    // params are gone once the delivery loop moves on.
    loop.Tamper = [&](TransferLoop::Message& message) {
        if (message.From == TransferLoop::SERVICE && message.Param("Status") == QStringLiteral("DATA") &&
            copies.empty())
            copies.push_back(TransferLoop::Message{
                message.From, message.To, message.Code,
                CloudJson::Ptr(cJSON_Duplicate(message.Params.get(), true)), message.AckID, message.Id});
        return true;
    };
    // Deliver START and the first chunk, then the stale copy, then the rest.
    for (int i = 0; i < 4 && !loop.InFlight.empty(); ++i) {
        // This loop bypasses Pump and calls Tamper directly, so the copy can be delivered after
        // the first chunk has already been used.
        TransferLoop::Message message = std::move(loop.InFlight.front());
        loop.InFlight.pop_front();
        if (loop.Tamper(message))
            loop.Deliver(message);
    }
    ASSERT_EQ(copies.size(), 1u);
    // The copy answers a request the receiver has already handled, so it is logged as stale and
    // nothing is appended.
    loop.Deliver(copies.front());
    EXPECT_TRUE(loop.ClientLog.contains(QStringLiteral("FileReceiver, Stale answer, ignoring.")));
    // Received matching Resource after the rest is delivered shows the first chunk was written
    // only once.
    loop.Pump();
    EXPECT_EQ(loop.Received, loop.Resource);
    EXPECT_EQ(loop.Reported, QList<int>{FileTransfer::STATE_COMPLETE});
}

TEST(TransferTest, APeerAbortOrASilentPeerEndsTheTransferAndSaysSo) {
    TransferLoop aborted;
    aborted.Resource = Pattern(250000);
    int chunks = 0;
    aborted.Tamper = [&](TransferLoop::Message& message) {
        if (message.From == TransferLoop::SERVICE && message.Param("Status") == QStringLiteral("DATA") &&
            ++chunks == 2)
            aborted.Service.Transfers().front()->Abort();
        return true;
    };
    aborted.Download();
    aborted.Pump();
    EXPECT_EQ(aborted.Reported, QList<int>{FileTransfer::STATE_ABORTED});
    EXPECT_TRUE(aborted.ClientLog.contains(QStringLiteral("FileReceiver, Peer Aborted")));

    // The message layer gives up on the open request: the transfer ends instead of waiting forever.
    TransferLoop silent;
    silent.Resource = Pattern(1000);
    FileReceiver* receiver = silent.Download();
    ASSERT_NE(receiver, nullptr);
    // Simulates the message layer reporting the pending request as lost; no answer is ever
    // delivered.
    silent.Client.MessageDropped(receiver->PendingMessageId());
    EXPECT_EQ(silent.Reported, QList<int>{FileTransfer::STATE_ABORTED});
    EXPECT_TRUE(silent.Client.Transfers().empty());

    // A request that cannot even be sent (no live peer) ends at once.
    TransferManager nowhere([](const QString&, int, CloudJson::Ptr, const QString&) { return -1; }, nullptr);
    QList<int> states;
    nowhere.OnTransferStatus = [&](FileTransfer& t) { states.append(t.State); };
    // RequestFile returns null, but the ABORTED state is still reported through OnTransferStatus.
    EXPECT_EQ(
        nowhere.RequestFile(QStringLiteral("X"), QStringLiteral("R"), QString(), std::make_unique<QBuffer>()),
        nullptr);
    EXPECT_EQ(states, QList<int>{FileTransfer::STATE_ABORTED});
}

TEST(TransferTest, ADownloadReplacesItsTargetOnlyWhenComplete) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("manual.pdf"));
    auto writeOld = [&] {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the good old file");
    };
    auto readTarget = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The broken case runs first, then the good one, each starting from the old target contents.
    for (const bool breakIt : {true, false}) {
        writeOld();
        TransferLoop loop;
        loop.Resource = Pattern(150000);
        if (breakIt)
            loop.Tamper = [](TransferLoop::Message& m) {
                if (m.Param("Status") == QStringLiteral("END"))
                    cJSON_ReplaceItemInObject(m.Params.get(), "TotalCRC", cJSON_CreateString("1"));
                return true;
            };
        // Data is written to the part file, and the final path goes to RequestFile as its last
        // argument.
        auto part = std::make_unique<QFile>(FileReceiver::PartPath(target));
        ASSERT_TRUE(part->open(QIODevice::WriteOnly));
        loop.Client.RequestFile(TransferLoop::SERVICE, QStringLiteral("PKG-1"), QString(), std::move(part),
                                target);
        loop.Pump();
        // A failed total CRC leaves the old file in place, while a good download replaces it with
        // the resource.
        EXPECT_EQ(readTarget(), breakIt ? QByteArray("the good old file") : loop.Resource);
        // The part file is gone in both cases.
        EXPECT_FALSE(QFile::exists(FileReceiver::PartPath(target)));
    }
}

TEST(TransferTest, NumbersFromTheWireAreDecimalDigitsOnlyAndPercentNeverPassesAHundred) {
    EXPECT_EQ(TransferCodec::ParseDecimal(QStringLiteral("0")), 0u);
    EXPECT_EQ(TransferCodec::ParseDecimal(QStringLiteral("4294967295")), 4294967295u);
    // Values up to the 64-bit maximum are accepted; one more overflows and is rejected below.
    EXPECT_EQ(TransferCodec::ParseDecimal(QStringLiteral("18446744073709551615")), 18446744073709551615u);
    // Signs, spaces, exponents, hex prefixes, fractions and the empty string are all refused.
    for (const char* bad : {"", "x", "-1", "+1", " 1", "1 ", "1e3", "0x10", "18446744073709551616", "1.5"})
        EXPECT_FALSE(TransferCodec::ParseDecimal(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(TransferCodec::Percent(150, 150), 100);
    // Percent caps at 100 even when done exceeds total, and equal 32-bit maximums still give
    // exactly 100.
    EXPECT_EQ(TransferCodec::Percent(300, 150), 100);
    EXPECT_EQ(TransferCodec::Percent(4294967295u, 4294967295u), 100);
    // 1 of 3 gives 33, so the result is truncated, not rounded.
    EXPECT_EQ(TransferCodec::Percent(1, 3), 33);
    EXPECT_EQ(TransferCodec::HexDecode("00aF"), QByteArray(1, '\0')); // a lower-case digit ends decoding
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(TransferCodec::Crc32("123456789"), 0xCBF43926u);
}
