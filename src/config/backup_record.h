#pragma once
// Filling a backup record from the application state.

#include "config/backup.h"

namespace tolvane {

struct AppState;

// Format version 2, this program's version and build, exported_at the current local
// time with its offset, and copies of the configuration and the guide events.
TolvaneBackup build_backup_record(const AppState& state);

}  // namespace tolvane
