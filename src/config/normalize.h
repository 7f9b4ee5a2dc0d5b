#pragma once
// Start-up repair and upgrade of a loaded configuration, in memory only.

#include "config/app_config.h"

namespace tolvane {

// PID limits, channel names and station keys, the default guide source and legacy
// source-type names, routes from legacy sites, the local loop route, route links and
// their PSIP settings, the legacy automatic-start flag, and default PIDs by program
// number. Adds and renames; never removes a channel, guide source or route.
void normalize_config(AppConfig& config);

}  // namespace tolvane
