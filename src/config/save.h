#pragma once
// Putting the in-memory state on disk: settings.json (with an automatic backup) and
// guide-data.json. Nothing is saved implicitly; actions call these after a change.

namespace tolvane {

struct AppState;

// Writes settings.json, then an automatic backup (pruned to the newest 20), and sets
// status_message and logs the outcome:
//   "Settings saved and backed up automatically." + "AUTOMATIC BACKUP — {path}", "SETTINGS SAVED"
//   "Settings saved, but the automatic backup failed: {}" + "AUTOMATIC BACKUP FAILED — {}", "SETTINGS SAVED"
//   "Could not save settings: {}" + "SETTINGS SAVE FAILED — {}"
//   "Could not create settings folder: {}" (no log line)
// Returns true when settings.json was written. A caller that sets its own status
// afterwards must keep the failure visible when this returns false.
bool save_settings(AppState& state);

// Rewrites guide-data.json from guide_events. Silent: no status, no log line.
// Returns true when the file was written.
bool save_guide_data(const AppState& state);

}  // namespace tolvane
