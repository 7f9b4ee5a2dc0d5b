#pragma once
// Temporary files of interrupted saves. Every stored file is replaced through a
// temporary file ".{name}.{pid}-{n}.tmp" beside it; a save cut short by a crash or a
// kill leaves that file behind. Those of our own stored files are removed once no
// running process can still be writing them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tolvane {

// The writer's process id when `file_name` is a temporary file of one of our stored
// files: settings.json or guide-data.json in the data folder, an automatic backup in
// "Automatic Backups". Nothing for any other name.
struct TemporaryFileName {
    std::string_view target;  // the stored file's name
    long pid = 0;
};
std::optional<TemporaryFileName> parse_temporary_file_name(std::string_view file_name);

enum class OwnTemporaryFiles {
    Remove,  // at start-up: nothing of this process is writing yet
    Keep,    // later: a save of this process may be under way
};

// Removes the stale temporary files of settings.json and guide-data.json in the data
// folder and of automatic backups in their folder: those whose writer is no longer
// running. Failures are ignored. Returns how many were removed.
std::size_t remove_stale_temporary_files(OwnTemporaryFiles own);

}  // namespace tolvane
