#pragma once

#include "sim/SimSite.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThread>

// The demo site (TCP only, no serial devices, nothing kept in memory) on a thread of its own with
// its own event loop, the way it runs as a separate program, so a benchmark measures the tool or
// the wire and not the simulator sharing its event loop. Names the TCP endpoint of one unit.
class SimSiteThread {
public:
    explicit SimSiteThread(int unitIndex = 0) {
        Thread.start();
        QSemaphore ready;
        Holder = new QObject;
        Holder->moveToThread(&Thread);
        QMetaObject::invokeMethod(
            Holder,
            [this, &ready, unitIndex] {
                Site = new SimSite(Holder);
                Site->LoadDemo();
                Site->RemoveSerialDevices();
                SimNetworkOptions options;
                options.UnitUdpPort = 0;
                options.TcpPort = 0;
                options.EnableUdp = false;
                Site->Recorder().setKeepInMemory(false);
                QString error;
                Started = Site->Start(options, &error);
                Address = Site->UnitAddress(unitIndex);
                Port = Site->UnitTcpPort(unitIndex);
                Mac = Site->Unit(unitIndex).MacText();
                ready.release();
            },
            Qt::QueuedConnection);
        ready.acquire();
    }
    ~SimSiteThread() {
        QMetaObject::invokeMethod(
            Holder, [this] { delete Holder; }, Qt::BlockingQueuedConnection);
        Thread.quit();
        Thread.wait();
    }
    SimSiteThread(const SimSiteThread&) = delete;
    SimSiteThread& operator=(const SimSiteThread&) = delete;

    QThread Thread;
    QObject* Holder = nullptr;
    SimSite* Site = nullptr;
    bool Started = false;
    QHostAddress Address;
    quint16 Port = 0;
    QString Mac;
};
