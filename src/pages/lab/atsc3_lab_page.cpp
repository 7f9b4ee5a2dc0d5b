#include "pages/lab/atsc3_lab_page.h"

#include "state/app_state.h"
#include "main/page_frame.h"
#include "main/widgets.h"

namespace tolvane {

void atsc3_lab_page(AppState& /*state*/) {
    draw_page_header({"NEXTGEN TV DEVELOPMENT", 10.0f, "ATSC 3.0 Laboratory Export", 30.0f,
                      "Create an engineering package for review with an ATSC 3.0 gateway, scheduler, "
                      "exciter or analyzer vendor."});
    ui::add_space(12.0f);
}

}  // namespace tolvane
