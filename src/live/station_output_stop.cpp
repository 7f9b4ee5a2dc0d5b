/*
 * Stops live outputs on the operator's behalf. Each stop first drops the wish to run and the last
 * failure report, so the watchdog has nothing to restart, then stops the sender, sets the status
 * line and logs the reason.
 */
#include <map>
#include <string>

#include "config/operations_log.h"
#include "live/station_output.h"
#include "state/app_state.h"

namespace tolvane {

void stop_station_output(AppState& state, std::uint64_t route_index, std::string_view reason) {
    state.desired_outputs.erase(route_index);
    state.start_failures.erase(route_index);
    auto it = state.running_outputs.find(route_index);
    if (it != state.running_outputs.end()) {
        // Moved out and erased before stop_live_output runs, so the map never holds a sender that
        // is being stopped.
        RunningOutput entry = std::move(it->second);
        state.running_outputs.erase(it);
        stop_live_output(entry.handle);
    }
    const auto& routes = state.config.output_routes;
    // An index past the routes is still stopped and logged, under a generic name.
    const std::string name =
        route_index < routes.size() ? routes[route_index].name : std::string("station output");
    state.status_message = name + " stopped.";
    log_operation(state, "STOPPED — " + name + " — " + std::string(reason));
}

void stop_all_outputs(AppState& state, std::string_view reason) {
    // Forget every wish first, so nothing stopped here is restarted.
    state.desired_outputs.clear();
    state.start_failures.clear();
    std::map<std::uint64_t, RunningOutput> stopping;
    // The swap empties running_outputs before any sender is stopped; the local map is cleared once
    // every sender has been stopped.
    stopping.swap(state.running_outputs);
    for (auto& [index, entry] : stopping) stop_live_output(entry.handle);
    stopping.clear();
    state.status_message = "All live outputs stopped.";
    log_operation(state, "ALL OUTPUTS STOPPED — " + std::string(reason));
}

}  // namespace tolvane
