/*
 * Builds the Dashboard's attention list from application state. For each enabled channel, it
 * measures how far the latest imported guide end lies past the local time, which is read once at
 * the start. It then lists each desired output that is missing from running_outputs or whose stats
 * say it is not running, and then each running output with a nonzero send-error count. Outputs are
 * labelled through route_display_name, or with a numbered fallback when no route exists at that
 * index.
 */
#include "importer/guide_status.h"

#include <optional>

#include "importer/guide_status_datetime.h"
#include "state/app_state.h"
#include "platform/clock.h"

namespace tolvane {
namespace {

constexpr std::int64_t kOneDaySeconds = 86'400;
constexpr std::int64_t kThreeDaysSeconds = 259'200;

std::string output_label(const AppState& state, std::uint64_t index) {
    const auto& routes = state.config.output_routes;
    if (index < routes.size()) return route_display_name(routes[index], state.config.channels);
    // Indexes are zero-based, so index 2 with no configured route reads as "Output 3".
    return "Output " + std::to_string(index + 1);
}

}  // namespace

std::string route_display_name(const OutputRoute& route, const std::vector<ChannelProfile>& channels) {
    if (route.destination == "127.0.0.1") return "Local Loop Test";
    for (const auto& c : channels)
        if (c.name == route.channel_name) return std::string(channel_display_name(c));
    return route.name;
}

std::vector<StatusAlert> guide_status_alerts(const AppState& state) {
    std::vector<StatusAlert> alerts;
    const LocalDateTime now = local_now_datetime();

    for (const auto& channel : state.config.channels) {
        if (!channel.enabled) continue;
        const std::string label(channel_display_name(channel));
        std::optional<LocalDateTime> latest;
        for (const auto& e : state.guide_events)
            if (e.channel == channel.name && (!latest || e.end > *latest)) latest = e.end;
        if (!latest) {
            alerts.push_back({label + " has no imported schedule.", false});
            continue;
        }
        // An end exactly equal to now already counts as expired.
        if (*latest <= now) {
            alerts.push_back(
                {label + " guide data expired " + format_local_datetime_english(*latest, "%b %d at %I:%M %p") + ".",
                 true});
            continue;
        }
        const std::int64_t remaining = whole_seconds_between(now, *latest);
        // 259,200 seconds is three days and 86,400 is one day. Example: 30 hours left gives the
        // non-critical three-day notice, and 20 hours left gives the critical 24-hour one.
        if (remaining >= kThreeDaysSeconds) continue;
        if (remaining >= kOneDaySeconds)
            alerts.push_back({label + " guide data expires in less than 3 days.", false});
        else
            alerts.push_back({label + " guide data expires in less than 24 hours.", true});
    }

    for (const std::uint64_t index : state.desired_outputs) {
        auto it = state.running_outputs.find(index);
        // An output counts as running only if it has an entry in running_outputs and its stats
        // flag reads true.
        if (it != state.running_outputs.end() && it->second.handle.stats->running.load()) continue;
        alerts.push_back({output_label(state, index) + " should be running but is currently stopped.", true});
    }

    for (const auto& [index, output] : state.running_outputs) {
        const std::uint64_t errors = output.handle.stats->send_errors.load();
        if (errors == 0) continue;
        alerts.push_back({output_label(state, index) + " has reported " + std::to_string(errors) + " send error" +
                              (errors == 1 ? "" : "s") + ".",
                          true});
    }
    return alerts;
}

}  // namespace tolvane
