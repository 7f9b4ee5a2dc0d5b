// Bodies of the shell's dialogs. The schedule import window, the station removal
// confirmation and the program details window fill these in; until then an open dialog
// shows its title only.
#include "state/app_state.h"
#include "main/dialogs.h"

namespace tolvane {

void draw_import_window_body(AppState& /*state*/) {}
void draw_remove_station_body(AppState& /*state*/) {}
void draw_program_details_body(AppState& /*state*/) {}

}  // namespace tolvane
