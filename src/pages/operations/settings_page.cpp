#include "pages/operations/settings_page.h"

#include "state/app_state.h"
#include "main/colours.h"
#include "main/page_frame.h"
#include "main/theme.h"
#include "main/widgets.h"

namespace tolvane {

void settings_page(AppState& state) {
    draw_page_header({"", 0.0f, "Settings", 27.0f,
                      "Manage the application's preferences and software updates."});
    ui::add_space(12.0f);
    ui::add_space(20.0f);
    if (!state.config.simple_mode) {
        ui::wrapped_label(
            "Advanced mode is enabled. Changes to PIDs, timing and transport fields can interrupt "
            "guide service.",
            {text_style_size(TextStyle::Body), false, ui::kOrange});
    }
}

}  // namespace tolvane
