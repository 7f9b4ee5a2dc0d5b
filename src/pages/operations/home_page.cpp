#include "pages/operations/home_page.h"

#include "state/app_state.h"
#include "main/page_frame.h"
#include "main/widgets.h"

namespace tolvane {

void home_page(AppState& /*state*/) {
    draw_page_header({"STATION OPERATIONS", 10.0f, "Home", 30.0f,
                      "Set up a station, connect its schedule, test the signal, and take it live."});
    ui::add_space(12.0f);
}

}  // namespace tolvane
