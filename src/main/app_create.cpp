/*
 * Builds the application state at start-up from the loaded data and the monotonic clock of the
 * shell services, once the theme and spacing are on the context.
 */
#include "main/app_create.h"

#include <algorithm>

#include "state/app_state.h"
#include "main/background.h"
#include "main/shell_services.h"
#include "main/theme.h"

namespace tolvane {
std::unique_ptr<AppState> app_state_from(LoadedAppData data, std::int64_t monotonic_now_ns) {
    auto state = std::make_unique<AppState>();
    state->config = std::move(data.config);
    state->guide_events = std::move(data.guide_events);
    state->recent_operations = std::move(data.recent_operations);
    if (!data.status_message.empty()) {
        // A loader message marked as a problem is also kept as the start-up notice.
        if (data.status_is_problem) state->startup_notice = data.status_message;
        state->status_message = std::move(data.status_message);
    } else {
        state->status_message = state->guide_events.empty() ? "Import a schedule to begin."
                                                            : "Saved guide data loaded automatically.";
    }
    for (std::uint64_t index : auto_start_route_indices(state->config.output_routes)) {
        state->desired_outputs.insert(index);
    }
    const std::uint64_t routes = state->config.output_routes.size();
    // Clamped into the routes: a stored start-up index of 7 with 3 routes gives 2, and no routes
    // gives 0.
    state->go_live_route_index = routes == 0 ? 0 : std::min(state->config.startup_route_index, routes - 1);
    // Ten seconds back, beyond WATCHDOG_RESTART_INTERVAL_SECONDS, so a restart pass is due at once
    // unless an automatic start resets this instant.
    state->last_watchdog_restart_ns = monotonic_now_ns - 10'000'000'000LL;
    return state;
}

std::unique_ptr<AppState> create_app_state(ImGuiContext* context) {
    install_theme(context);
    apply_base_spacing(context);
    const auto& clock = shell_services().monotonic_now;
    // Without a shell clock, the instant is taken as 0.
    return app_state_from(load_app_data(), clock ? clock() : 0);
}

}  // namespace tolvane
