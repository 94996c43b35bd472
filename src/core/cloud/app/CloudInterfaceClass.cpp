/*
 * Implements the application side of the cloud client's callbacks and its update queries. Replies
 * arrive through IncomingData. The first ping reply sends queries for the program's own software
 * and for the agent. Each update-info reply is parsed by HandleUpdateInfo into CloudPackage
 * records, which are appended to Offered and passed on as signals. The Update* and Agent* fields
 * it fills are what the download side later reads, so an update-info reply must arrive before a
 * download can start. Queries need Core set; without it nothing is sent.
 */
#include "core/cloud/app/CloudInterfaceClass.h"

#include "core/app/AppVersion.h"
#include "core/app/DebugLog.h"
#include "core/cloud/app/DownloadFileName.h"
#include "core/cloud/core/CloudMainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>
#include <QTimer>

// Single-shot, so each start gives exactly one StartAgent call, AGENT_START_DELAY_MS (2000 ms)
// later.
CloudInterfaceClass::CloudInterfaceClass(QObject* parent) : QObject(parent) {
    AgentTimer = new QTimer(this);
    AgentTimer->setSingleShot(true);
    AgentTimer->setInterval(AGENT_START_DELAY_MS);
    connect(AgentTimer, &QTimer::timeout, this, &CloudInterfaceClass::StartAgent);
}

CloudInterfaceClass::~CloudInterfaceClass() = default;

void CloudInterfaceClass::SetUnitHandler(UnitConfigHandlerClass* handler) {
    Handler = handler;
}

QString CloudInterfaceClass::DownloadFolder() const {
    // An empty WorkFolder falls back to the current directory, the same rule WriteAgentScript and
    // StartAgent use, so the paths built on the download side agree.
    const QString base = WorkFolder.isEmpty() ? QDir::currentPath() : WorkFolder;
    return QDir(base).filePath(QStringLiteral("Download"));
}

CloudJson::Ptr CloudInterfaceClass::IncomingData(const QString& command, const cJSON* params) {
    WriteLog(QStringLiteral("Incoming data from Nebryn: ") + command);
    // FirstPingSeen is never reset here, so only the first ping reply raises the indicator and
    // sends the queries; later pings are only logged.
    if (command == QStringLiteral("Response.Ping") && !FirstPingSeen) {
        FirstPingSeen = true;
        Q_EMIT cloudAnswered();
        Q_EMIT updateStatusVisible(false);
        RequestOwnUpdates();
        RequestSelectedUpdates(AGENT_PRODUCT, SOFTWARE, QStringLiteral("0.0.0"));
    } else if (command == QStringLiteral("Response.UpdateInfo")) {
        HandleUpdateInfo(params);
    }
    // No command yields reply parameters.
    return nullptr;
}

void CloudInterfaceClass::Log(const QString& text) {
    // The text is cut to CloudMainClass::LOG_LIMIT characters before it is logged.
    WriteLog(QStringLiteral("Nebryn: ") + text.left(CloudMainClass::LOG_LIMIT));
}

void CloudInterfaceClass::Event(int code, const QString& objectText, const QString& freeText) {
    WriteLog(QStringLiteral("Nebryn Log: ") + QString::number(code) + QStringLiteral(". Object: ") +
             objectText + QStringLiteral(". Free: ") + freeText);
}

void CloudInterfaceClass::SetBrokerServerInfo(const QStringList& hosts, const QString& servicePath,
                                              const QString& description) {
    if (Core != nullptr)
        Core->SetBrokerServerInfo(hosts, servicePath, description);
}

void CloudInterfaceClass::SetBrokerAccountInfo(const QString& user, const QString& password) {
    if (Core != nullptr)
        Core->SetBrokerAccountInfo(user, password);
}

// ---- requests ------------------------------------------------------------------------------------

void CloudInterfaceClass::RequestOwnUpdates() {
    // These are set before the Core check, even when nothing is sent. The next matching software
    // offer then counts as the program's own, and no unit is bound for a firmware hand-over.
    UpdateProduct = PROGRAM_NAME;
    UpdateUnitMac.clear();
    if (Core == nullptr)
        return;
    Core->CloudLog(QStringLiteral("Request Unitscope Updates"));
    // mid(1) drops the version text's first character before it is sent.
    SendUpdateQuery(PROGRAM_NAME, SOFTWARE, PROGRAM_VERSION.mid(1));
}

void CloudInterfaceClass::RequestSelectedUpdates(const QString& product, const QString& package,
                                                 const QString& version) {
    if (Core == nullptr)
        return;
    Core->CloudLog(QStringLiteral("Request Selected Updates"));
    SendUpdateQuery(product, package, version);
}

void CloudInterfaceClass::SendUpdateQuery(const QString& product, const QString& package,
                                          const QString& version) {
    CloudJson::Ptr params(cJSON_CreateObject());
    CloudJson::AddText(params.get(), "Type", QStringLiteral("Update"));
    CloudJson::AddText(params.get(), "Product", product);
    CloudJson::AddText(params.get(), "Package", package);
    CloudJson::AddText(params.get(), "Version", version);
    // Core is used without a check; both callers return early when it is null.
    Core->SendUpdateRequest(params.get());
}

void CloudInterfaceClass::CheckForUpdates() {
    Q_EMIT updateStatusVisible(false);
    RequestOwnUpdates();
    RequestSelectedUpdates(AGENT_PRODUCT, SOFTWARE, QStringLiteral("0.0.0"));
}

QPair<QString, QString> CloudInterfaceClass::SplitProductText(const QString& productText) {
    // Only the first " v" splits. For example, "Meter X v2.1" gives ("Meter X", "2.1"), and "Box
    // v1 v2" gives ("Box", "1 v2").
    const qsizetype at = productText.indexOf(QStringLiteral(" v"));
    if (at < 0)
        return {productText, QString()};
    return {productText.left(at), productText.mid(at + 2)};
}

void CloudInterfaceClass::RequestManuals(const QString& productText) {
    Q_EMIT fileListCleared();
    // Only the name half is used; manuals are asked for with the fixed version "0.0.0".
    RequestSelectedUpdates(SplitProductText(productText).first, MANUAL, QStringLiteral("0.0.0"));
}

const CloudPackage* CloudInterfaceClass::FindOffered(const QString& packageId) const {
    // Searched from the end, so when an id was offered more than once, the latest entry and its
    // OfferedBy win.
    for (auto it = Offered.crbegin(); it != Offered.crend(); ++it)
        if (it->PackageID == packageId)
            return &*it;
    return nullptr;
}

void CloudInterfaceClass::HandleUpdateInfo(const cJSON* params) {
    const cJSON* packages = CloudJson::Array(params, "Packages");
    // The count only feeds the log line; the loop below walks packages itself.
    const int count = cJSON_IsArray(packages) ? cJSON_GetArraySize(packages) : 0;
    WriteLog(QStringLiteral("Packages Count: ") + QString::number(count));
    // Packages from this reply record the source the core names while the reply is handled, so a
    // later download is asked of that same service.
    const QString offeredBy = Core != nullptr ? Core->DispatchSourceID : QString();
    QList<CloudPackage> received;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, packages) {
        if (!cJSON_IsObject(item))
            continue;
        CloudPackage package{CloudJson::Text(item, "PackageID"), CloudJson::Text(item, "Product"),
                             CloudJson::Text(item, "Package"),   CloudJson::Text(item, "Version"),
                             CloudJson::Text(item, "Size"),      CloudJson::Text(item, "FileName"),
                             CloudJson::Text(item, "ChangeLog"), offeredBy};
        // An entry without a Product is dropped entirely: it is not stored and not signalled.
        if (package.Product.isEmpty())
            continue;
        received.append(package);
        // Offered only grows; repeated replies append duplicates, which FindOffered resolves by
        // taking the last one.
        Offered.append(package);
        // UpdateProduct is either the program's name (RequestOwnUpdates) or a unit's product
        // (UnitOpened), so this one branch serves both a program update and unit firmware. If
        // several entries match in one reply, each signals, but the last one's fields remain.
        if (package.Product == UpdateProduct && package.Package == SOFTWARE) {
            UpdatePackageID = package.PackageID;
            UpdateFileName = package.FileName;
            UpdateChangeLog = package.ChangeLog;
            UpdateOfferedBy = offeredBy;
            Q_EMIT updateOffered(package.Product + QStringLiteral(" v") + package.Version, package.Size,
                                 package.ChangeLog);
            // The key is set on whichever unit is open at that moment.
            if (Handler != nullptr)
                if (UnitInfoClass* unit = Handler->CurrentUnit())
                    unit->SetKeyValue(KeyIds::KEY_NEBRYN_INFORMATION, 1);
        } else if (package.Product == AGENT_PRODUCT && package.Package == SOFTWARE) {
            AgentPackageID = package.PackageID;
            AgentOfferedBy = offeredBy;
        } else if (package.Package == MANUAL) {
            Q_EMIT manualOffered(package);
            Q_EMIT fileListProgressChanged(0);
            Q_EMIT fileListStatusChanged(QStringLiteral("Select file to download"));
        }
    }
    // Emitted even when nothing was usable, with an empty list.
    Q_EMIT packagesReceived(received);
}
