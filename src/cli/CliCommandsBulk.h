#pragma once

#include "cli/CliCommands.h"

struct BulkJob;

// Runs the job on the units of the context (the MACs given, or every unit a scan finds with --all)
// and leaves one row per unit in its output. False (exit status 1, the rows still printed) when
// any unit failed; a unit skipped (another product) is not a failure.
bool RunOnManyUnits(CliContext& context, BulkJob job);
