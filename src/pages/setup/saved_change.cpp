/*
 * Builds the status line after an operator action that saves. report_saved_change joins the
 * failure texts, the action's own sentence and a closing note on what stays in memory only into
 * one line, using append_sentence. save_guide_data_with_reason turns a failed guide write into its
 * displayed message.
 */
#include "pages/setup/saved_change.h"

#include "config/save.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// A failure text as a sentence of the status line.
void append_sentence(std::string& line, std::string_view text) {
    // Pieces are joined by one space, and a period is added only when the piece does not already
    // end with one: "Could not save" then "Done." gives "Could not save. Done."
    if (!line.empty()) line += ' ';
    line += text;
    if (line.empty() || line.back() != '.') line += '.';
}

}  // namespace

Status save_guide_data_with_reason(const AppState& state) {
    const Status written = save_guide_data(state);
    // Success is passed through as is; only a failure is rewrapped with the guide-data message.
    if (written) return written;
    return fail(guide_data_not_saved_message(written.error()));
}

void report_saved_change(AppState& state, bool settings_saved, const Status& guide_data_saved,
                         std::string_view done_sentence) {
    if (settings_saved && guide_data_saved) {
        // Without a sentence of its own the action leaves what save_settings reported.
        if (!done_sentence.empty()) state.status_message = std::string(done_sentence);
        return;
    }
    std::string line;
    // The settings failure text is the one save_settings left in status_message, so it must be
    // read before the line replaces that message.
    if (!settings_saved) append_sentence(line, state.status_message);
    if (!guide_data_saved) append_sentence(line, guide_data_saved.error());
    if (!done_sentence.empty()) append_sentence(line, done_sentence);
    append_sentence(line, !guide_data_saved && !settings_saved ? "Settings and guide data are in memory only, not saved."
                          : !settings_saved                   ? "Settings are in memory only, not saved."
                                                              : "Guide data is in memory only, not saved.");
    state.status_message = std::move(line);
}

}  // namespace tolvane
