#include "pages/operations/go_live_page.h"

#include "state/app_state.h"
#include "main/page_frame.h"
#include "main/widgets.h"

namespace tolvane {

void go_live_page(AppState& state) {
    draw_page_header({"STATION OUTPUT CONTROL", 11.0f, "Go Live", 30.0f,
                      "Start, stop, and monitor each station output from one place."});
    ui::add_space(12.0f);
    if (state.go_live_route_index >= state.config.output_routes.size()) state.go_live_route_index = 0;
    // The health of the selected route is followed live while it runs.
    if (state.running_outputs.count(state.go_live_route_index)) request_repaint_after(state, 250);
}

}  // namespace tolvane
