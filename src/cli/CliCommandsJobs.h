#pragma once

// Firmware, backup and restore on the command line: the same core state machines the unit window
// drives, with progress on stderr and no questions on stdin.

#include "cli/CliCommands.h"

// CliCommandsFirmware.cpp
bool PrepareFirmwareInfo(CliContext& context);
bool ExecuteFirmwareInfo(CliContext& context);
bool PrepareFirmware(CliContext& context);
bool ExecuteFirmware(CliContext& context);

// CliCommandsBackup.cpp
bool PrepareBackup(CliContext& context);
bool ExecuteBackup(CliContext& context);
bool PrepareRestore(CliContext& context);
bool ExecuteRestore(CliContext& context);

// True for commands that need no carrier at all (they read a local file only).
bool CommandWorksOffline(const char* name);
