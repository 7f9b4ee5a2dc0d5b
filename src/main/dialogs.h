#pragma once
// The dialog windows drawn over the panels, in a fixed order. Each exists only while its
// AppState field is set; its body (drawn by the feature it belongs to) clears the field
// with its own buttons, and its confirmed action is applied before the next window is
// considered.

#include <string>

#include "pages/operations/program_details.h"

namespace tolvane {

struct AppState;

enum class DialogPlacement { Movable, Centred };

// Opens a dialog window: not collapsible, not resizable, no close control, a fixed width
// in points (not scaled), either movable where the toolkit places it or fixed at the
// centre of the main window. Returns whether the body is to be drawn; call end_dialog
// in every case.
bool begin_dialog(const std::string& title, float width, DialogPlacement placement);
void end_dialog();

// The open dialogs: schedule import, update, remove station, lookup result, market
// suggestion, program details.
void draw_dialogs(AppState& state);

// The schedule import window and the station removal confirmation: each draws itself while
// its field is set and applies its buttons' requests once it has been drawn.
void draw_import_window(AppState& state);
void draw_remove_station_window(AppState& state);

// Bodies of the dialogs whose fields the shell holds.
// The program details window's edit of one frame: the title and description as typed and
// the buttons pressed.
struct ProgramDetailsEdit {
    std::string title;
    std::string description;
    ProgramDetailsButtons pressed;
};
void draw_program_details_body(AppState& state, ProgramDetailsEdit& edit);

// The web services' windows, each drawn only while its AppState field is set, with its
// confirmed action applied after it: the update window, the lookup result window and the
// DMA / Market suggestion.
void draw_update_window(AppState& state);
void draw_lookup_result_window(AppState& state);
void draw_market_suggestion_window(AppState& state);

}  // namespace tolvane
