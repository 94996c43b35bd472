// Connection control: broker hosts, connecting and subscribing, the polls, the monitor service,
// login and logout, all driven by the countdowns of CountTimers.
#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/core/SearchText.h"
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "core/cloud/stomp/TCloudStompClient.h"

#include <QFile>
#include <QSysInfo>
#include <QTcpSocket>
#include <exception>

namespace {

// True when a countdown expires on this tick: it was 1 and is now 0.
bool Expires(int& countdown) {
    // A countdown at 0 or below is idle and is left as it is, so setting a timer to 0 switches it
    // off rather than firing it.
    if (countdown <= 0)
        return false;
    // Only the tick that moves it from 1 to 0 returns true. A timer set to 3 fires on the third
    // call and then stays at 0 until something sets it again.
    return --countdown == 0;
}

// The resident memory of this process in units of 1024 bytes.
quint32 ResidentKiB() {
    // The value comes from the Linux proc status file. Where that file cannot be opened, the
    // memory usage reported in polls is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmRSS:")) {
            // A line such as "VmRSS:    5120 kB" simplifies to "VmRSS: 5120 kB" and splits into
            // three parts, so parts.at(1) is "5120". A part that is not a number converts to 0.
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts.at(1).toUInt() : 0;
        }
    }
    // No VmRSS line was found, which is reported as 0 like any other failure.
    return 0;
}

} // namespace

// An index outside the list, such as a negative one, gives an empty text. Events and the SMS
// notification then carry no host.
QString CloudMainClass::BrokerHostText() const {
    if (HostIndex < 0 || HostIndex >= Database.BrokerHosts.size())
        return {};
    // Keeps the first two colon-separated fields, so "h:61613:x" becomes "h:61613" and an entry
    // without a colon comes back whole. SendCloudSmsEvent splits this result into host and port.
    return Database.BrokerHosts.at(HostIndex).section(QLatin1Char(':'), 0, 1);
}

void CloudMainClass::SetBrokerServerInfo(const QStringList& hosts, const QString& servicePath,
                                         const QString& description) {
    // An empty list keeps the hosts already known, so a call that only changes the service path or
    // description leaves the broker addresses in place.
    if (!hosts.isEmpty()) {
        CloudLog(QStringLiteral("Add ") + QString::number(hosts.size()) +
                 QStringLiteral(" hosts to BrokerHosts"));
        Database.BrokerHosts = hosts;
    } else {
        CloudLog(QStringLiteral("Set BrokerServerInfo"));
    }
    Database.ServicePath = servicePath;
    // The client path is derived only for paths longer than two characters, e.g. "/q/svc" gives
    // "/q/svcClient". A shorter path leaves the previous ServiceClientPath unchanged.
    if (servicePath.size() > 2)
        Database.ServiceClientPath = servicePath + QStringLiteral("Client");
    Database.Description = description;
    // These copy the members that MonitorPingReply fills from the monitor's reply, so they hold
    // whatever the last reply before this call carried.
    Database.Contact = Contact;
    Database.ContactNr = ContactNr;
    Database.ContactEmail = ContactEmail;
}

void CloudMainClass::SetBrokerAccountInfo(const QString& user, const QString& password) {
    CloudLog(QStringLiteral("Set BrokerAccountInfo. User: ") + user);
    // A logout is sent only while a session exists, and then only in two cases: the account is
    // cleared (a user was set and the new one has at most one character), or a different real user
    // or password is given. The same credentials keep the session. Clearing SessionID lets
    // ServiceAck log in again once LoginRetryTimer is 0.
    if (SessionID.size() > 1) {
        if (Username.size() > 1 && user.size() <= 1) {
            SendLogoutRequest();
            SessionID.clear();
        } else if (user.size() > 1 && (user != Username || password != Password)) {
            SendLogoutRequest();
            SessionID.clear();
        }
    }
    // The new credentials are stored only after the logout, because SendLogoutRequest reads
    // Username and SessionID.
    Username = user;
    Password = password;
}

void CloudMainClass::MainTimerEvent() {
    try {
        // Whatever escapes CountTimers, including a throw from its own catch block, is logged here
        // and does not leave the timer handler.
        CountTimers();
    } catch (...) {
        CloudLog(QStringLiteral("MainTimerEvent error"));
    }
}

// All durations below are counts of calls to this method. Each timer is decremented at most once
// per call, and the order matters: ConnectionCheck at the end may rearm PollTimer and
// BaseStompConnectionTimer for the next pass.
void CloudMainClass::CountTimers() {
    try {
        // Pending outgoing messages are handled before any timer moves.
        CheckOutMessages();

        for (const auto& service : Services) {
            // ParseData resets a service's Timeout to 120 on each message. Here it drops by one
            // per call, and only a monitor service raises EVENT_MONITOR_LOST, once, on the call
            // that reaches 0.
            if (service->Timeout > 0 && --service->Timeout == 0 && service->IsMonitor())
                CloudEvent(EVENT_MONITOR_LOST, MonitorName, BrokerHostText());
        }

        // This timer stops at 0, where ServiceAck may send a new login. The gap is 120 calls after
        // a request and 300 after a refusal.
        if (LoginRetryTimer > 0)
            --LoginRetryTimer;

        // The broadcast poll rearms itself at 60, so once started it runs every 60 calls.
        // ConnectionCheck sets it to 1 to make it run on the next call.
        if (PollTimer > 0 && --PollTimer == 0) {
            PollTimer = 60;
            SendCloudPoll(false);
        }

        // MonitorPingReply sets this to 240 while the monitor's start timestamp stays the same,
        // and to 2 when it changes. A silent or changed monitor therefore ends the session.
        // Without a session the timer still runs out, but nothing happens.
        if (Expires(AutoLogoutTimer) && !SessionID.isEmpty()) {
            SessionID.clear();
            CloudLog(QStringLiteral("Cloud AutoLogoutTimer Timeout. Clearing SessionID"));
            CloudEvent(EVENT_AUTO_LOGOUT, MonitorName, BrokerHostText());
        }

        // ParseData rearms this at 100 on each monitor message, and a connect attempt sets it to
        // 30. The first expiry forgets the monitor's address, polls by broadcast and waits 10 more
        // calls. If nothing comes back before it expires again, the path is empty: the monitor is
        // marked offline and a live connection is closed, with a reconnect check in 15 calls and
        // an auto logout in 2.
        if (Expires(MonitorTimer)) {
            CloudLog(QStringLiteral("Cloud Monitor Timeout"));
            if (!MonitorPath.isEmpty()) {
                MonitorPath.clear();
                MonitorDestination.clear();
                PollTimer = 60;
                MonitorTimer = 10;
                SendCloudPoll(false);
            } else {
                SetMonitorOnline(false);
                TCloudStompClient* client = StompClient();
                if (client != nullptr && client->Connected()) {
                    AutoLogoutTimer = 2;
                    BaseStompConnectionTimer = 15;
                    client->Close();
                }
            }
        }

        // This is set to 70 on connecting and to 190 by each BrokerEcho, so expiry means no echo
        // has been heard. The timeout event is raised once per outage, until BrokerEcho reports
        // the broker back.
        if (Expires(BrokerTimeoutTimer)) {
            CloudLog(QStringLiteral("Cloud BrokerSocket Timeout"));
            MonitorPath.clear();
            MonitorDestination.clear();
            if (!BrokerTimeoutReported) {
                BrokerTimeoutReported = true;
                CloudEvent(EVENT_BROKER_TIMEOUT, BrokerHostText(), QString());
            }
            TCloudStompClient* client = StompClient();
            if (client != nullptr && client->Connected()) {
                SetMonitorOnline(false);
                BaseStompConnectionTimer = 15;
                client->Close();
            }
        }

        if (Expires(BaseStompConnectionTimer)) {
            // The 60 is set before the check so that the values ConnectionCheck assigns itself (1
            // or 90) overwrite it.
            BaseStompConnectionTimer = 60;
            if (!Database.BrokerHosts.isEmpty())
                ConnectionCheck();
            else
                CloudLog(QStringLiteral("No broker address"));
        }
    } catch (...) {
        CloudLog(QStringLiteral("CountTimers Error"));
    }
}

void CloudMainClass::ConnectionCheck() {
    if (Database.BrokerHosts.isEmpty()) {
        CloudLog(QStringLiteral("No broker address"));
        return;
    }
    // The connection is created on first use. StompClient() is read again below because it is null
    // before this call.
    if (StompClient() == nullptr)
        Comm->CreateConnection();
    TCloudStompClient* client = StompClient();

    // The socket is still active but there is no STOMP session. It is aborted, and the next check
    // makes a clean attempt.
    if (Comm->SocketActive() && !client->Connected()) {
        CloudLog(QStringLiteral("CloudSocket CLEANUP"));
        Comm->CloudSocket()->abort();
        return;
    }
    // Each attempt moves to the next host and wraps past the end. With 3 hosts and HostIndex at 2,
    // the next try uses 0, then 1, and so on.
    if (!client->Connected()) {
        ++ConnectTries;
        CloudLog(QStringLiteral("Connecting to CloudServer. Try: ") + QString::number(ConnectTries));
        MonitorTimer = 30;
        // Tries 1 to 15 each try a host. On the 16th check the count resets and the connection is
        // destroyed, so the next check builds a new one through CreateConnection.
        if (ConnectTries < 16) {
            ++HostIndex;
            if (HostIndex >= Database.BrokerHosts.size() || HostIndex < 0)
                HostIndex = 0;
            CloudLog(QStringLiteral("Connecting to CloudHost: ") + QString::number(HostIndex) +
                     QStringLiteral(". NrOfHosts: ") + QString::number(Database.BrokerHosts.size()));
            try {
                client->SetServerAddr(Database.BrokerHosts.at(HostIndex).toLatin1());
                client->Open();
            } catch (const EStomp& error) {
                CloudLog(QStringLiteral("Cloud broker address error: ") +
                         QString::fromLatin1(error.Message()));
            }
        } else {
            ConnectTries = 0;
            const QString entry = HostIndex >= 0 && HostIndex < Database.BrokerHosts.size()
                                      ? Database.BrokerHosts.at(HostIndex)
                                      : QString();
            CloudLog(QStringLiteral("Cloud (") + entry + QStringLiteral(") kill socket"));
            Comm->DestroyConnection();
        }
        return;
    }

    const QString entry = HostIndex >= 0 && HostIndex < Database.BrokerHosts.size()
                              ? Database.BrokerHosts.at(HostIndex)
                              : QString();
    // The client is connected, but not to the current list entry, e.g. after SetBrokerServerInfo
    // replaced the hosts. Closing it makes a later check connect to the listed host.
    if (QString::fromLatin1(client->ServerAddr()) != entry) {
        CloudLog(QStringLiteral("Wrong cloudhost. CloudStompSocket->ServerAddr: ") +
                 QString::fromLatin1(client->ServerAddr()) + QStringLiteral(". Database->BrokerHosts: ") +
                 entry);
        client->Close();
    } else if (!Subscribed) {
        CloudLog(QStringLiteral("CloudBroker Stomp Subscribe: ") + Database.DefaultServicePath() +
                 QStringLiteral(" and: ") + ReturnPath);
        client->Subscribe(ReturnPath.toLatin1(), TAckMode::AUTO, "0");
        Subscribed = true;
        SendCloudPoll(false);
        BaseStompConnectionTimer = 1;
        PollTimer = 1;
    } else {
        // Once subscribed, the check sends a poll to our own SourceID over ReturnPath, and the
        // next check comes 90 calls later instead of 60.
        SendCloudPoll(true);
        BaseStompConnectionTimer = 90;
    }
}

void CloudMainClass::BrokerConnected() {
    // The check 5 calls later finds Subscribed set and sends the self-addressed poll. The 70 gives
    // the broker that long to echo before it counts as lost.
    BaseStompConnectionTimer = 5;
    BrokerTimeoutTimer = 70;
    // Resetting the try count gives the next outage a full 15 host attempts.
    ConnectTries = 0;
    Q_EMIT brokerConnectedChanged();
    CloudLog(QStringLiteral("CloudBroker Stomp Subscribe: ") + Database.DefaultServicePath() +
             QStringLiteral(" and: ") + ReturnPath);
    if (TCloudStompClient* client = StompClient())
        client->Subscribe(ReturnPath.toLatin1(), TAckMode::AUTO, "0");
    // Subscribed is set even when there is no client, which stops ConnectionCheck from subscribing
    // a second time.
    Subscribed = true;
    SendCloudPoll(false);
}

void CloudMainClass::SetNotSubscribed() {
    // With the flag cleared, the next ConnectionCheck on a live connection subscribes again. The
    // monitor stays offline until its next ping reply.
    Subscribed = false;
    SetMonitorOnline(false);
}

void CloudMainClass::BrokerEcho() {
    // EVENT_BROKER_BACK is raised only after a reported EVENT_BROKER_TIMEOUT, so each outage gives
    // one event of each.
    if (BrokerTimeoutReported) {
        BrokerTimeoutReported = false;
        CloudEvent(EVENT_BROKER_BACK, BrokerHostText(), QString());
    }
    // Each echo gives the broker 190 more calls before CountTimers treats the socket as timed out.
    BrokerTimeoutTimer = 190;
}

void CloudMainClass::RefreshPollValues() {
    ComputerName = QSysInfo::machineHostName();
    if (ComputerName.isEmpty())
        CloudLog(QStringLiteral("Error getting ComputerName"));
    MemoryUsage = ResidentKiB();
}

void CloudMainClass::SendCloudPoll(bool selfAddressed) {
    try {
        if (!selfAddressed)
            RefreshPollValues();
        const QString destination =
            selfAddressed ? SourceID
                          : (MonitorDestination.isEmpty() ? QStringLiteral("broadcast") : MonitorDestination);
        CloudJson::Ptr root(cJSON_CreateObject());
        cJSON* object =
            NewMessageObject(destination, QStringLiteral("Post"), QString::number(MessageCounter));
        CloudJson::AddText(object, "Command", QStringLiteral("Post.Ping"));
        cJSON* params = cJSON_CreateObject();
        CloudJson::AddText(params, "SessionID", SessionID);
        CloudJson::AddText(params, "ComputerName", ComputerName);
        CloudJson::AddText(params, "Description", Database.Description);
        CloudJson::AddText(params, "Contact", Database.Contact);
        CloudJson::AddText(params, "ContactNr", Database.ContactNr);
        CloudJson::AddText(params, "ContactEmail", Database.ContactEmail);
        CloudJson::AddText(params, "IPAddress", IPAddress);
        CloudJson::AddText(params, "MemoryUsage", QString::number(MemoryUsage));
        CloudJson::AddText(params, "StartTimestamp", StartTimestamp);
        CloudJson::AddText(params, "Win64System", QStringLiteral("0"));
        // params and then object become children of root and are freed with it.
        cJSON_AddItemToObject(object, "PARAMS", params);
        cJSON_AddItemToObject(root.get(), "MESSAGE", object);
        // ToString takes the tree, and an empty result means serialization failed, so nothing is
        // sent.
        const QByteArray text = CloudJson::ToString(std::move(root));
        if (text.isEmpty()) {
            CloudLog(QStringLiteral("cJSONToString() error"));
            return;
        }
        CloudLog(QStringLiteral("Send CloudPoll ") + QString::number(selfAddressed ? 1 : 0) +
                 QStringLiteral(". MonitorTimer: ") + QString::number(MonitorTimer) +
                 QStringLiteral(". BrokerTimeoutTimer: ") + QString::number(BrokerTimeoutTimer) +
                 QStringLiteral(". BaseStompConnectionTimer: ") + QString::number(BaseStompConnectionTimer) +
                 QStringLiteral(". Len: ") + QString::number(text.size()));
        const QString path = selfAddressed
                                 ? ReturnPath
                                 : (MonitorPath.isEmpty() ? Database.DefaultServicePath() : MonitorPath);
        SendCloudMessage(text, CODE_POLL, path, destination, 2);
    } catch (const std::exception&) {
        CloudLog(QStringLiteral("SendCloudPoll error"));
    }
}

void CloudMainClass::MonitorPingReply(CloudServiceClass& service, const cJSON* params) {
    // Only a monitor's reply touches the session. A reply carrying the same StartTimestamp as the
    // previous one keeps the session for 240 calls. A different one ends it 2 calls later.
    if (service.IsMonitor()) {
        const QString timestamp = CloudJson::Text(params, "StartTimestamp");
        if (!SessionID.isEmpty())
            AutoLogoutTimer = timestamp == MonitorStartTimestamp ? 240 : 2;
        MonitorStartTimestamp = timestamp;
        MonitorName = CloudJson::Text(params, "MonitorName");
        Contact = CloudJson::Text(params, "Contact");
        ContactNr = CloudJson::Text(params, "ContactNr");
        ContactEmail = CloudJson::Text(params, "ContactEmail");
        SetMonitorOnline(true);
    }
    // The reply lists other services. An unknown one is created with the replying service passed
    // to AddService, and every listed one has its fields overwritten, including Timeout.
    const cJSON* list = CloudJson::Array(params, "Services");
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, list) {
        if (!cJSON_IsObject(element))
            continue;
        const QString sid = CloudJson::Text(element, "SourceID");
        // A nameless entry could never be told apart from the next one.
        if (sid.isEmpty())
            continue;
        CloudServiceClass* entry = FindService(sid);
        if (entry == nullptr) {
            entry = AddService(sid, &service);
            CloudLog(QStringLiteral("New Service added: ") + sid);
        }
        entry->SourceID = sid;
        entry->ReturnPath = CloudJson::Text(element, "ReturnPath");
        entry->Status = CloudJson::Text(element, "Status");
        entry->Software = CloudJson::Text(element, "Software");
        entry->SoftwareVersion = CloudJson::Text(element, "SoftwareVersion");
        // The monitor's Timeout decides which services count as live for SendCommand and
        // FirstLiveService. A value that is not a number becomes 0, which means not live.
        entry->Timeout = CloudJson::Text(element, "Timeout").toInt();
        // For each live SMS service in the list, every ping reply sends the application an SMS
        // event with id "0" and status "0".
        if (SearchText(sid, QStringLiteral("SERVICE_SMS")) > 0 && entry->Timeout >= 1)
            SendCloudSmsEvent(service, QStringLiteral("0"), QStringLiteral("0"));
    }
}

void CloudMainClass::LoginReply(const cJSON* params) {
    const QString sid = CloudJson::Text(params, "SessionID");
    const QString sub = CloudJson::Text(params, "SubClient");
    CloudLog(QStringLiteral("RESPONSE LOGIN: ") + sid + QStringLiteral(". SubClient: ") + sub);
    // A reply naming a sub-client longer than one character is ignored, and SessionID is left
    // untouched.
    if (sub.size() > 1)
        return;
    // A session id of at most one character is a refusal. The next login is held off for 300
    // calls, and only the first refusal of a run raises an event. An acceptance resets the flag,
    // so a later refusal is reported again.
    if (sid.size() <= 1) {
        LoginRetryTimer = 300;
        if (!LoginFailReported)
            CloudEvent(EVENT_LOGIN_REFUSED, MonitorName, BrokerHostText());
        LoginFailReported = true;
    } else {
        LoginFailReported = false;
        CloudEvent(EVENT_LOGIN_ACCEPTED, MonitorName,
                   BrokerHostText() + QStringLiteral(". SessionID: ") + sid);
    }
    // The id is stored as received, refused or not, and the following poll carries it to the
    // monitor.
    SessionID = sid;
    SendCloudPoll(false);
}

void CloudMainClass::ServiceAck(CloudServiceClass& service) {
    // A monitor's ack starts a login only when there is no session and the retry timer has run
    // out. The 120 blocks repeated requests while the reply is pending.
    if (SessionID.isEmpty() && LoginRetryTimer == 0 && service.IsMonitor()) {
        LoginRetryTimer = 120;
        SendLoginRequest(Username, Password, QStringLiteral("0"));
    }
}

void CloudMainClass::SendLoginRequest(const QString& user, const QString& password,
                                      const QString& subClient) {
    // A user of at most one character is never sent, the same limit SetBrokerAccountInfo uses.
    if (user.size() <= 1)
        return;
    CloudLog(QStringLiteral("Request Login"));
    CloudJson::Ptr params(cJSON_CreateObject());
    CloudJson::AddText(params.get(), "Username", user);
    CloudJson::AddText(params.get(), "Password", password);
    // ServiceAck passes "0", so SubClient is present. LoginReply handles that reply because "0"
    // has only one character.
    if (!subClient.isEmpty())
        CloudJson::AddText(params.get(), "SubClient", subClient);
    // With broadcast not allowed, SendCommand drops the request when no live service's id contains
    // "MONITOR".
    SendCommand(QStringLiteral("MONITOR"), CODE_LOGIN, std::move(params), false, QString());
}

void CloudMainClass::SendLogoutRequest() {
    CloudLog(QStringLiteral("Request Logout"));
    CloudJson::Ptr params(cJSON_CreateObject());
    CloudJson::AddText(params.get(), "Username", Username);
    CloudJson::AddText(params.get(), "SessionID", SessionID);
    // The logout carries the current Username and SessionID, so it must be sent before they are
    // replaced or cleared.
    SendCommand(QStringLiteral("MONITOR"), CODE_LOGOUT, std::move(params), false, QString());
}
