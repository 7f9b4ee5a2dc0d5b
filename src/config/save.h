#pragma once
// Putting the in-memory state on disk: settings.json (with an automatic backup) and
// guide-data.json. Nothing is saved implicitly; actions call these after a change.

#include <string>
#include <string_view>

#include "platform/result.h"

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

// Rewrites guide-data.json from guide_events. Sets no status and logs nothing: the
// failure's text (the operating system's description) comes back to the caller,
// which must keep it visible, for example:
//
//   if (const Status saved = save_guide_data(state); !saved)
//       state.status_message = guide_data_not_saved_message(saved.error());
//
// On failure guide-data.json keeps its previous content whole.
Status save_guide_data(const AppState& state);

// "Could not save guide data: {reason}", the status text of a failed save_guide_data.
std::string guide_data_not_saved_message(std::string_view reason);

}  // namespace tolvane
