#pragma once
// The folder "Automatic Backups": one backup per settings save, the newest 20 kept.
// Only files named Tolvane-Auto-*.json count as automatic backups; anything else the
// operator keeps in the folder is neither pruned nor restored as "the latest".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tolvane {

struct AppState;

inline constexpr std::size_t kAutomaticBackupsKept = 20;

// "Tolvane-Auto-YYYY-MM-DD_HH-MM-SS_mmm.json" from the current local time.
std::string automatic_backup_file_name();

// True for names of the form Tolvane-Auto-*.json (case-sensitive).
bool is_automatic_backup_name(std::string_view file_name);

// Writes a backup of the configuration and guide events into the folder and prunes
// it. The written file's path, or the first failure's text.
Result<std::filesystem::path> write_automatic_backup(const AppState& state);

// Deletes all but 20 automatic backups: the one just written (when named) and those
// with the greatest names among the others. The one just written is never deleted,
// even when its name sorts first (the clock was set back). Also removes temporary
// files that interrupted saves left behind. Fails only when the folder cannot be
// listed; a file that cannot be deleted stays.
Status prune_automatic_backups(const std::string& just_written = {});

// The automatic backup with the greatest name; nothing when the folder cannot be
// listed or holds none.
std::optional<std::filesystem::path> latest_automatic_backup();

}  // namespace tolvane
