#pragma once
// Background polling, automatic start of outputs and the output watchdog. GUI thread only;
// runs first in every drawn frame.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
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

// After automatic work that may have set the status line (status before it: `before`):
// a start-up notice still heading the line stays in front of the new result.
void keep_startup_notice(AppState& state, const std::string& before);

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

// Resets failed outputs (logged) and, at most once every 5 seconds, starts again every
// wanted output without a sender whose route allows automatic restart (the outputs just
// reset first).
void watchdog_check(AppState& state);

// While a wanted output waits for a restart pass: the milliseconds until that pass is
// due (at most 1000), so the frames that run the watchdog come on time without input.
std::optional<std::uint32_t> watchdog_repaint_ms(const AppState& state);

}  // namespace tolvane
