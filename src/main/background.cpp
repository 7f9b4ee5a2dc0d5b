#include "main/background.h"

#include <algorithm>
#include <string>

#include "state/app_state.h"
#include "main/shell_services.h"
#include "services/station_lookups.h"

namespace tolvane {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::int64_t now_ns() {
    const auto& clock = shell_services().monotonic_now;
    return clock ? clock() : 0;
}

void start_output(AppState& state, std::uint64_t index, std::string_view reason) {
    const auto& start = shell_services().start_station_output;
    if (start) start(state, index, reason);
}

void log_line(AppState& state, const std::string& message) {
    const auto& log = shell_services().log_operation;
    if (log) log(state, message);
}

}  // namespace

std::vector<std::uint64_t> auto_start_route_indices(const std::vector<OutputRoute>& routes) {
    std::vector<std::uint64_t> indices;
    for (std::uint64_t i = 0; i < routes.size(); ++i) {
        if (routes[i].auto_start) indices.push_back(i);
    }
    return indices;
}

std::vector<std::uint64_t> failed_output_indices(
    const std::map<std::uint64_t, RunningOutput>& running_outputs) {
    std::vector<std::uint64_t> failed;
    for (const auto& [index, output] : running_outputs) {
        const LiveOutputStats* stats = output.handle.stats.get();
        if (!stats || !stats->running.load() ||
            stats->consecutive_send_errors.load() >= WATCHDOG_ERROR_LIMIT) {
            failed.push_back(index);
        }
    }
    return failed;
}

std::vector<std::uint64_t> restartable_outputs(const std::vector<std::uint64_t>& indices,
                                               const std::set<std::uint64_t>& desired_outputs,
                                               const std::vector<OutputRoute>& routes) {
    std::vector<std::uint64_t> kept;
    for (std::uint64_t index : indices) {
        if (desired_outputs.count(index) && index < routes.size() && routes[index].auto_restart) {
            kept.push_back(index);
        }
    }
    return kept;
}

void start_auto_outputs(AppState& state) {
    state.auto_start_pending = false;
    for (std::uint64_t index : auto_start_route_indices(state.config.output_routes)) {
        state.desired_outputs.insert(index);
        state.last_watchdog_restart_ns = now_ns();
        start_output(state, index, "automatic startup");
    }
}

void watchdog_check(AppState& state) {
    // A waiting candidate that is no longer wanted (stopped by the operator, or every wish
    // dropped by a restore or a station removal, which also renumbers the routes) or that
    // runs again is forgotten at once, so a stale index is never restarted later.
    auto& waiting = state.watchdog_restart_candidates;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](std::uint64_t i) {
                                     return !state.desired_outputs.count(i) || state.running_outputs.count(i);
                                 }),
                  waiting.end());

    // Reset: stop and forget every failed sender; its wish to run stays.
    for (std::uint64_t index : failed_output_indices(state.running_outputs)) {
        auto it = state.running_outputs.find(index);
        RunningOutput failed = std::move(it->second);
        state.running_outputs.erase(it);
        stop_live_output(failed.handle);
        failed = RunningOutput{};
        log_line(state, "WATCHDOG — station output " + std::to_string(index) +
                            " reset after sender failure");
        auto& candidates = state.watchdog_restart_candidates;
        if (std::find(candidates.begin(), candidates.end(), index) == candidates.end()) {
            candidates.push_back(index);
        }
    }

    // Restart pass, at most once every WATCHDOG_RESTART_INTERVAL_SECONDS. Outputs reset
    // while the interval runs stay candidates for the next pass, so a sender that fails
    // again soon after a restart is not left dead.
    const std::int64_t now = now_ns();
    const std::int64_t elapsed_seconds = (now - state.last_watchdog_restart_ns) / kNanosPerSecond;
    if (elapsed_seconds < WATCHDOG_RESTART_INTERVAL_SECONDS) return;
    state.last_watchdog_restart_ns = now;
    std::vector<std::uint64_t> candidates;
    candidates.swap(state.watchdog_restart_candidates);
    // An output the operator started again meanwhile needs nothing.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](std::uint64_t i) { return state.running_outputs.count(i) > 0; }),
                     candidates.end());
    for (std::uint64_t index :
         restartable_outputs(candidates, state.desired_outputs, state.config.output_routes)) {
        start_output(state, index, "watchdog restart");
    }
}

void poll_background_tasks(AppState& state) {
    poll_lookup_tasks(state);
    if (state.auto_start_pending) start_auto_outputs(state);
    watchdog_check(state);
}

}  // namespace tolvane
