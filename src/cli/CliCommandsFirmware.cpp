// firmware-info and firmware: what a firmware file says, and uploading it to a unit.
#include "cli/CliCommandsBulk.h"
#include "cli/CliCommandsJobs.h"
#include "cli/CliJobWaits.h"
#include "cli/CliSession.h"
#include "core/app/MainClass.h"
#include "core/jobs/BulkJobRunner.h"
#include "core/protocol/FirmwareFileClass.h"
#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/FirmwareVerifyClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {

// "0x" followed by four upper-case hex digits, zero-padded: 0x1a becomes "0x001A". Only the digits
// are upper-cased.
QString ChecksumText(quint16 checksum) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(checksum, 4, 16, QLatin1Char('0')).toUpper();
}

// Takes "--name" out of the arguments; true when it was there.
bool TakeFlag(QStringList& args, const char* name) {
    // Removes every copy of the flag wherever it stands, so a flag given twice counts as given
    // once.
    return args.removeAll(QLatin1String(name)) > 0;
}

QString ProductInfoOf(const UnitInfoClass& unit) {
    // Empty when the unit has no product info key.
    const KeyObjectClass* key = unit.FindKey(KeyIds::KEY_PRODUCT_INFO);
    return key != nullptr ? key->DataText() : QString();
}

bool Verify(CliSession& session, const QString& mac, const QString& fileVersion, QString& result) {
    // The verifier calls this to send discovery again, over TCP or not as the session does, with
    // the session's password.
    FirmwareVerifyClass verify(session.Handler(), [&session] {
        session.Main().SendDiscovery(session.Options().Password, session.OverTcp());
    });
    bool ended = false;
    bool applied = false;
    // Fills in the caller's result text. Returning early, when interrupted, leaves that text as
    // the caller set it.
    QObject::connect(&verify, &FirmwareVerifyClass::finished, [&](bool ok, const QString& text) {
        ended = true;
        applied = ok;
        result = text;
    });
    // The unit restarting drops the connection (the session allows that since the update): it is
    // opened again to ask.
    if (session.OverTcp())
        verify.ReconnectOverTcp(&session.Main().Transport(), session.Options().TcpHost,
                                session.Options().TcpPort);
    CliJobWaits::Progress(QStringLiteral("Waiting for the unit to answer again (up to 3 minutes)..."));
    verify.Start(mac, fileVersion);
    // Returns false when the wait was interrupted; otherwise the result is whatever the verifier
    // reported.
    if (!CliJobWaits::RunUntil(session, [&ended] { return ended; }))
        return false;
    return applied;
}

} // namespace

bool CommandWorksOffline(const char* name) {
    // Only firmware-info runs without a unit.
    return QLatin1String(name) == QLatin1String("firmware-info");
}

// ---- firmware-info -------------------------------------------------------------------------------

bool PrepareFirmwareInfo(CliContext& context) {
    // Exactly one argument, and it must not look like an option.
    if (context.Args.size() != 1 || context.Args.first().startsWith(QLatin1String("--"))) {
        context.UsageError = QStringLiteral("firmware-info needs the firmware file, and nothing else");
        return false;
    }
    // The path reaches ExecuteFirmwareInfo through Value.
    context.Value = context.Args.first();
    return true;
}

bool ExecuteFirmwareInfo(CliContext& context) {
    CliSession& session = *context.Session;
    QByteArray bytes;
    QString reason;
    // A file that can't be read or isn't accepted is a usage error, not a unit failure.
    if (!FirmwareFileClass::ReadFile(context.Value, bytes, reason)) {
        session.Fail(CLI_EXIT_USAGE, reason);
        return false;
    }
    const FirmwareFileInfo info = FirmwareFileClass::Inspect(bytes);
    if (!info.Accepted) {
        session.Fail(CLI_EXIT_USAGE, info.Reason);
        return false;
    }
    // What an upload would make of it: a radio file must pass the radio rules.
    QString problem;
    // Problem stays empty when an upload would take the file.
    if (info.Product.isEmpty())
        problem = QStringLiteral("no product: no unit takes this file");
    else if (info.Kind == FirmwareFileInfo::RADIO_FIRMWARE) {
        const FirmwareFileInfo radio = FirmwareFileClass::CheckRadioFile(bytes);
        if (!radio.Accepted)
            problem = radio.Reason;
    }
    CliOutput output({QStringLiteral("File"), QStringLiteral("Product"), QStringLiteral("Version"),
                      QStringLiteral("Size"), QStringLiteral("Checksum"), QStringLiteral("Packets"),
                      QStringLiteral("Firmware"), QStringLiteral("Problem")});
    output.addRow({context.Value, info.Product, info.Version, QString::number(info.Size),
                   ChecksumText(info.Checksum), QString::number(info.PacketCount()), info.KindText(),
                   problem});
    context.Output = output;
    return true;
}

// ---- firmware ------------------------------------------------------------------------------------

bool PrepareFirmware(CliContext& context) {
    // Works on a copy, so the flags can be taken out from any position before the file argument is
    // checked.
    QStringList args = context.Args;
    const bool radio = TakeFlag(args, "--radio");
    const bool noBackup = TakeFlag(args, "--no-backup");
    const bool verify = TakeFlag(args, "--verify");
    // Exactly one argument must be left once the flags are out.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        context.UsageError =
            QStringLiteral("firmware needs the firmware file (options: --radio, --no-backup, --verify)");
        return false;
    }
    if (verify && context.ManyUnits()) {
        context.UsageError = QStringLiteral("--verify works on one unit at a time");
        return false;
    }
    // The session makes the work folder the working directory; the path means the one now.
    context.Value = QFileInfo(args.first()).absoluteFilePath();
    // The flags reach ExecuteFirmware as text, which it checks with contains. For example,
    // --no-backup --verify gives "no-backup verify".
    context.Action = radio ? QStringLiteral("radio") : QStringLiteral("unit");
    context.InputAddress = (noBackup ? QStringLiteral("no-backup ") : QString()) +
                           (verify ? QStringLiteral("verify") : QString());
    // The file is read and its size checked before anything goes on the wire.
    QByteArray bytes;
    QString reason;
    if (!FirmwareFileClass::ReadFile(context.Value, bytes, reason)) {
        context.UsageError = reason;
        return false;
    }
    // A radio file must pass the radio rules here. A unit file is only inspected now; its product
    // is checked against the unit in ExecuteFirmware.
    if (radio) {
        const FirmwareFileInfo info = FirmwareFileClass::CheckRadioFile(bytes);
        if (!info.Accepted) {
            context.UsageError = info.Reason;
            return false;
        }
    } else if (const FirmwareFileInfo info = FirmwareFileClass::Inspect(bytes); !info.Accepted) {
        context.UsageError = info.Reason;
        return false;
    }
    return true;
}

bool ExecuteFirmware(CliContext& context) {
    CliSession& session = *context.Session;
    const bool radio = context.Action == QLatin1String("radio");
    const bool backupFirst = !context.InputAddress.contains(QLatin1String("no-backup"));
    const bool verify = context.InputAddress.contains(QLatin1String("verify"));

    // Read again, since the prepare step kept only the path.
    QByteArray bytes;
    QString reason;
    if (!FirmwareFileClass::ReadFile(context.Value, bytes, reason)) {
        session.Fail(CLI_EXIT_USAGE, reason);
        return false;
    }
    // Several units go to the bulk runner. --verify never gets here, because the prepare step
    // refused it with several units.
    if (context.ManyUnits()) {
        BulkJob job;
        job.Action = BulkJob::Kind::Firmware;
        job.FirmwareBytes = bytes;
        job.RadioFirmware = radio;
        job.BackupFirst = backupFirst;
        return RunOnManyUnits(context, job);
    }
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    const QString mac = unit->Mac;
    // Empty when the unit lacks the key. CheckUnitFile then decides whether the file fits.
    const QString productInfo = ProductInfoOf(*unit);
    // The command line never skips the product check: only the windows' debug mode may.
    const FirmwareFileInfo file = radio ? FirmwareFileClass::CheckRadioFile(bytes)
                                        : FirmwareFileClass::CheckUnitFile(bytes, productInfo, false);
    if (!file.Accepted) {
        session.Fail(CLI_EXIT_USAGE, file.Reason + QStringLiteral(" Nothing was sent."));
        return false;
    }
    const QString unitVersion = FirmwareFileClass::UnitVersionOf(productInfo);
    // An older file is only a warning and the upload still goes ahead. No version check is made
    // for radio files.
    if (!radio && FirmwareFileClass::IsOlderVersion(file.Version, unitVersion))
        CliJobWaits::Progress(QStringLiteral("Warning: the file's version %1 is older than the unit's v%2.")
                                  .arg(file.Version, unitVersion));

    QString backupPath;
    if (backupFirst) {
        // The backup runs before anything is uploaded. A failed session keeps its own reason;
        // otherwise the backup's message is used.
        const CliJobWaits::BackupOutcome backup = CliJobWaits::RunBackup(session, true, QString());
        if (!backup.Complete) {
            if (!session.Failed())
                session.Fail(CLI_EXIT_NO_ANSWER,
                             backup.Message + QStringLiteral(". The firmware upload was not started ") +
                                 QStringLiteral("(--no-backup uploads without a backup)."));
            return false;
        }
        backupPath = backup.Path;
        CliJobWaits::Progress(QStringLiteral("Settings saved in ") + backupPath);
    }

    // The uploader belongs to the handler's jobs and outlives this call. Watcher is the context of
    // every connection, so they are all removed when watcher goes out of scope, before the
    // captured locals do.
    FirmwareUploadClass& upload = UnitJobsClass::Of(session.Handler()).Firmware();
    bool ended = false;
    FirmwareUploadClass::State result = FirmwareUploadClass::State::Idle;
    QString text;
    QObject watcher;
    // Progress is printed only when the percentage changes.
    int lastPercent = -1;
    QObject::connect(&upload, &FirmwareUploadClass::statusChanged, &watcher,
                     [](const QString& status) { CliJobWaits::Progress(status); });
    QObject::connect(&upload, &FirmwareUploadClass::progress, &watcher,
                     [&lastPercent](int, qint64 sent, qint64 size, int percent) {
                         if (percent == lastPercent)
                             return;
                         lastPercent = percent;
                         CliJobWaits::Progress(
                             QStringLiteral("%1 bytes / %2 bytes  %3%").arg(sent).arg(size).arg(percent));
                     });
    QObject::connect(&upload, &FirmwareUploadClass::finished, &watcher,
                     [&](FirmwareUploadClass::State state, const QString& status) {
                         ended = true;
                         result = state;
                         text = status;
                         // The unit now restarts with the new firmware and closes the connection:
                         // that is part of a good update, not a failure.
                         if (state == FirmwareUploadClass::State::Updated)
                             session.AllowTcpDrops(true);
                     });
    // Starts the upload; on failure, reason says why.
    if (!upload.InitFlashHandler(file, &reason)) {
        session.Fail(CLI_EXIT_NO_ANSWER, reason);
        return false;
    }
    // Only a wait that ended without the finished signal aborts the upload. If finished arrived
    // anyway, its state is handled below.
    if (!CliJobWaits::RunUntil(session, [&ended] { return ended; }) && !ended) {
        upload.Abort(); // Ctrl+C: not one packet more
        return false;
    }
    // Only Updated goes on; every other state fails the command with its own message.
    switch (result) {
    case FirmwareUploadClass::State::Updated:
        break;
    case FirmwareUploadClass::State::ChecksumError:
        session.Fail(CLI_EXIT_NO_ANSWER,
                     QStringLiteral("Firmware update ERROR: the unit reported a checksum error "
                                    "(FIRMWARE_UPDATE_CHKERROR); the firmware was not stored."));
        return false;
    case FirmwareUploadClass::State::TimedOut:
        session.Fail(CLI_EXIT_NO_ANSWER,
                     QStringLiteral(
                         "Firmware update timeout: the unit did not answer within 20 seconds (%1 of %2 bytes "
                         "acknowledged).")
                         .arg(upload.BytesAcknowledged())
                         .arg(file.Size));
        return false;
    default:
        session.Fail(CLI_EXIT_NO_ANSWER, text);
        return false;
    }

    // Starts as the uploader's status text and is replaced by the verifier's text when --verify is
    // given.
    QString verified = text;
    // Radio firmware is never verified.
    if (verify && !radio) {
        if (!Verify(session, mac, file.Version, verified)) {
            session.Fail(CLI_EXIT_NO_ANSWER, verified);
            return false;
        }
    }
    CliOutput output({QStringLiteral("Mac"), QStringLiteral("File"), QStringLiteral("Product"),
                      QStringLiteral("Version"), QStringLiteral("Backup"), QStringLiteral("Result")});
    // Backup is empty with --no-backup.
    output.addRow({mac, context.Value, file.Product, file.Version, backupPath, verified});
    context.Output = output;
    return true;
}
