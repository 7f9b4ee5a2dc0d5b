/*
 * Writes settings and guide data to disk. save_settings serializes state.config, writes it, then
 * makes an automatic backup, reporting each outcome through status_message and the operations log.
 * save_guide_data only returns a Status for its caller to show.
 */
#include "config/save.h"

#include <filesystem>
#include <system_error>

#include "config/automatic_backups.h"
#include "config/operations_log.h"
#include "config/storage_paths.h"
#include "state/app_state.h"

namespace tolvane {

// The backup runs only after settings.json is written. A failed backup still returns true, because
// the settings themselves are on disk.
bool save_settings(AppState& state) {
    const std::filesystem::path path = settings_path();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        state.status_message = "Could not create settings folder: " + ec.message();
        return false;
    }

    auto text = write_app_config_json(state.config);
    // A serialization failure from write_app_config_json takes the same path as a write failure
    // and reports its own text.
    Status written = text ? write_stored_file(path, *text) : Status(fail(text.error()));
    if (!written) {
        state.status_message = "Could not save settings: " + written.error();
        log_operation(state, "SETTINGS SAVE FAILED — " + written.error());
        return false;
    }

    const auto backup = write_automatic_backup(state);
    if (backup) {
        state.status_message = "Settings saved and backed up automatically.";
        log_operation(state, "AUTOMATIC BACKUP — " + backup->string());
    } else {
        state.status_message = "Settings saved, but the automatic backup failed: " + backup.error();
        log_operation(state, "AUTOMATIC BACKUP FAILED — " + backup.error());
    }
    log_operation(state, "SETTINGS SAVED");
    return true;
}

Status save_guide_data(const AppState& state) {
    return write_stored_file(guide_data_path(), write_schedule_events_json(state.guide_events));
}

std::string guide_data_not_saved_message(std::string_view reason) {
    return "Could not save guide data: " + std::string(reason);
}

}  // namespace tolvane
