#include "core/app/MainClass.h"

#include "core/app/AppVersion.h"
#include "core/app/DebugLog.h"
#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/cloud/core/CloudBrokerHosts.h"
#include "core/cloud/core/CloudMainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"

#include <QDir>
#include <QStandardPaths>

MainClass* MainClass::TheInstance = nullptr;

QString MainClass::DefaultApplicationFolder() {
    // The common data folder; when the system has none we fall back to the work folder so the
    // settings file and the log still have a home.
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (path.isEmpty())
        return DefaultWorkFolder() + QLatin1Char('/');
    path += QStringLiteral("/QUIB");
    QDir dir;
    if (dir.exists(path) || dir.mkpath(path)) {
        path += QStringLiteral("/Unitscope");
        dir.mkpath(path);
    }
    return path + QLatin1Char('/');
}

QString MainClass::DefaultWorkFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + QStringLiteral("/Unitscope");
}

MainClass::MainClass(const Options& options, QObject* parent) : QObject(parent), StartOptions(options) {
    TheInstance = this;
    AppFolder = DefaultApplicationFolder();
    DebugLog::instance().setFolder(AppFolder);

    // The program's own folder is not writable here, so files the technician works with go to
    // the work folder, which becomes the working directory.
    WorkDir = options.WorkDir.isEmpty() ? DefaultWorkFolder() : QDir(options.WorkDir).absolutePath();
    QDir().mkpath(WorkDir);
    if (!QDir::setCurrent(WorkDir))
        WriteLog(QStringLiteral("Unable to use work folder: ") + WorkDir);
}

MainClass::~MainClass() {
    // The transport goes first so nothing arrives for a handler that is being torn down.
    delete Communication;
    Communication = nullptr;
    delete Handler;
    Handler = nullptr;
    // The cloud core says goodbye to the broker before its interface goes.
    delete CloudCore;
    CloudCore = nullptr;
    delete CloudInterface;
    CloudInterface = nullptr;
    if (TheInstance == this)
        TheInstance = nullptr;
}

bool MainClass::LoadSettings() {
    SettingsValues values{ComPort, WindowSize, Language, RemoteHosts, AllAdapters};
    if (!SettingsFile::Load(SettingsPath(), values))
        return false;
    ComPort = values.ComPort;
    WindowSize = values.WindowSize;
    Language = values.Language;
    RemoteHosts = values.RemoteHosts;
    AllAdapters = values.AllAdapters;
    return true;
}

bool MainClass::SaveSettings(int windowSize) {
    return SettingsFile::Save(SettingsPath(),
                              SettingsValues{ComPort, windowSize, Language, RemoteHosts, AllAdapters});
}

void MainClass::WriteLog(const QString& message) const {
    ::WriteLog(message);
}

void MainClass::CreateTransport() {
    if (Communication != nullptr)
        return;
    Communication = new CommunicationClass(StartOptions.Udp);
    Handler = new UnitConfigHandlerClass;
    connect(Communication, &CommunicationClass::configPacketReceived, Handler,
            &UnitConfigHandlerClass::ParseConfig);
    connect(Handler, &UnitConfigHandlerClass::sendPacket, this, &MainClass::SendHandlerPacket);
    Handler->SetAdapterLookup(
        [transport = Communication](const QString& ip) { return transport->AdapterOf(ip); });
}

void MainClass::SendHandlerPacket(const QByteArray& packet, quint8 socketType, const QString& remoteIp) {
    // Every UDP request is a broadcast: units pick theirs by the MAC in the header. With all
    // adapters bound it leaves only by the adapter the unit answered on.
    Communication->SendConfigPacket(packet, socketType, remoteIp);
}

void MainClass::CreateCloud(const QStringList& brokerHosts) {
    if (CloudCore != nullptr)
        return;
    WriteLog(QStringLiteral("Loading Nebryn Client"));
    CloudInterface = new CloudInterfaceClass;
    CloudCore = new CloudMainClass(CloudInterface, PROGRAM_NAME + QLatin1Char(' ') + PROGRAM_VERSION,
                                   PROGRAM_VERSION);
    CloudInterface->SetCore(CloudCore);
    CloudInterface->SetWorkFolder(WorkDir);
    CloudInterface->SetUnitHandler(Handler);
    CloudCore->SetBrokerServerInfo(brokerHosts.isEmpty() ? CloudBrokerHosts::Defaults() : brokerHosts,
                                   QString(), QString());
}

bool MainClass::SendDiscovery(const QString& password, bool overTcp) {
    if (Handler == nullptr)
        return false;
    return Handler->SendDiscovery(password,
                                  overTcp ? CommunicationClass::SOCKET_TCP : CommunicationClass::SOCKET_UDP);
}
