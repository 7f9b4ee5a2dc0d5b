#include "pages/setup/saved_change.h"

#include "config/schedule_event.h"
#include "config/storage_paths.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// A failure text as a sentence of the status line.
void append_sentence(std::string& line, std::string_view text) {
    if (!line.empty()) line += ' ';
    line += text;
    if (line.empty() || line.back() != '.') line += '.';
}

}  // namespace

Status save_guide_data_with_reason(const AppState& state) {
    // The same write as save_guide_data, which keeps its reason to itself.
    const Status written = write_stored_file(guide_data_path(), write_schedule_events_json(state.guide_events));
    if (written) return written;
    return fail("Could not save guide data: " + written.error());
}

void report_saved_change(AppState& state, bool settings_saved, const Status& guide_data_saved,
                         std::string_view done_sentence) {
    if (settings_saved && guide_data_saved) {
        state.status_message = std::string(done_sentence);
        return;
    }
    std::string line;
    if (!settings_saved) append_sentence(line, state.status_message);
    if (!guide_data_saved) append_sentence(line, guide_data_saved.error());
    std::string_view done = done_sentence;
    if (!done.empty() && done.back() == '.') done.remove_suffix(1);
    line += ' ';
    line += done;
    line += " in memory only, not saved.";
    state.status_message = std::move(line);
}

}  // namespace tolvane
