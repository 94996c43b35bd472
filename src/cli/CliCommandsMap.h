#pragma once

#include "cli/CliCommands.h"

// map MAC [--size WxH] [--nwk FILE] [--hide-end-devices] [--save FILE]: the radio map's layout of
// the unit's network, laid out exactly as the map window does for that drawing size.
bool PrepareMap(CliContext& context);
bool ExecuteMap(CliContext& context);
