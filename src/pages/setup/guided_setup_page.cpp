#include "pages/setup/guided_setup_page.h"

#include <algorithm>
#include <string>

#include "main/app_state.h"
#include "main/page_frame.h"
#include "main/widgets.h"

namespace tolvane {
namespace {

// The wizard's station name: the broadcast name of the channel linked to the wizard's route
// (the first channel when none is linked), as stored; "New station" when it is empty.
std::string guided_setup_title(const AppState& state) {
    const auto& routes = state.config.output_routes;
    const auto& channels = state.config.channels;
    if (channels.empty()) return "New station";
    const ChannelProfile* channel = &channels.front();
    if (!routes.empty()) {
        const std::size_t route = std::min<std::uint64_t>(state.guided_route_index, routes.size() - 1);
        for (const ChannelProfile& c : channels) {
            if (c.name == routes[route].channel_name) {
                channel = &c;
                break;
            }
        }
    }
    return channel->broadcast_name.empty() ? "New station" : channel->broadcast_name;
}

}  // namespace

void guided_setup_page(AppState& state) {
    const std::string title = guided_setup_title(state);
    draw_page_header({"", 0.0f, title, 28.0f, ""});
    ui::add_space(12.0f);
}

}  // namespace tolvane
