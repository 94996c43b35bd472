#pragma once

#include "support/LargeSite.h"

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThread>

// A large site of simulated units answering discovery over loopback UDP, on a thread of its own
// with its own event loop, as the units are separate machines: a benchmark then measures the tool
// and not the simulator sharing its event loop. Every unit has its own MAC and they share one
// address and port (a thousand sockets would measure the kernel). SetAnsweringUnits lets the
// first n units answer and keeps the others silent, so one site serves scans of several sizes.
class SimUdpSiteThread {
public:
    explicit SimUdpSiteThread(int units) {
        Thread.start();
        Holder = new QObject;
        Holder->moveToThread(&Thread);
        Run([this, units] {
            Site = new SimSite(Holder);
            for (int i = 0; i < units; ++i)
                Site->AddUnit(LargeSiteUnit(i));
            Site->Recorder().setKeepInMemory(false);
            Started = Site->Start(LargeSiteNetworkOptions(), &Error);
            if (Started)
                Site->SetRadioClockEnabled(false);
            Port = Site->UnitUdpPort();
        });
    }
    ~SimUdpSiteThread() {
        QMetaObject::invokeMethod(
            Holder, [this] { delete Holder; }, Qt::BlockingQueuedConnection);
        Thread.quit();
        Thread.wait();
    }
    SimUdpSiteThread(const SimUdpSiteThread&) = delete;
    SimUdpSiteThread& operator=(const SimUdpSiteThread&) = delete;

    void SetAnsweringUnits(int count) {
        Run([this, count] {
            SimMisbehaviourSettings silent;
            silent.StopAfterRequests = 0;
            for (int i = 0; i < Site->UnitCount(); ++i)
                Site->Unit(i).Misbehaviour.SetSettings(i < count ? SimMisbehaviourSettings() : silent);
        });
    }

    bool Started = false;
    QString Error;
    quint16 Port = 0;

private:
    template <typename Work> void Run(Work work) {
        QSemaphore done;
        QMetaObject::invokeMethod(
            Holder,
            [&work, &done] {
                work();
                done.release();
            },
            Qt::QueuedConnection);
        done.acquire();
    }

    QThread Thread;
    QObject* Holder = nullptr;
    SimSite* Site = nullptr;
};
