#include "pages/setup/guided_setup_page.h"

#include <string>

#include "state/app_state.h"
#include "main/page_frame.h"
#include "main/page_requests.h"
#include "main/widgets.h"

namespace tolvane {
namespace {

// The wizard's station name: the broadcast name of the channel linked to the wizard's route
// (the first channel when none is linked), as stored; "New station" when it is empty.
std::string guided_setup_title(const AppState& state) {
    const auto channel = guided_setup_channel_index(state);
    if (!channel) return "New station";
    const std::string& name = state.config.channels[*channel].broadcast_name;
    return name.empty() ? "New station" : name;
}

}  // namespace

void guided_setup_page(AppState& state) {
    const std::string title = guided_setup_title(state);
    draw_page_header({"", 0.0f, title, 28.0f, ""});
    ui::add_space(12.0f);
}

}  // namespace tolvane
