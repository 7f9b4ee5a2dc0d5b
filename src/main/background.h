#pragma once
// Background polling, automatic start of outputs and the output watchdog. GUI thread only;
// runs first in every drawn frame.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "config/output_route.h"
#include "live/live_output.h"

namespace tolvane {

struct AppState;

// An output with this many consecutive send errors counts as failed.
inline constexpr std::uint64_t WATCHDOG_ERROR_LIMIT = 25;
// A restart pass runs at most once in this many seconds.
inline constexpr std::int64_t WATCHDOG_RESTART_INTERVAL_SECONDS = 5;

// Lookup results, the first frame's automatic start, then the watchdog.
void poll_background_tasks(AppState& state);

// Indices, ascending, of the routes whose auto_start is set.
std::vector<std::uint64_t> auto_start_route_indices(const std::vector<OutputRoute>& routes);

// Route indices whose sender has stopped or has WATCHDOG_ERROR_LIMIT or more consecutive
// send errors, in the map's order.
std::vector<std::uint64_t> failed_output_indices(
    const std::map<std::uint64_t, RunningOutput>& running_outputs);

// The indices, order kept, that are desired, name an existing route, and whose route allows
// automatic restart.
std::vector<std::uint64_t> restartable_outputs(const std::vector<std::uint64_t>& indices,
                                               const std::set<std::uint64_t>& desired_outputs,
                                               const std::vector<OutputRoute>& routes);

// Clears auto_start_pending and starts every route set to start automatically.
void start_auto_outputs(AppState& state);

// Resets failed outputs (logged) and, at most once every 5 seconds, restarts the reset
// outputs that are still wanted and allow it.
void watchdog_check(AppState& state);

}  // namespace tolvane
