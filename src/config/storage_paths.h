#pragma once
// Where Tolvane keeps its state: the data folder "Tolvane" inside the folder named by
// APPDATA (the current folder when APPDATA is not set). APPDATA is read afresh each
// time a path is built. The path operations touch no file.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tolvane {

std::filesystem::path app_data_dir();           // APPDATA/Tolvane
std::filesystem::path settings_path();          // settings.json
std::filesystem::path guide_data_path();        // guide-data.json
std::filesystem::path operations_log_path();    // operations.log
std::filesystem::path automatic_backups_dir();  // "Automatic Backups"
// The data folder of older installations, beside the data folder.
std::filesystem::path legacy_data_dir();        // APPDATA/Corvath Media

// Moves the legacy data folder into place when there is no data folder yet; if it
// cannot be moved, copies its settings, guide data and log into a new data folder.
// Every failure is ignored.
void migrate_legacy_data_folder();

// Reads a stored file whole as UTF-8 text. Failure: the operating system's
// description, or "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Creates the folder with its parents, then replaces the file through a temporary
// file and a rename. Failure: the operating system's description.
Status write_stored_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvane
