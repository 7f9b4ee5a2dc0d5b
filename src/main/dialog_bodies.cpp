// Bodies of the shell's dialogs. The schedule import window and the station removal
// confirmation fill theirs in; until then an open dialog shows its title only.
#include "state/app_state.h"
#include "main/dialogs.h"

namespace tolvane {

void draw_import_window_body(AppState& /*state*/) {}
void draw_remove_station_body(AppState& /*state*/) {}
void draw_program_details_body(AppState& state, ProgramDetailsEdit& edit) {
    edit.pressed = draw_program_details_content(*state.program_details_event, edit.title, edit.description);
}

}  // namespace tolvane
