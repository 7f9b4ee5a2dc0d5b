#include "pages/setup/manage_subchannels_page.h"

#include "state/app_state.h"
#include "main/page_frame.h"
#include "main/widgets.h"

namespace tolvane {

void manage_subchannels_page(AppState& state) {
    draw_page_header({"SERVICE CONFIGURATION", 10.0f, "Manage subchannels", 27.0f,
                      "Edit the selected station's virtual services, guides, program links, and "
                      "source identifiers."});
    if (state.config.show_tips) {
        ui::draw_tip_note(
            "Guide key must match the channel name used during schedule import. Broadcast name is "
            "the short name viewers see on televisions.");
    }
    ui::add_space(12.0f);
}

}  // namespace tolvane
