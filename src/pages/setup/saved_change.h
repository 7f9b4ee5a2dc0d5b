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
// done sentence (an empty one leaves the status save_settings set). Otherwise the failure
// texts (for settings the text save_settings left in the status line), the done sentence,
// and which part stays in memory only:
//   "Could not save settings: …. Subchannel 1.2 added to CHANNEL. Settings are in memory
//   only, not saved."
// ("Guide data is in memory only, not saved." / "Settings and guide data are in memory
// only, not saved." when the guide-data write failed).
void report_saved_change(AppState& state, bool settings_saved, const Status& guide_data_saved,
                         std::string_view done_sentence);

}  // namespace tolvane
