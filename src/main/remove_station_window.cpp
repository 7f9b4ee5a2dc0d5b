// "Remove station?": confirms the removal of a Home card's station. The buttons only record
// the choice; it is applied once the window has been drawn.
#include <string>

#include "config/operations_log.h"
#include "config/save.h"
#include "main/colours.h"
#include "main/dialogs.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/setup/saved_change.h"
#include "pages/setup/station_operations.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// Filled in by the buttons while the dialog is drawn and read by draw_remove_station_window only
// after end_dialog, so nothing in the state changes while the dialog is still open.
struct RemoveStationRequests {
    bool cancel = false;
    bool confirm = false;
};

// Both flags are overwritten on each call, so they hold only this frame's clicks; the "Remove
// station" button is drawn with the destructive fill.
void draw_remove_station_buttons(RemoveStationRequests& requests) {
    requests.cancel = ui::button("Cancel");
    ImGui::SameLine();
    ui::ButtonStyle remove;
    remove.fill = ui::kDestructiveFill;
    requests.confirm = ui::button("Remove station", remove);
}

void draw_remove_station_body(const std::string& station_name, RemoveStationRequests& requests) {
    ui::wrapped_label("Remove " + station_name + " from Tolvane?", {scaled_font_size(19.0f), true, ui::kOrange});
    ui::wrapped_label(
        "This removes the local station output, its station profile, and its imported schedule when they are not "
        "used by another route.");
    ui::add_space(18.0f);
    draw_remove_station_buttons(requests);
}

// While any output runs, this only sets the status message and changes nothing; an index that no
// longer names a route is ignored without a message. Otherwise the route's station is removed, the
// page returns to Home, the removal is logged, and both the guide result of
// remove_station_of_route and the settings save result go to report_saved_change.
void confirm_station_removal(AppState& state, std::uint64_t route_index, const std::string& station_name) {
    if (!state.running_outputs.empty()) {
        state.status_message =
            "Stop all station outputs before removing a station so the running route assignments remain unchanged.";
        return;
    }
    if (route_index >= state.config.output_routes.size()) return;
    const Status guide_saved = remove_station_of_route(state, route_index);
    state.current_page = Page::Home;
    log_operation(state, "STATION REMOVED — " + station_name);
    const bool settings_saved = save_settings(state);
    report_saved_change(state, settings_saved, guide_saved,
                        "Removed " + station_name + " from this Tolvane installation.");
}

}  // namespace

// Prefers the display name of the channel whose name the route links to, then the route's own
// name, and "this station" when the index is past the routes.
std::string removal_station_name(const AppState& state, std::uint64_t route_index) {
    const auto& routes = state.config.output_routes;
    if (route_index >= routes.size()) return "this station";
    const OutputRoute& route = routes[route_index];
    if (const auto linked = find_channel_by_name(state.config.channels, route.channel_name)) {
        return std::string(channel_display_name(state.config.channels[*linked]));
    }
    return route.name;
}

void draw_remove_station_window(AppState& state) {
    if (!state.pending_station_removal) return;
    const std::uint64_t route_index = *state.pending_station_removal;
    // Taken before any removal, so the log line and the report can still name the station after
    // its route is gone.
    const std::string station_name = removal_station_name(state, route_index);
    RemoveStationRequests requests;
    if (begin_dialog("Remove station?", 460.0f, DialogPlacement::Centred)) {
        draw_remove_station_body(station_name, requests);
    }
    end_dialog();
    // Cancel wins when both flags were set in the same frame; after a confirm the pending removal
    // is cleared even if confirm_station_removal refused, so the window closes either way.
    if (requests.cancel) {
        state.pending_station_removal.reset();
    } else if (requests.confirm) {
        confirm_station_removal(state, route_index, station_name);
        state.pending_station_removal.reset();
    }
}

}  // namespace tolvane
