/*
 * Checks one output route's PSIP output and writes a readable report into the application state.
 * run_psip_analyzer finds the route and its channel profile, then gathers the imported events of
 * every enabled profile that shares the profile's station key. It builds the tables from a copy of
 * the configuration that carries the route's PSIP settings. It then adds summary lines, warnings
 * about the schedule (gaps, overlaps, missing descriptions, EIT overflow), a preview of the first
 * events, and a PASS or FAIL verdict taken from the builder's problem list. Early exits leave a
 * single FAIL line and are not logged.
 */
#include "psip/analyzer.h"

#include <cstdio>
#include <map>

#include "config/operations_log.h"
#include "config/text.h"
#include "importer/guide_queries.h"
#include "importer/guide_status_datetime.h"
#include "state/app_state.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"

namespace tolvane {
namespace {

// The preview shows at most 20 events; the rest are only counted.
constexpr std::size_t kPreviewRows = 20;
// The per-EIT limit that eit_overflow_warnings checks block by block.
constexpr std::size_t kMaxEventsPerEit = 12;

// Prints at least four uppercase hex digits: 0x1FFB. Larger values keep all their digits, so
// 0x12345 prints in full.
std::string hex4(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(value));
    return buf;
}

// Rounds toward negative infinity, unlike /: floor_div(-7, 2) is -4 where -7 / 2 is -3. This keeps
// pre-epoch nanoseconds and times in the right second and block. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// (end - start) in whole minutes, truncated toward zero.
std::int64_t duration_minutes(const ScheduleEvent& e) { return whole_seconds_between(e.start, e.end) / 60; }

// A linear scan. A library entry counts only if its title matches ignoring ASCII case and its
// description is not blank.
bool has_library_description(const std::vector<ProgramMetadata>& library, const std::string& title) {
    for (const auto& entry : library)
        if (equals_ignore_ascii_case(entry.title, title) && !is_blank(entry.description)) return true;
    return false;
}

struct Sequence {
    std::uint64_t gaps = 0;
    std::uint64_t overlaps = 0;
};

// Needs events sorted by start, and compares each event only with the one before it. A start after
// the previous end counts as a gap, a start before it as an overlap, and an equal start as
// neither. After 10:00–11:00, a start of 11:30 is a gap and 10:45 is an overlap.
Sequence gaps_and_overlaps(const std::vector<ScheduleEvent>& sorted) {
    Sequence s;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].start > sorted[i - 1].end) ++s.gaps;
        else if (sorted[i].start < sorted[i - 1].end) ++s.overlaps;
    }
    return s;
}

// Events of a block beyond the 12 its EIT can carry, per channel and block index, in
// channel and block order. The table builder leaves them out of that EIT; another block
// may still carry them.
std::vector<std::string> eit_overflow_warnings(const AppConfig& configuration,
                                               const std::vector<ScheduleEvent>& events) {
    std::vector<std::string> lines;
    const PsipSettings& settings = configuration.psip;
    if (!settings.send_eit) return lines;
    // Both values are floored, so block k covers [(first_block + k) * EIT_BLOCK_SECONDS, that plus
    // EIT_BLOCK_SECONDS).
    const std::int64_t now = floor_div(platform::now_unix_ns(), 1'000'000'000);
    const std::int64_t first_block = floor_div(psip::psip_time_base(events, now), psip::EIT_BLOCK_SECONDS);
    for (const auto& channel : configuration.channels) {
        if (!channel.enabled) continue;
        for (std::uint32_t k = 0; k < settings.eit_count; ++k) {
            const std::int64_t start = (first_block + k) * psip::EIT_BLOCK_SECONDS;
            const std::int64_t end = start + psip::EIT_BLOCK_SECONDS;
            std::size_t count = 0;
            // An event is counted in every block it overlaps, so one that crosses a block boundary
            // counts in both.
            for (const auto& e : events)
                if (e.channel == channel.name && psip::event_overlaps_window(e, start, end)) ++count;
            // Fifteen events in one block give "3 event(s)".
            if (count > kMaxEventsPerEit)
                lines.push_back("WARN: " + std::to_string(count - kMaxEventsPerEit) + " event(s) in EIT-" +
                                std::to_string(k) + " for " + channel.name +
                                " exceed the 12 events an EIT carries and are left out of it.");
        }
    }
    return lines;
}

}  // namespace

std::string services_label(std::size_t count) {
    return std::to_string(count) + " service" + (count == 1 ? "" : "s");
}

// Adds to whatever the set already holds, and duplicate names collapse.
void enabled_channel_names_for_key(const std::vector<ChannelProfile>& channels, std::string_view station_key,
                                   std::set<std::string>& names) {
    for (const auto& c : channels)
        if (c.enabled && channel_identity_key(c) == station_key) names.insert(c.name);
}

// The old report and verdict are cleared first, so an early return never leaves a previous run's
// result behind.
void run_psip_analyzer(AppState& state, std::uint64_t route_index) {
    auto& report = state.analyzer_report;
    report.clear();
    state.analyzer_passed = false;
    state.analyzer_route = route_index;

    const auto& routes = state.config.output_routes;
    if (route_index >= routes.size()) {
        report.push_back("FAIL: Station output was not found.");
        return;
    }
    const OutputRoute& route = routes[route_index];
    const ChannelProfile* profile = nullptr;
    // Takes the first profile whose name matches the route's channel name, whether or not that
    // profile is enabled.
    for (const auto& c : state.config.channels)
        if (c.name == route.channel_name) {
            profile = &c;
            break;
        }
    if (profile == nullptr) {
        report.push_back("FAIL: No station profile is assigned to this output.");
        return;
    }

    const std::string station_key = channel_identity_key(*profile);
    std::set<std::string> names;
    // Several profiles can share one station key. Their names together select the events, and the
    // label counts them.
    enabled_channel_names_for_key(state.config.channels, station_key, names);
    const std::string label = services_label(names.size());
    std::vector<ScheduleEvent> events = events_for_channels(state.guide_events, names);
    // Sorting lets front() and back() give the coverage span, feeds gaps_and_overlaps, and keeps
    // the preview in time order.
    sort_events_by_start(events);
    if (events.empty()) {
        report.push_back("FAIL: No imported events match the selected schedule '" + label + "'.");
        return;
    }
    const std::string display_name(channel_display_name(*profile));

    // Works on a copy, so state.config is untouched. The route's PSIP settings replace the global
    // ones, and only this station's channels are kept.
    AppConfig configuration = copy_app_config(state.config);
    configuration.psip = route.psip;
    keep_station_channels(configuration.channels, station_key);
    const psip::PsipBuildResult built = psip::build_psip_tables(configuration, events, true);

    std::size_t eit_sections = 0;
    std::size_t ett_sections = 0;
    // Sections are counted from the builder's summary lines by their "EIT-" and "ETT " prefixes.
    // Lines of three characters or fewer are skipped.
    for (const auto& line : built.table_summary) {
        if (line.size() <= 3) continue;
        if (line.rfind("EIT-", 0) == 0) ++eit_sections;
        if (line.rfind("ETT ", 0) == 0) ++ett_sections;
    }
    const PsipSettings& psip = route.psip;
    // With eit_count 4 the PID ranges run from start to start+3. With 0, each range shows start to
    // start.
    const std::uint32_t last_offset = psip.eit_count > 0 ? psip.eit_count - 1u : 0u;

    report.push_back("Station: " + display_name + "  " + std::to_string(profile->major) + "." +
                     std::to_string(profile->minor) + "  •  TSID " + std::to_string(psip.tsid));
    report.push_back("Schedule: " + label + "  •  " + std::to_string(events.size()) + " total events");
    report.push_back("Coverage: " + format_local_datetime_english(events.front().start, "%b %d, %Y %I:%M %p") +
                     " through " + format_local_datetime_english(events.back().end, "%b %d, %Y %I:%M %p"));
    report.push_back("Generated: " + std::to_string(eit_sections) + " EIT sections  •  " +
                     std::to_string(ett_sections) + " ETT sections  •  " + std::to_string(built.packet_count) +
                     " MPEG-TS packets");
    report.push_back("PIDs: PSIP 0x1FFB  •  EIT " + hex4(psip.eit_start_pid) + "–" +
                     hex4(psip.eit_start_pid + last_offset) + "  •  ETT " + hex4(psip.ett_start_pid) + "–" +
                     hex4(psip.ett_start_pid + last_offset));

    const Sequence sequence = gaps_and_overlaps(events);
    if (sequence.gaps > 0)
        report.push_back("WARN: " + std::to_string(sequence.gaps) + " gap(s) exist between scheduled programs.");
    if (sequence.overlaps > 0)
        report.push_back("WARN: " + std::to_string(sequence.overlaps) + " schedule overlap(s) were found.");
    std::size_t missing = 0;
    for (const auto& e : events)
        if (is_blank(e.description) && !has_library_description(state.config.program_library, e.title)) ++missing;
    if (missing > 0)
        report.push_back("WARN: " + std::to_string(missing) +
                         " event(s) have no extended description; ETT will use the program title.");
    for (auto& line : eit_overflow_warnings(configuration, events)) report.push_back(std::move(line));

    report.push_back("EVENT PREVIEW — start → end • duration • title");
    for (std::size_t i = 0; i < events.size() && i < kPreviewRows; ++i) {
        const ScheduleEvent& e = events[i];
        report.push_back(format_local_datetime_english(e.start, "%b %d %I:%M %p") + " → " +
                         format_local_datetime_english(e.end, "%I:%M %p") + "  •  " +
                         std::to_string(duration_minutes(e)) + " min  •  " + e.title);
    }
    if (events.size() > kPreviewRows)
        report.push_back("…and " + std::to_string(events.size() - kPreviewRows) + " additional events");

    // Only the builder's problems decide the verdict; warnings never fail a run.
    if (!built.problems.empty()) {
        for (const auto& problem : built.problems) report.push_back("FAIL: " + problem);
    } else {
        state.analyzer_passed = true;
        report.push_back("PASS: EIT/ETT structure, table sizes, MPEG sync bytes, and CRC values verified.");
        report.push_back(
            "NOTE: This validates Tolvane output locally; external equipment and over-the-air delivery are not "
            "verified.");
    }
    // Only runs that reached the build are logged.
    log_operation(state, std::string("PSIP ANALYZER — ") + (state.analyzer_passed ? "PASS" : "FAIL") + " — " +
                             display_name);
}

}  // namespace tolvane
