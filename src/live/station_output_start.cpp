/*
 * Starts the live output of one route: it checks the route and its station, builds a one-station
 * copy of the configuration with the route's PSIP settings and that station's guide events, runs
 * the first PSIP table build, and hands the route, the build state and its transport stream to
 * start_live_output. A success records the running entry, the wish to run, the Go Live and
 * start-up route, the status line and a log line. Every failure except an ATSC 3.0 station goes
 * through report_start_failure, which keeps one report per route so that identical watchdog
 * retries stay quiet.
 */
#include <set>
#include <string>

#include "config/backup.h"
#include "config/operations_log.h"
#include "importer/demo_events.h"
#include "importer/guide_queries.h"
#include "live/station_output.h"
#include "state/app_state.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/rebuild_state.h"

namespace tolvane {
namespace {

// Puts "; " between the problems, so {"a", "b"} gives "a; b" and an empty list gives an empty
// string.
std::string join_problems(const std::vector<std::string>& problems) {
    std::string text;
    for (const auto& p : problems) {
        if (!text.empty()) text += "; ";
        text += p;
    }
    return text;
}

// Compared with the reason a start is given; the watchdog passes this same text when it restarts
// an output, so the two must stay equal.
constexpr std::string_view kWatchdogRestart = "watchdog restart";

// Reports a start that failed: the status line and, when given, the log line. Once per
// outage: a watchdog retry that fails exactly as the last report of the route says
// nothing, so a route waiting for its network logs one "START FAILED" line and the
// operator's status line is left alone meanwhile.
void report_start_failure(AppState& state, std::uint64_t route_index, std::string_view reason,
                          std::string status, std::string log_line) {
    // Status and log line together are the key, so a retry whose log line differs, or one made for
    // another reason, is reported again.
    std::string report = status + "\n" + log_line;
    // A route never reported gets an empty entry here; a successful start or a stop erases it.
    auto& last = state.start_failures[route_index];
    if (reason == kWatchdogRestart && last == report) return;
    last = std::move(report);
    state.status_message = std::move(status);
    if (!log_line.empty()) log_operation(state, log_line);
}

}  // namespace

void start_station_output(AppState& state, std::uint64_t route_index, std::string_view reason) {
    // An entry whose sender has finished stays in the map until it is replaced below; only a
    // sender that is still running blocks a new start.
    if (auto it = state.running_outputs.find(route_index);
        it != state.running_outputs.end() && it->second.handle.stats->running.load()) {
        state.status_message = "This station output is already running.";
        return;
    }
    const auto& routes = state.config.output_routes;
    if (route_index >= routes.size()) {
        report_start_failure(state, route_index, reason, "Live output route is no longer available.",
                             "START FAILED — output route unavailable");
        return;
    }
    // A copy of the route, which is later moved into the sender while the configuration keeps its
    // own.
    OutputRoute route = *copy_output_route(&routes[route_index]);

    const ChannelProfile* profile = nullptr;
    for (const auto& c : state.config.channels)
        if (c.name == route.channel_name) {
            profile = &c;
            break;
        }
    // Refused before anything is built. The wish to run is dropped so the watchdog never retries
    // it, and because report_start_failure is bypassed, every attempt is logged.
    if (profile != nullptr && profile->broadcast_standard == "ATSC 3.0") {
        state.desired_outputs.erase(route_index);
        state.status_message = std::string("ATSC 3.0 stations use the laboratory exporter in v") + kAppVersion +
                               ". Live ROUTE/MMT transmission is not enabled yet.";
        log_operation(state, "START BLOCKED — " + route.name + " — ATSC 3.0 lab export only");
        return;
    }
    // No channel carries the route's channel name; the empty log line means only the status line
    // is set.
    if (profile == nullptr) {
        report_start_failure(state, route_index, reason, "Live output blocked: assign a station to this output route.",
                             "");
        return;
    }
    const std::string station_key = channel_identity_key(*profile);

    // The build works on its own copy: the route's PSIP settings replace the configuration's, and
    // only the channels with this station's identity key are kept.
    AppConfig configuration = copy_app_config(state.config);
    configuration.psip = route.psip;
    keep_station_channels(configuration.channels, station_key);
    if (configuration.channels.empty()) {
        report_start_failure(state, route_index, reason, "Live output blocked: assign a station to this output route.",
                             "START FAILED — " + route.name + " — no station assigned");
        return;
    }

    std::set<std::string> names;
    for (const auto& c : configuration.channels) names.insert(c.name);
    std::vector<ScheduleEvent> events = events_for_channels(state.guide_events, names);
    // The local test loop gets temporary demo programs when the station has no schedule;
    // no other destination ever does.
    bool demo_data = false;
    if (route.destination == "127.0.0.1" && events.empty()) {
        for (const auto& name : names) {
            auto demo = local_loop_demo_events(name);
            events.insert(events.end(), demo.begin(), demo.end());
        }
        demo_data = true;
    }

    // The output's first build: the state it leaves (table versions, texts, times) is
    // carried on by the output's rebuilds.
    auto source = std::make_shared<psip::RebuildState>(std::move(configuration), std::move(events),
                                                       route.include_psi_test_wrapper);
    psip::PsipBuildResult built = psip::rebuild_psip_tables(*source);
    // Any build problem stops the start; the problems, joined, go into both the status line and
    // the log line.
    if (!built.problems.empty()) {
        const std::string problems = join_problems(built.problems);
        report_start_failure(state, route_index, reason, "Live output blocked: " + problems,
                             "START FAILED — " + problems);
        return;
    }

    // Taken before the route is moved into start_live_output, for the messages below.
    const std::string route_name = route.name;
    auto handle = start_live_output(std::move(route), std::move(source), std::move(built.transport_stream));
    if (!handle.ok()) {
        report_start_failure(state, route_index, reason, "Could not start live output: " + handle.error(),
                             "START FAILED — " + route_name + " — " + handle.error());
        return;
    }

    RunningOutput entry;
    entry.handle = std::move(handle).value();
    entry.started_at = platform::monotonic_ns();
    entry.channel_guide_seconds = built.channel_guide_seconds;
    entry.guide_event_count = built.guide_event_count;
    entry.demo_data = demo_data;
    state.running_outputs.erase(route_index);  // a finished sender's entry: joins its thread
    state.running_outputs.emplace(route_index, std::move(entry));
    state.desired_outputs.insert(route_index);
    // Clearing the last report lets a later identical failure be reported again.
    state.start_failures.erase(route_index);
    // This route becomes both the Go Live selection and the route used at start-up.
    state.go_live_route_index = route_index;
    state.config.startup_route_index = route_index;
    state.status_message = "Live output started on " + route_name + ".";
    log_operation(state, "STARTED — " + route_name + " — " + std::string(reason));
}

}  // namespace tolvane
