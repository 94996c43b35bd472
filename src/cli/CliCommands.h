#pragma once

#include "cli/CliKeyChanges.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "core/unit/KeyDefinitionTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class CliSession;

// What one command works with. Prepare checks the arguments before anything goes on the wire, so
// a mistyped command never reaches a unit; Execute then runs it against the session and leaves
// its rows in Output. A failed Execute has recorded its exit status and message in the session.
struct CliContext {
    const CliOptions* Options = nullptr;
    CliSession* Session = nullptr;
    QString Mac; // normalised; empty when left out with --tcp
    // Commands that work on several units: every MAC given (Mac is the first), or --all for
    // every unit a scan finds.
    QStringList Macs;
    bool AllUnits = false;
    bool ManyUnits() const { return AllUnits || Macs.size() > 1; }
    QStringList Args;   // the arguments after the MAC
    QString UsageError; // set by Prepare
    // Cleared by commands that never talk to units (no UDP endpoint or TCP connection is opened).
    bool OpensSession = true;

    // Filled by Prepare.
    KeyMenu Menu = MENU_NONE;
    QString InputAddress;
    QList<CliKeyArgument> Keys;
    QString Action; // command action, socket kind or radio node
    QString Value;  // the action's argument

    std::optional<CliOutput> Output;
};

struct CliCommand {
    const char* Name;
    bool TakesMac;
    bool (*Prepare)(CliContext& context);
    bool (*Execute)(CliContext& context);
};

// CliCommandsBulk.cpp
// True for the commands that take several MACs or --all.
bool CommandTakesManyUnits(const char* name);

// Every command, in the order --help lists them.
const QList<CliCommand>& CliCommandTable();

// CliCommandsUnit.cpp
bool PrepareScan(CliContext& context);
bool ExecuteScan(CliContext& context);
bool PrepareCommand(CliContext& context);
bool ExecuteCommand(CliContext& context);

// CliCommandsSettings.cpp
bool PrepareRead(CliContext& context);
bool ExecuteRead(CliContext& context);
bool PrepareSet(CliContext& context);
bool ExecuteSet(CliContext& context);

// CliCommandsLists.cpp
bool PrepareNoArguments(CliContext& context);
bool ExecuteEventLog(CliContext& context);
bool ExecuteDebugLog(CliContext& context);
bool PrepareSockets(CliContext& context);
bool ExecuteSockets(CliContext& context);
bool ExecuteArp(CliContext& context);
bool ExecuteDevices(CliContext& context);
bool ExecuteZones(CliContext& context);
bool PrepareRadioNode(CliContext& context);
bool ExecuteNeighbors(CliContext& context);
bool ExecuteRoutes(CliContext& context);

// CliCommandsRadio.cpp
bool PrepareDevice(CliContext& context);
bool ExecuteDevice(CliContext& context);
bool PrepareZone(CliContext& context);
bool ExecuteZone(CliContext& context);
bool PrepareExport(CliContext& context);
bool ExecuteExport(CliContext& context);
bool ExecuteTree(CliContext& context);

// CliCommandsSerial.cpp: the commands that take the place of read, set and command with
// --serial-port, and the serial-only debugtext and live.
const QList<CliCommand>& CliSerialCommandTable();

// CliCommandsCloud.cpp
bool PrepareCloud(CliContext& context);
bool ExecuteCloud(CliContext& context);
