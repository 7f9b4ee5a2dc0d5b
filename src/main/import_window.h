#pragma once
// "Import Broadcast Schedule": pick a format, the destination channel and a schedule file,
// then import the file into that channel's guide. Callers open the window by setting
// selected_channel_index and import_dialog_open; the frame loop draws it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_dialog.h"

namespace tolvane {

struct AppState;

// The format combo's entries, each value equal to its label.
std::vector<std::string> import_format_choices();
// The file dialog's one filter for a format ("Excel schedule" for any unknown text).
platform::FileFilter import_file_filter(std::string_view import_format);

// Imports import_file for the selected channel (a weekly grid into the month and year the
// window shows, which are stored: 1-12 and 2020-2100): replaces that channel's events, records the
// row warnings, the channel's schedule file and new program titles, saves guide data and
// settings, and reports through the status line and the operations log. In every case the
// Schedule Builder moves to the first day of the chosen month and the window closes.
void import_schedule_action(AppState& state);

}  // namespace tolvane
