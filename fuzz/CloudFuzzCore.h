#pragma once

#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/stomp/TCloudStompClient.h"

// The cloud client as the program makes it (the program's own application side), with its timers
// stopped and its socket commands swallowed: the fuzz targets play the broker, and nothing ever
// reaches the network.
struct CloudFuzzCore {
    static inline const QString CLIENT_ID = QStringLiteral("02-00-00-00-00-01");
    // Where the broker delivers the client's own messages.
    static inline const QString RETURN_PATH =
        QStringLiteral("/topic/Nebryn.Client.") + CLIENT_ID + QStringLiteral(":CLIENT_UNITSCOPE");

    CloudInterfaceClass Application;
    CloudMainClass Core{&Application, QStringLiteral("Unitscope v2.0.16"), QStringLiteral("v2.0.16"),
                        CloudMainClass::Options{false, CLIENT_ID}};

    CloudFuzzCore() {
        Application.SetCore(&Core);
        if (TCloudStompClient* client = Core.StompClient()) {
            client->OnSocketCommand = [](TCloudStompClient*, const QByteArray&, const QByteArray&) {};
            client->SocketConnected = true;
        }
    }
};
