/*
 * Derives each stored file's path from app_data_dir, and moves or copies an older installation's
 * data into that folder. It also reads stored files as UTF-8 text and writes them after creating
 * any missing folders.
 */
#include "config/storage_paths.h"

#include <system_error>

#include "config/text.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tolvane {
namespace fs = std::filesystem;

namespace {

// APPDATA, or the current folder when it is not set. An empty value gives a
// relative data folder as well.
fs::path data_parent() {
    const auto appdata = platform::environment_variable("APPDATA");
    if (!appdata) return fs::path(".");
    return platform::path_from_utf8(*appdata);
}

// symlink_status counts a dangling link as present, so such a link also stops the migration. An
// error while reading the entry counts as absent.
bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

fs::path app_data_dir() { return data_parent() / "Tolvane"; }
fs::path settings_path() { return app_data_dir() / "settings.json"; }
fs::path guide_data_path() { return app_data_dir() / "guide-data.json"; }
fs::path operations_log_path() { return app_data_dir() / "operations.log"; }
fs::path automatic_backups_dir() { return app_data_dir() / "Automatic Backups"; }
fs::path legacy_data_dir() { return data_parent() / "Corvath Media"; }

void migrate_legacy_data_folder() {
    const fs::path data = app_data_dir();
    const fs::path legacy = legacy_data_dir();
    // An existing data folder, even an empty one, wins, and nothing is moved over it.
    if (entry_exists(data)) return;
    if (!entry_exists(legacy)) return;

    std::error_code ec;
    fs::rename(legacy, data, ec);
    // A failed rename falls back to copying the three files one by one. A file already present in
    // the data folder is left alone. Each copy's error is ignored, so the remaining files are
    // still copied.
    if (!ec) return;

    ec.clear();
    fs::create_directories(data, ec);
    if (ec) return;
    for (const char* name : {"settings.json", "guide-data.json", "operations.log"}) {
        const fs::path from = legacy / name;
        const fs::path to = data / name;
        if (!entry_exists(from) || entry_exists(to)) continue;
        std::error_code copy_error;
        fs::copy_file(from, to, fs::copy_options::none, copy_error);
    }
}

Result<std::string> read_utf8_file(const fs::path& path) {
    auto bytes = platform::read_file_bytes(path);
    if (!bytes) return bytes;
    // Read failures pass through unchanged; only bytes that are not valid UTF-8 get this text.
    if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
    return bytes;
}

Status write_stored_file(const fs::path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
    return platform::write_file_atomically(path, text);
}

}  // namespace tolvane
