#pragma once
// The operator's backup actions: export to a chosen file, restore from a chosen file,
// and restore the latest automatic backup. Each reports through status_message and
// the operations log; the restores stop running outputs first and save the result.

namespace tolvane {

struct AppState;

// Save dialog ("Tolvane backup", *.json, suggested "Tolvane-Backup.json"), then
// writes the backup: "Backup saved to {}." / "Could not save backup: {}".
void export_configuration_backup(AppState& state);

// Open dialog, then reads and checks the backup before changing anything; on success
// stops outputs ("configuration restore"), replaces configuration and guide data,
// saves both: "Backup restored from {}. Review settings before restarting output."
// When settings.json cannot be written the status keeps the save's failure text.
void restore_configuration_backup(AppState& state);

// The automatic backup with the greatest Tolvane-Auto-*.json name; restores like
// the above ("automatic backup restore") but writes settings.json directly, without
// a new automatic backup: "Restored the latest automatic backup from {}."
void restore_latest_automatic_backup(AppState& state);

}  // namespace tolvane
