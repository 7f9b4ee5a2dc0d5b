/*
 * Applies the requests that pages collect while drawing, once drawing is done. Each apply function
 * checks its record's slots in field order. For each filled slot it either calls the matching
 * handler with the slot's value or changes AppState itself: page switches, the guided setup's
 * analyzer run, workbook saves and settings saves. The guided setup helpers clamp the stored route
 * index and find that route's linked channel.
 */
#include "main/page_requests.h"

#include <algorithm>

#include "config/operations_log.h"
#include "importer/schedule_workbooks.h"
#include "state/app_state.h"
#include "main/shell_services.h"
#include "psip/analyzer.h"
#include "services/station_lookups.h"

namespace tolvane {
namespace {

// A request runs only when its slot is filled and a handler is set; otherwise it is dropped
// without effect.
void call(const std::function<void(AppState&, std::uint64_t)>& handler, AppState& state,
          const std::optional<std::uint64_t>& slot) {
    if (slot && handler) handler(state, *slot);
}

// Settings are saved only when the shell services provide a saver.
void save_settings_now(AppState& state) {
    const auto& save = shell_services().save_settings;
    if (save) save(state);
}

}  // namespace

void start_fcc_search(AppState& state, const FccSearchRequest& request) {
    start_fcc_lookup(state, request.channel_name, request.call_sign);
}

std::uint64_t guided_setup_route_index(const AppState& state) {
    const std::uint64_t routes = state.config.output_routes.size();
    // Example: with 3 routes and guided_route_index 7 the result is 2; with no routes it is 0,
    // which names no route.
    return routes == 0 ? 0 : std::min(state.guided_route_index, routes - 1);
}

std::optional<std::uint64_t> guided_setup_channel_index(const AppState& state) {
    const auto& channels = state.config.channels;
    if (channels.empty()) return std::nullopt;
    const auto& routes = state.config.output_routes;
    // The route's channel_name is matched by exact string equality; no match, or no routes at all,
    // falls back to channel 0.
    if (!routes.empty()) {
        const std::string& linked = routes[guided_setup_route_index(state)].channel_name;
        for (std::uint64_t i = 0; i < channels.size(); ++i) {
            if (channels[i].name == linked) return i;
        }
    }
    return 0;
}

void apply_subchannels_requests(AppState& state, const SubchannelsRequests& requests,
                                const SubchannelsRequestHandlers& handlers) {
    call(handlers.remove_subchannel, state, requests.remove_subchannel);
    // This runs after the removal, so an open_schedule index applies to the channel list as it
    // stands after any removal from the same drawing.
    if (requests.open_schedule) {
        state.selected_channel_index = *requests.open_schedule;
        state.current_page = Page::ChannelSchedule;
    }
}

void apply_home_requests(AppState& state, const HomeRequests& requests, const HomeRequestHandlers& handlers) {
    call(handlers.add_subchannel, state, requests.add_subchannel);
    call(handlers.manage_subchannels, state, requests.manage_subchannels);
    call(handlers.set_up_station, state, requests.set_up_station);
    call(handlers.go_live, state, requests.go_live);
    call(handlers.remove_station, state, requests.remove_station);
}

void apply_guided_setup_requests(AppState& state, const GuidedSetupRequests& requests,
                                 const GuidedSetupRequestHandlers& handlers) {
    if (requests.fcc_lookup && handlers.fcc_lookup) handlers.fcc_lookup(state, *requests.fcc_lookup);
    if (requests.analyzer_run) {
        const std::uint64_t route = guided_setup_route_index(state);
        run_psip_analyzer(state, route);
        // A stored result from another route counts as a failure, so the handler hears passed only
        // when the stored analyzer route is this route and it passed.
        const bool passed = state.analyzer_route == route && state.analyzer_passed;
        if (handlers.analyzer_finished) handlers.analyzer_finished(state, passed);
    }
    if (requests.template_workbook) save_schedule_template_workbook(state, log_operation);
    if (requests.demo_workbook) save_demo_schedule_workbook(state, log_operation);
    if (requests.import_window) {
        // The channel is selected only when profiles exist; the import dialog opens either way.
        if (const auto channel = guided_setup_channel_index(state)) state.selected_channel_index = *channel;
        state.import_dialog_open = true;
    }
    // go_live is handled first, then finish_setup_and_go_live. When both are set the steps run
    // twice, and only the finishing pass marks setup complete before saving. Either way the page
    // becomes GoLive for the clamped route.
    for (const bool finish : {false, true}) {
        if (!(finish ? requests.finish_setup_and_go_live : requests.go_live)) continue;
        state.go_live_route_index = guided_setup_route_index(state);
        if (finish) state.config.setup_completed = true;
        save_settings_now(state);
        state.current_page = Page::GoLive;
    }
}

void apply_atsc3_lab_requests(AppState& state, const Atsc3LabRequests& requests,
                              const Atsc3LabRequestHandlers& handlers) {
    if (requests.export_package && handlers.export_package) handlers.export_package(state, state.guided_route_index);
}

}  // namespace tolvane
