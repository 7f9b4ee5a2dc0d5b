// The body of the program details window, drawn by the shell while a program is open.
#include "state/app_state.h"
#include "main/dialogs.h"

namespace tolvane {

void draw_program_details_body(AppState& state, ProgramDetailsEdit& edit) {
    edit.pressed = draw_program_details_content(*state.program_details_event, edit.title, edit.description);
}

}  // namespace tolvane
