#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

struct cJSON;

// The scripted update service's packages and file transfers: every file in a folder is offered
// for whatever product and package is asked for, and sent in chunks when asked. Faults can be
// switched on to see the client cope. Written from the message tables, not with the client's own
// transfer code, so the two check each other.
class CloudSimFiles {
public:
    struct Faults {
        bool DamageChunk = false;   // the second chunk's contents are damaged once
        bool WrongTotalCrc = false; // END carries a wrong whole-file CRC
        bool Deny = false;          // every GET is denied
        bool ShortEnd = false;      // START announces more bytes than END delivers
        bool LowerHex = false;      // the first chunk is sent once in lower-case hexadecimal
        bool DropAnswer = false;    // the answer to the second NEXT is dropped once
        bool HostileNames = false;  // packages carry path names and change logs with "}" and line breaks
    };
    static constexpr int CHUNK = 102400;

    // An answer to send: the response's PARAMS, or null for nothing.
    using Answer = cJSON*;

    CloudSimFiles(QString folder, Faults faults) : Folder(std::move(folder)), Fault(faults) {}

    // The "Packages" array for an update request.
    cJSON* Packages(const QString& product, const QString& package) const;
    // The PARAMS of the answer to a Request.FileData (null: no answer). Repeated requests (same
    // source and MessageID) get the same answer again.
    Answer HandleRequest(const QString& source, const QString& messageId, const cJSON* params);

    int Denied = 0;
    int ChunksSent = 0;
    int Resends = 0;
    int Closed = 0;

private:
    struct Sending {
        QByteArray Bytes;
        qint64 Position = 0;
        QByteArray Current;
        QString ReceiverId;
        bool Last = false;
    };
    QString FileFor(const QString& packageId) const;
    cJSON* Chunk(Sending& sending, bool again);

    QString Folder;
    Faults Fault;
    QMap<QString, Sending> Transfers;   // by sender id
    QHash<QString, QByteArray> Answers; // source + "#" + MessageID -> printed PARAMS
    QStringList AnswerOrder;            // oldest first; only the last few are kept
    void Remember(const QString& key, cJSON* answer);
    int NextSender = 1;
    int NextRequests = 0;
    bool Damaged = false;
    bool Lowered = false;
    bool Dropped = false;
};
