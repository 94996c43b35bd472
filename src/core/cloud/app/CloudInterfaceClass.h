#pragma once

#include "core/cloud/core/ClientFunctionClass.h"

#include <QList>
#include <QObject>
#include <QPointer>

class CloudMainClass;
class QTimer;
class UnitConfigHandlerClass;
class UnitInfoClass;

// One package an update service offers.
struct CloudPackage {
    QString PackageID;
    QString Product;
    QString Package; // "Software" or "Manual"
    QString Version;
    QString Size;
    QString FileName;
    QString ChangeLog;
    QString OfferedBy; // SourceID of the service that offered it
};

// The program's side of the cloud client: log lines and events go to the debug log, the cloud is
// asked for updates and manuals, their answers and the downloads' progress are turned into what
// the update window and the file list show (through signals), and finished downloads are handed
// on: the agent script and the agent for a program update, the firmware upload for a unit, the
// document viewer for a manual.
class CloudInterfaceClass : public QObject, public ClientFunctionClass {
    Q_OBJECT
public:
    static inline const QString AGENT_PRODUCT = QStringLiteral("Update Agent");
    static inline const QString SOFTWARE = QStringLiteral("Software");
    static inline const QString MANUAL = QStringLiteral("Manual");
    static constexpr int AGENT_START_DELAY_MS = 2000;
    static constexpr int UNIT_UPDATE_DELAY_MS = 2000;

    explicit CloudInterfaceClass(QObject* parent = nullptr);
    ~CloudInterfaceClass() override;

    void SetCore(CloudMainClass* core) { Core = core; }
    // The config handler whose open unit gets a downloaded firmware.
    void SetUnitHandler(UnitConfigHandlerClass* handler);
    // Downloads go to "Download" in this folder, the agent script into it; default: the working
    // directory.
    void SetWorkFolder(const QString& folder) { WorkFolder = folder; }
    QString DownloadFolder() const;

    // --- application interface ---
    CloudJson::Ptr IncomingData(const QString& command, const cJSON* params) override;
    void CloudSmsNotification(const QString&, const QString&, const QString&, const QString&) override {}
    void Log(const QString& text) override;
    void Event(int code, const QString& objectText, const QString& freeText) override;
    void SetBrokerServerInfo(const QStringList& hosts, const QString& servicePath,
                             const QString& description) override;
    void SetBrokerAccountInfo(const QString& user, const QString& password) override;
    // No local file is ever offered to another client.
    QString IncomingFilePath(const QString&) override { return {}; }
    void TransferProgress(const QString& resourceId, int percent) override;
    void TransferFinished(const QString& resourceId, const QString& status, const QString& text) override;

    // --- requests ---
    void RequestOwnUpdates();
    void RequestSelectedUpdates(const QString& product, const QString& package, const QString& version);
    // "Check for updates": the program's own update and the agent.
    void CheckForUpdates();
    // A unit was opened (or "Update Firmware" pressed): its software is asked for.
    void UnitOpened(const UnitInfoClass& unit);
    // "Download Manuals" for a unit with this product text.
    void RequestManuals(const QString& productText);
    // Splits a unit's product text at " v": name and version (empty when there is no " v").
    static QPair<QString, QString> SplitProductText(const QString& productText);

    // --- downloads ---
    bool RequestUpdateFile(const QString& resourceId, const QString& destination, const QString& offeredBy);
    // "Update" in the update window.
    bool StartUpdateDownload();
    // "Download File" in the file list, for the row's id and file name.
    bool DownloadListedFile(const QString& packageId, const QString& fileName);
    // The main window's 1-second tick: counts down to the unit firmware hand-over.
    void TimerTick();
    // Writes the agent script into the work folder; false when it could not be written.
    bool WriteAgentScript();
    // Starts the downloaded agent, never through a shell.
    bool StartAgent();

    QString RequestedResource;
    QString UpdateProduct;
    int UnitUpdateCountdown = 0;
    bool FirstPingSeen = false;
    // What the update window shows and downloads.
    QString UpdatePackageID;
    QString UpdateFileName;
    QString UpdateChangeLog;
    QString UpdateOfferedBy;
    QString AgentPackageID;
    QString AgentOfferedBy;
    QString UpdateStatusText;
    // The unit whose product UpdateProduct is; its firmware goes only to it.
    QString UpdateUnitMac;
    // The file list's download.
    QString DownloadID;
    QString DownloadName;
    // Every package heard of, newest answer last.
    QList<CloudPackage> Offered;
    const CloudPackage* FindOffered(const QString& packageId) const;

Q_SIGNALS:
    // The cloud answered its first ping: the main window shows its cloud indicator.
    void cloudAnswered();
    // Shows or hides the update window's status text and progress bar.
    void updateStatusVisible(bool visible);
    void updateOffered(const QString& versionText, const QString& sizeText, const QString& changeLog);
    void updateStatusChanged(const QString& text);
    void updateProgressChanged(int percent);
    void fileListCleared();
    void manualOffered(const CloudPackage& package);
    void fileListStatusChanged(const QString& text);
    void fileListProgressChanged(int percent);
    // Every "Response.UpdateInfo", with its packages.
    void packagesReceived(const QList<CloudPackage>& packages);
    // A downloaded document is ready to be opened.
    void openFileRequested(const QString& path);
    // A file name from the cloud was refused; the windows say so.
    void fileNameRefused(const QString& message);
    // The downloaded firmware went to the unit's upload (or why not).
    void unitFirmwareHandedOver(bool started, const QString& text);

private:
    void HandleUpdateInfo(const cJSON* params);
    void SendUpdateQuery(const QString& product, const QString& package, const QString& version);
    void AutoUpdateUnit();
    QString CheckedName(const QString& name);
    void SetUpdateStatus(const QString& text);

    CloudMainClass* Core = nullptr;
    QPointer<UnitConfigHandlerClass> Handler;
    QString WorkFolder;
    QTimer* AgentTimer = nullptr;
};
