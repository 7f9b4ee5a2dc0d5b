#pragma once
// The status line of an operator action that saves: its own sentence when every write
// succeeded, else the failures first and what stays in memory only, so a failed write
// never reads as success.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace tolvane {

struct AppState;

// Rewrites guide-data.json from guide_events. Failure: "Could not save guide data: {}"
// with the reason.
Status save_guide_data_with_reason(const AppState& state);

// Sets status_message after an action that called save_settings (settings_saved is its
// result) and, where it writes guide data, save_guide_data_with_reason. All written: the
// done sentence. Otherwise the failure texts (for settings the text save_settings left in
// the status line), then the done sentence ending in " in memory only, not saved.":
//   "Could not save settings: …. Subchannel 1.2 added to CHANNEL in memory only, not saved."
void report_saved_change(AppState& state, bool settings_saved, const Status& guide_data_saved,
                         std::string_view done_sentence);

}  // namespace tolvane
