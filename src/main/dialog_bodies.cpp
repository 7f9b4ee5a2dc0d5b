// Bodies of the shell's dialogs. The program details window fills this in; until then an
// open dialog shows its title only.
#include "state/app_state.h"
#include "main/dialogs.h"

namespace tolvane {

void draw_program_details_body(AppState& /*state*/) {}

}  // namespace tolvane
