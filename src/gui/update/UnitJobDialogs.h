#pragma once

#include "core/backup/RestorePreviewClass.h"
#include "gui/unit/UnitWindowDialogs.h"

#include <optional>

// The questions of firmware upload and restore that an ordinary box cannot ask: the firmware
// confirmation with its "Back up settings first" tick box, and the restore preview with a tick box
// per section. Tests answer them from a script.
class UnitJobDialogs : public UnitWindowDialogs {
public:
    // OK or Cancel; backupFirst comes in ticked and goes out as the user left it.
    virtual bool ConfirmFirmware(QWidget* parent, const QString& text, bool& backupFirst);
    // The sections to restore, or nothing when cancelled.
    virtual std::optional<int> PreviewRestore(QWidget* parent, const QList<RestoreChange>& changes,
                                              const QStringList& refused);
};
