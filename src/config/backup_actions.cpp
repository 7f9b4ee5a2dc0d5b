/*
 * Carries out the operator's three backup actions: export, restore from a chosen file, and restore
 * of the latest automatic backup. Each restore reads and version-checks the file completely before
 * the state changes. Then replace_state stops running outputs and swaps in the configuration and
 * guide events, and the result is saved. Settings go through save_settings, or for the automatic
 * restore straight to settings.json, and guide data goes through save_guide_data. Outcomes go to
 * status_message; export and the chosen-file restore also log each failure and success, while the
 * automatic restore logs only its success and a failed settings write.
 */
#include "config/backup_actions.h"

#include <filesystem>
#include <optional>
#include <string>

#include "config/automatic_backups.h"
#include "config/backup.h"
#include "config/backup_record.h"
#include "config/operations_log.h"
#include "config/save.h"
#include "config/storage_paths.h"
#include "live/station_output.h"
#include "state/app_state.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tolvane {
namespace fs = std::filesystem;

namespace {

const platform::FileFilter& backup_filter() {
    static const platform::FileFilter filter{"Tolvane backup", {"json"}};
    return filter;
}

// A read failure's text passes on unchanged; otherwise the text is parsed as a backup record.
Result<TolvaneBackup> read_backup_file(const fs::path& path) {
    auto text = read_utf8_file(path);
    if (!text) return fail(text.error());
    return read_backup_json(*text);
}

// Versions 1 and 2 are both read through the same record reader; any other number is refused
// before the state is touched.
bool supported_version(const TolvaneBackup& backup) {
    return backup.format_version == 1 || backup.format_version == 2;
}

// Puts the backup's configuration and events in place, as read (no normalisation);
// nothing runs or is wanted afterwards.
void replace_state(AppState& state, TolvaneBackup backup, const char* stop_reason) {
    // Outputs are stopped before the configuration they run from is replaced.
    if (!state.running_outputs.empty()) stop_all_outputs(state, stop_reason);
    state.config = std::move(backup.config);
    state.guide_events = std::move(backup.events);
    // The go-live index is clamped to the restored routes: a startup index of 5 with 2 routes
    // gives 1, and no routes gives 0.
    const std::uint64_t routes = state.config.output_routes.size();
    state.go_live_route_index =
        routes == 0 ? 0 : std::min<std::uint64_t>(state.config.startup_route_index, routes - 1);
    state.desired_outputs.clear();
}

}  // namespace

void export_configuration_backup(AppState& state) {
    const auto chosen = platform::save_file_dialog({backup_filter()}, "Tolvane-Backup.json");
    if (!chosen) return;
    const fs::path path = *chosen;
    // A serialisation failure is folded into the same Status as a write failure, so both reach the
    // one failure branch below.
    auto text = write_backup_json(build_backup_record(state));
    Status written = text ? platform::write_file_atomically(path, *text) : Status(fail(text.error()));
    if (!written) {
        state.status_message = "Could not save backup: " + written.error();
        log_operation(state, "BACKUP FAILED — " + written.error());
        return;
    }
    state.status_message = "Backup saved to " + platform::path_to_utf8(path) + ".";
    log_operation(state, "BACKUP EXPORTED — " + platform::path_to_utf8(path));
}

void restore_configuration_backup(AppState& state) {
    const auto chosen = platform::open_file_dialog({backup_filter()});
    if (!chosen) return;
    const fs::path path = *chosen;
    auto backup = read_backup_file(path);
    if (!backup) {
        state.status_message = "Could not restore backup: " + backup.error();
        log_operation(state, "RESTORE FAILED — " + backup.error());
        return;
    }
    // Checked after parsing and before replace_state, so a refused file leaves configuration,
    // guide data and outputs as they were.
    if (!supported_version(*backup)) {
        state.status_message = "Unsupported Tolvane backup version.";
        log_operation(state, "RESTORE FAILED — unsupported backup version");
        return;
    }
    replace_state(state, std::move(*backup), "configuration restore");
    const bool saved = save_settings(state);
    // Guide data is saved whether or not the settings save succeeded; its failure is appended to
    // whichever message stands.
    const Status guide_saved = save_guide_data(state);
    if (saved) {
        state.status_message =
            "Backup restored from " + platform::path_to_utf8(path) + ". Review settings before restarting output.";
    } else {
        // The save's own failure stays in view: the restore is in memory only.
        state.status_message +=
            ". The backup from " + platform::path_to_utf8(path) + " is restored in memory only, not saved.";
    }
    if (!guide_saved) state.status_message += " " + guide_data_not_saved_message(guide_saved.error());
    log_operation(state, "BACKUP RESTORED — " + platform::path_to_utf8(path));
}

void restore_latest_automatic_backup(AppState& state) {
    const auto latest = latest_automatic_backup();
    if (!latest) {
        state.status_message = "No automatic backups are available yet.";
        return;
    }
    const fs::path path = *latest;
    auto backup = read_backup_file(path);
    // Unlike the chosen-file restore, a failed read or version check here only sets the status and
    // is not logged.
    if (!backup) {
        state.status_message = "Could not restore the latest automatic backup: " + backup.error();
        return;
    }
    if (!supported_version(*backup)) {
        state.status_message = "The latest automatic backup uses an unsupported format.";
        return;
    }
    replace_state(state, std::move(*backup), "automatic backup restore");

    // settings.json directly: no new automatic backup, so restoring twice takes the
    // same file.
    auto text = write_app_config_json(state.config);
    // A serialisation failure is folded into the write status, as in the export.
    const Status written = text ? write_stored_file(settings_path(), *text) : Status(fail(text.error()));
    const Status guide_saved = save_guide_data(state);
    if (written) {
        state.status_message = "Restored the latest automatic backup from " + platform::path_to_utf8(path) + ".";
    } else {
        state.status_message = "Restored the latest automatic backup from " + platform::path_to_utf8(path) +
                               " in memory only. Could not save settings: " + written.error();
        log_operation(state, "SETTINGS SAVE FAILED — " + written.error());
    }
    if (!guide_saved) state.status_message += " " + guide_data_not_saved_message(guide_saved.error());
    log_operation(state, "AUTOMATIC BACKUP RESTORED — " + platform::path_to_utf8(path));
}

}  // namespace tolvane
