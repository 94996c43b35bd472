// Downloads and what happens when they end: the update window's and the file list's progress, the
// agent hand-over, the unit firmware hand-over and opening a manual.
#include "core/app/AppVersion.h"
#include "core/app/DebugLog.h"
#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/cloud/app/DownloadFileName.h"
#include "core/cloud/app/UpdateAgentScript.h"
#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/transfer/FileReceiver.h"
#include "core/protocol/FirmwareFileClass.h"
#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyObjectClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

// Product text without " v" returns early and leaves UpdateProduct and UpdateUnitMac as they were.
// Otherwise the MAC binds the later firmware hand-over to this unit.
void CloudInterfaceClass::UnitOpened(const UnitInfoClass& unit) {
    const KeyObjectClass* key = unit.FindKey(KeyIds::KEY_PRODUCT_INFO);
    const QString productText = key != nullptr ? key->DataText() : QString();
    if (!productText.contains(QStringLiteral(" v")))
        return; // nothing to compare a version with
    const auto [name, version] = SplitProductText(productText);
    UpdateProduct = name;
    UpdateUnitMac = unit.Mac;
    RequestSelectedUpdates(name, SOFTWARE, version);
}

// Returns the name Safe allows, or an empty text. On refusal, the raw name, cut to 200 characters,
// is logged and signalled.
QString CloudInterfaceClass::CheckedName(const QString& name) {
    const QString safe = DownloadFileName::Safe(name);
    if (safe.isEmpty()) {
        const QString line = QStringLiteral("Refused file name from the cloud: ") + name.left(200);
        WriteLog(line);
        Q_EMIT fileNameRefused(line);
    }
    return safe;
}

void CloudInterfaceClass::SetUpdateStatus(const QString& text) {
    UpdateStatusText = text;
    Q_EMIT updateStatusChanged(text);
}

// Returns true only when the core gives back a transfer. RequestedResource is set even when it
// does not.
bool CloudInterfaceClass::RequestUpdateFile(const QString& resourceId, const QString& destination,
                                            const QString& offeredBy) {
    if (Core == nullptr)
        return false;
    Core->CloudLog(QStringLiteral("RequestUpdateFile. resid: ") + resourceId + QStringLiteral(". dstFile: ") +
                   destination);
    RequestedResource = resourceId;
    return Core->RequestUpdateFile(resourceId, destination, offeredBy) != nullptr;
}

bool CloudInterfaceClass::StartUpdateDownload() {
    WriteLog(QStringLiteral("Request Update File. ID: ") + UpdatePackageID);
    Q_EMIT updateStatusVisible(true);
    // The refused name is checked before anything is created or requested, so a refusal leaves no
    // folder or transfer behind.
    const QString name = CheckedName(UpdateFileName);
    if (name.isEmpty()) {
        SetUpdateStatus(QStringLiteral("Refused file name: ") + UpdateFileName.left(200));
        return false;
    }
    SetUpdateStatus(QStringLiteral("Waiting..."));
    QDir().mkpath(DownloadFolder());
    // Everything downloaded lands in the Download folder: the program's own folder is not ours
    // to write, and nothing from the cloud may replace a file elsewhere.
    return RequestUpdateFile(UpdatePackageID, QDir(DownloadFolder()).filePath(name), UpdateOfferedBy);
}

bool CloudInterfaceClass::DownloadListedFile(const QString& packageId, const QString& fileName) {
    const QString name = CheckedName(fileName);
    if (name.isEmpty()) {
        Q_EMIT fileListStatusChanged(QStringLiteral("Refused file name: ") + fileName.left(200));
        return false;
    }
    Q_EMIT fileListStatusChanged(QStringLiteral("Downloading..."));
    Q_EMIT fileListProgressChanged(0);
    QDir().mkpath(DownloadFolder());
    // Both fields must be set before the request: the transfer callbacks match on DownloadID, and
    // TransferFinished rebuilds the path from DownloadName. Only one file-list download is
    // tracked, and a new one replaces it.
    DownloadID = packageId;
    DownloadName = name;
    WriteLog(QStringLiteral("Request Document File. ID: ") + packageId);
    // The request goes to the latest service that offered this id, or to an empty source when the
    // id was never offered.
    const CloudPackage* offered = FindOffered(packageId);
    return RequestUpdateFile(packageId, QDir(DownloadFolder()).filePath(name),
                             offered != nullptr ? offered->OfferedBy : QString());
}

void CloudInterfaceClass::TransferProgress(const QString& resourceId, int percent) {
    // Values are clamped to the bar's range: 130 becomes 100 and -5 becomes 0.
    percent = std::clamp(percent, 0, 100);
    // The order decides ties: an id equal to both the update and a listed file is shown as the
    // update. The emptiness checks keep a cleared field from matching an empty id.
    if (!UpdatePackageID.isEmpty() && resourceId == UpdatePackageID) {
        Q_EMIT updateProgressChanged(percent);
        SetUpdateStatus(QStringLiteral("Downloading Update: ") + QString::number(percent) +
                        QStringLiteral(" %"));
    } else if (!AgentPackageID.isEmpty() && resourceId == AgentPackageID) {
        Q_EMIT updateProgressChanged(percent);
        SetUpdateStatus(QStringLiteral("Downloading Update Agent: ") + QString::number(percent) +
                        QStringLiteral(" %"));
    } else if (!DownloadID.isEmpty() && resourceId == DownloadID) {
        Q_EMIT fileListProgressChanged(percent);
        Q_EMIT fileListStatusChanged(QStringLiteral("Downloading file: ") + QString::number(percent) +
                                     QStringLiteral(" %"));
    }
}

void CloudInterfaceClass::TransferFinished(const QString& resourceId, const QString& status,
                                           const QString& text) {
    // Only this one status text counts as complete. Any other status shows its text and ends the
    // chain.
    const bool complete = status == QStringLiteral("4");
    // The text is appended to the current status, e.g. "Downloading Update: 100 % - <text>".
    if (!UpdatePackageID.isEmpty() && resourceId == UpdatePackageID) {
        SetUpdateStatus(UpdateStatusText + QStringLiteral(" - ") + text);
        if (!complete)
            return;
        // For the program's own update, the agent is fetched next into Download/UpdateAgent. If no
        // agent was offered, the chain stops with the update file on disk.
        if (UpdateProduct == PROGRAM_NAME) {
            if (!AgentPackageID.isEmpty())
                RequestUpdateFile(AgentPackageID,
                                  QDir(DownloadFolder()).filePath(DownloadFileName::AGENT_FILE),
                                  AgentOfferedBy);
        } else {
            // With the one-second tick, 2 reaches 0 on the second tick. AutoUpdateUnit then runs
            // UNIT_UPDATE_DELAY_MS later, about 3 to 4 seconds after completion.
            UnitUpdateCountdown = 2;
        }
    } else if (!AgentPackageID.isEmpty() && resourceId == AgentPackageID) {
        SetUpdateStatus(QStringLiteral("Agent download: ") + text);
        // Both ids are cleared whatever the outcome. Later progress for them is no longer shown,
        // and another update needs a fresh update-info reply.
        UpdatePackageID.clear();
        AgentPackageID.clear();
        if (!complete)
            return;
        // The agent is scheduled only when its script was written completely.
        if (!WriteAgentScript())
            return;
        WriteLog(QStringLiteral("Starting Update Agent"));
        AgentTimer->start();
    } else if (!DownloadID.isEmpty() && resourceId == DownloadID) {
        // Cleared first, so a second finish for the same id matches nothing.
        DownloadID.clear();
        const QString path = QDir(DownloadFolder()).filePath(DownloadName);
        if (!complete) {
            // An incomplete document is never opened: it is not even on disk.
            Q_EMIT fileListStatusChanged(QStringLiteral("Download failed: ") + text);
            return;
        }
        WriteLog(QStringLiteral("File Downloaded: ") + DownloadName + QStringLiteral(". Path: ") + path);
        Q_EMIT fileListStatusChanged(QStringLiteral("File downloaded: ") + DownloadName);
        Q_EMIT openFileRequested(path);
    }
}

bool CloudInterfaceClass::WriteAgentScript() {
    // The script goes into the work folder, not into Download. Its start file is the same Safe
    // name StartUpdateDownload saved under, and a short write counts as failure.
    const QString folder = WorkFolder.isEmpty() ? QDir::currentPath() : WorkFolder;
    QFile file(QDir(folder).filePath(DownloadFileName::AGENT_SCRIPT));
    const QByteArray bytes = UpdateAgentScript::Build(PROGRAM_NAME + QLatin1Char(' ') + PROGRAM_VERSION,
                                                      DownloadFileName::Safe(UpdateFileName), UpdateChangeLog,
                                                      DownloadFileName::ProgramFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        WriteLog(QStringLiteral("Unable to write ") + file.fileName() + QStringLiteral(": ") +
                 file.errorString());
        return false;
    }
    return true;
}

bool CloudInterfaceClass::StartAgent() {
    // Stopping the timer keeps a direct call from being followed by the timer's own call.
    AgentTimer->stop();
    const QString agent = QDir(DownloadFolder()).filePath(DownloadFileName::AGENT_FILE);
    // Execute rights for the owner and the user are added on top of the file's current
    // permissions.
    QFile::setPermissions(agent, QFile::permissions(agent) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    const QString folder = WorkFolder.isEmpty() ? QDir::currentPath() : WorkFolder;
    // Detached with no arguments, in the folder that holds the script, so the agent outlives this
    // process.
    if (!QProcess::startDetached(agent, {}, folder)) {
        WriteLog(QStringLiteral("StartFile Error: ") + agent);
        return false;
    }
    return true;
}

void CloudInterfaceClass::TimerTick() {
    // 0 means idle, and the countdown moves only while it is positive.
    if (UnitUpdateCountdown <= 0)
        return;
    if (--UnitUpdateCountdown == 0)
        QTimer::singleShot(UNIT_UPDATE_DELAY_MS, this, &CloudInterfaceClass::AutoUpdateUnit);
}

void CloudInterfaceClass::AutoUpdateUnit() {
    WriteLog(QStringLiteral("AutoUpdateUnit: ") + UpdateFileName);
    // Each refusal is logged and signalled with its reason, and it stops the hand-over.
    auto refuse = [this](const QString& why) {
        WriteLog(QStringLiteral("AutoUpdateUnit: ") + why);
        Q_EMIT unitFirmwareHandedOver(false, why);
    };
    UnitInfoClass* unit = Handler != nullptr ? Handler->CurrentUnit() : nullptr;
    // Refused when there is no handler or unit, when no MAC is bound (RequestOwnUpdates clears
    // it), or when another unit is open now.
    if (unit == nullptr || UpdateUnitMac.isEmpty() || unit->Mac != UpdateUnitMac) {
        refuse(QStringLiteral("the unit ") + UpdateUnitMac + QStringLiteral(" is no longer open"));
        return;
    }
    QByteArray bytes;
    QString reason;
    const QString path = QDir(DownloadFolder()).filePath(DownloadFileName::Safe(UpdateFileName));
    if (!FirmwareFileClass::ReadFile(path, bytes, reason)) {
        refuse(reason);
        return;
    }
    const KeyObjectClass* key = unit->FindKey(KeyIds::KEY_PRODUCT_INFO);
    // The file is checked against the open unit's product text, or against an empty text when the
    // key is missing.
    const FirmwareFileInfo file =
        FirmwareFileClass::CheckUnitFile(bytes, key != nullptr ? key->DataText() : QString());
    if (!file.Accepted) {
        refuse(file.Reason);
        return;
    }
    UnitJobsClass& jobs = UnitJobsClass::Of(*Handler);
    // One job at a time: the flash handler is set up only when no upload, backup or restore is
    // running.
    if (jobs.Busy()) {
        refuse(QStringLiteral("a firmware upload, backup or restore is still running"));
        return;
    }
    if (!jobs.Firmware().InitFlashHandler(file, &reason)) {
        refuse(reason);
        return;
    }
    // true only means the upload was set up, not that it finished.
    Q_EMIT unitFirmwareHandedOver(true, QStringLiteral("Uploading ") + file.Product + QStringLiteral(" ") +
                                            file.Version + QStringLiteral(" to ") + unit->Mac);
}
