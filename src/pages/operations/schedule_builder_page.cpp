#include "pages/operations/schedule_builder_page.h"

#include "state/app_state.h"
#include "main/page_frame.h"
#include "main/widgets.h"

namespace tolvane {

void schedule_builder_page(AppState& /*state*/) {
    draw_page_header({"GUIDE WORKSPACE", 11.0f, "Schedule Builder", 30.0f,
                      "Prepare and review the program schedule assigned to each channel."});
    ui::add_space(12.0f);
}

}  // namespace tolvane
