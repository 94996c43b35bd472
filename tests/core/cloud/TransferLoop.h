#pragma once

#include "core/cloud/transfer/FileReceiver.h"
#include "core/cloud/transfer/TransferManager.h"

#include <QBuffer>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Two transfer managers joined in memory the way the message layer joins two clients: requests
// and posts carry their MessageID, responses the AckID of what they answer. Tamper can change or
// drop a message in flight.
struct TransferLoop {
    struct Message {
        QString From;
        QString To;
        int Code = 0;
        CloudJson::Ptr Params;
        QString AckID;
        int Id = 0;
        QString Param(const char* name) const { return CloudJson::Text(Params.get(), name); }
    };

    static inline const QString CLIENT = QStringLiteral("02-00-00-00-00-01:CLIENT_UNITSCOPE");
    static inline const QString SERVICE = QStringLiteral("SIM-0001:SERVICE_UPDATE");

    QStringList ClientLog;
    QStringList ServiceLog;
    std::deque<Message> InFlight;
    std::vector<Message> History; // copies of what went out, in order (params duplicated)
    int NextId = 100;
    std::function<bool(Message&)> Tamper; // false drops the message
    QList<int> Reported;                  // states reported by the client's manager
    QByteArray Resource;                  // what the service sends

    TransferManager Client{[this](const QString& peer, int code, CloudJson::Ptr params, const QString& ack) {
                               return Post(CLIENT, peer, code, std::move(params), ack);
                           },
                           [this](const QString& text) { ClientLog.append(text); }};
    TransferManager Service{[this](const QString& peer, int code, CloudJson::Ptr params, const QString& ack) {
                                return Post(SERVICE, peer, code, std::move(params), ack);
                            },
                            [this](const QString& text) { ServiceLog.append(text); }};

    TransferLoop() {
        Client.OnTransferStatus = [this](FileTransfer& transfer) {
            if (transfer.Finished())
                Reported.append(transfer.State);
        };
        Service.OnIncomingRequest = [this](const QString& resource, const QString&, const QString&,
                                           std::unique_ptr<QIODevice>& stream, const QString&) {
            if (resource != QStringLiteral("PKG-1"))
                return 4;
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(Resource);
            buffer->open(QIODevice::ReadOnly);
            stream = std::move(buffer);
            return 0;
        };
    }

    int Post(const QString& from, const QString& to, int code, CloudJson::Ptr params, const QString& ack) {
        const int id = NextId++;
        History.push_back(
            Message{from, to, code, CloudJson::Ptr(cJSON_Duplicate(params.get(), true)), ack, id});
        InFlight.push_back(Message{from, to, code, std::move(params), ack, id});
        return id;
    }

    static QString Command(int code) {
        return code == 106   ? QStringLiteral("Request.FileData")
               : code == 510 ? QStringLiteral("Response.FileData")
                             : QStringLiteral("Post.FileData");
    }

    void Deliver(Message& message) {
        TransferManager& target = message.To == CLIENT ? Client : Service;
        const bool response = message.Code == 510;
        target.HandleFileData(message.From, Command(message.Code), message.Params.get(),
                              response ? QString() : QString::number(message.Id),
                              response ? message.AckID : QString());
    }

    // Delivers everything until nothing is in flight (or the step limit is reached).
    void Pump(int limit = 100000) {
        while (!InFlight.empty() && limit-- > 0) {
            Message message = std::move(InFlight.front());
            InFlight.pop_front();
            if (Tamper && !Tamper(message))
                continue;
            Deliver(message);
        }
    }

    // Statuses of the messages one side sent, in order.
    QStringList Statuses(const QString& from) const {
        QStringList out;
        for (const Message& message : History)
            if (message.From == from)
                out.append(message.Param("Status"));
        return out;
    }

    // A download of the resource into Received (which outlives the transfer's stream).
    QByteArray Received;
    FileReceiver* Download(const QString& resource = QStringLiteral("PKG-1")) {
        auto buffer = std::make_unique<QBuffer>(&Received);
        buffer->open(QIODevice::WriteOnly);
        return Client.RequestFile(SERVICE, resource, QString(), std::move(buffer));
    }
};
