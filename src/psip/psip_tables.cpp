#include "psip/psip_tables.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/clock.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/guide_pids.h"
#include "psip/system_tables.h"

namespace tolvane::psip {
namespace {

// An event with its UTC instants worked out once per build.
struct TimedEvent {
    const ScheduleEvent* event = nullptr;
    std::int64_t start_utc = 0;
    std::int64_t end_utc = 0;   // a skipped local end read as UTC (block test)
    bool end_exists = true;     // false: the local end is skipped by the clock
};

// Local-to-UTC conversions of one build, remembered by wall-clock second: schedules
// share their times across events and channels, and each lookup costs several
// calls into the C library's zone code.
struct UtcConverter {
    std::unordered_map<std::int64_t, platform::LocalToUtc> cache;

    const platform::LocalToUtc& convert(std::int64_t local) {
        auto it = cache.find(local);
        if (it == cache.end()) it = cache.emplace(local, platform::local_to_utc(local)).first;
        return it->second;
    }

    TimedEvent time(const ScheduleEvent& event) {
        TimedEvent t;
        t.event = &event;
        const std::int64_t start = naive_seconds(event.start);
        const platform::LocalToUtc& s = convert(start);
        t.start_utc = s.kind == platform::LocalTimeKind::Nonexistent ? start : s.earliest;
        const std::int64_t end = naive_seconds(event.end);
        const platform::LocalToUtc& e = convert(end);
        t.end_exists = e.kind != platform::LocalTimeKind::Nonexistent;
        t.end_utc = t.end_exists ? e.latest : end;
        return t;
    }
};

std::vector<TimedEvent> time_events(const std::vector<ScheduleEvent>& events) {
    UtcConverter converter;
    std::vector<TimedEvent> out;
    out.reserve(events.size());
    for (const ScheduleEvent& e : events) out.push_back(converter.time(e));
    return out;
}

std::int64_t time_base_of(const std::vector<TimedEvent>& events, std::int64_t now) {
    if (events.empty()) return now;
    bool upcoming = false;
    std::int64_t earliest = events.front().start_utc;
    for (const TimedEvent& e : events) {
        if (e.end_exists && e.start_utc <= now && now < e.end_utc) return now;  // running
        if (e.start_utc > now) upcoming = true;
        if (e.start_utc < earliest) earliest = e.start_utc;
    }
    // Only past events: count the blocks from the earliest start so an old schedule
    // still fills the guide.
    return upcoming ? now : earliest;
}

bool overlaps(const TimedEvent& e, std::int64_t block_start, std::int64_t block_end) {
    return e.start_utc < block_end && e.end_utc > block_start;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t current_unix_second() {
    return floor_div(platform::now_unix_ns(), 1'000'000'000);
}

// The settings switches that contradict each other; at most one text.
void check_switches(const PsipSettings& s, std::vector<std::string>& problems) {
    if (s.ett_enabled && !s.send_eit)
        problems.push_back("ETT is enabled while EIT is disabled");
    else if (s.send_eit && !s.send_mgt)
        problems.push_back("EIT is enabled without MGT signaling");
}

// The guide sections of one channel; returns its guide seconds.
std::uint64_t add_channel_guide(const AppConfig& configuration, const ChannelProfile& channel,
                                const std::vector<const TimedEvent*>& channel_events,
                                const detail::ProgramLibraryIndex& library,
                                std::int64_t first_block, std::vector<PsipSection>& sections,
                                std::size_t& guide_event_count) {
    const PsipSettings& settings = configuration.psip;
    if (!settings.send_eit) return 0;
    std::unordered_set<std::uint16_t> seen_ids;
    std::uint64_t guide_seconds = 0;
    std::vector<const TimedEvent*> selected;
    std::vector<detail::EitEntry> entries;
    for (std::uint32_t k = 0; k < settings.eit_count; ++k) {
        const std::int64_t block_start = (first_block + k) * EIT_BLOCK_SECONDS;
        const std::int64_t block_end = block_start + EIT_BLOCK_SECONDS;
        selected.clear();
        for (const TimedEvent* e : channel_events) {
            if (!overlaps(*e, block_start, block_end)) continue;
            selected.push_back(e);
            if (selected.size() == MAX_EVENTS_PER_EIT) break;
        }

        entries.clear();
        for (const TimedEvent* e : selected) {
            detail::EitEntry entry;
            entry.start_utc = e->start_utc;
            entry.event_id = event_id_for(e->start_utc, e->event->title);
            entry.length = event_length_seconds(*e->event);
            entry.title = e->event->title;
            if (seen_ids.insert(entry.event_id).second) {
                ++guide_event_count;
                guide_seconds += entry.length;
            }
            entries.push_back(entry);
        }
        const std::uint16_t eit_pid = static_cast<std::uint16_t>(settings.eit_start_pid + k);
        sections.push_back({"EIT-" + std::to_string(k) + " " + channel.name, eit_pid,
                            detail::encode_eit(channel.source_id, entries, settings.ett_enabled)});
        if (!settings.ett_enabled) continue;
        const std::uint16_t ett_pid = static_cast<std::uint16_t>(settings.ett_start_pid + k);
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const std::uint16_t id = entries[i].event_id;
            sections.push_back(
                {"ETT " + channel.name + " " + std::to_string(id), ett_pid,
                 detail::encode_ett(channel.source_id, id,
                                    detail::extended_text_for(*selected[i]->event, library))});
        }
    }
    return guide_seconds;
}

}  // namespace

bool event_overlaps_window(const ScheduleEvent& event, std::int64_t block_start,
                           std::int64_t block_end) {
    return event_start_utc_seconds(event) < block_end && event_end_utc_seconds(event) > block_start;
}

std::vector<const ScheduleEvent*> events_in_window(const std::vector<ScheduleEvent>& events,
                                                   const ChannelProfile& channel,
                                                   std::int64_t block_start,
                                                   std::int64_t block_end) {
    std::vector<const ScheduleEvent*> out;
    for (const ScheduleEvent& e : events) {
        if (e.channel != channel.name || !event_overlaps_window(e, block_start, block_end)) continue;
        out.push_back(&e);
        if (out.size() == MAX_EVENTS_PER_EIT) break;
    }
    return out;
}

std::int64_t psip_time_base(const std::vector<ScheduleEvent>& events, std::int64_t now) {
    return time_base_of(time_events(events), now);
}

PsipBuildResult build_psip_tables(const AppConfig& configuration,
                                  const std::vector<ScheduleEvent>& events,
                                  bool include_psi_test_wrapper) {
    const PsipSettings& settings = configuration.psip;
    const std::int64_t now = current_unix_second();
    std::vector<PsipSection> sections;
    // At most: PAT, STT, MGT, TVCT, and per channel a PMT and eit_count blocks of an EIT
    // with up to twelve ETTs.
    std::size_t enabled = 0;
    for (const ChannelProfile& c : configuration.channels) enabled += c.enabled ? 1 : 0;
    sections.reserve(4 + enabled * (1 + std::size_t{settings.eit_count} * (1 + MAX_EVENTS_PER_EIT)));

    if (include_psi_test_wrapper)
        sections.push_back({"PAT", 0x0000, build_pat_section(settings, configuration.channels)});
    if (settings.send_stt) sections.push_back({"STT", PSIP_BASE_PID, build_stt_section(now)});
    if (settings.send_mgt) sections.push_back({"MGT", PSIP_BASE_PID, build_mgt_section(settings)});
    if (settings.send_tvct)
        sections.push_back({"TVCT", PSIP_BASE_PID, build_tvct_section(settings, configuration.channels)});

    const std::vector<TimedEvent> timed = time_events(events);
    const std::int64_t first_block = floor_div(time_base_of(timed, now), EIT_BLOCK_SECONDS);

    // Each channel's events in list order, found by exact name.
    std::unordered_map<std::string_view, std::vector<const TimedEvent*>> by_channel;
    for (const TimedEvent& e : timed) by_channel[e.event->channel].push_back(&e);
    static const std::vector<const TimedEvent*> kNoEvents;

    const detail::ProgramLibraryIndex library = detail::index_program_library(configuration.program_library);
    PsipBuildResult result;
    for (const ChannelProfile& channel : configuration.channels) {
        if (!channel.enabled) continue;
        if (include_psi_test_wrapper)
            sections.push_back({"PMT " + channel.name, channel.pmt_pid, build_pmt_section(channel)});
        const auto found = by_channel.find(channel.name);
        const auto& channel_events = found == by_channel.end() ? kNoEvents : found->second;
        result.channel_guide_seconds.push_back(add_channel_guide(
            configuration, channel, channel_events, library, first_block, sections,
            result.guide_event_count));
    }

    check_switches(settings, result.problems);
    detail::check_guide_pids(settings, configuration.channels, result.problems);
    AssembledStream assembled = assemble_transport_stream(sections, result.problems);
    result.transport_stream = std::move(assembled.transport_stream);
    result.table_summary = std::move(assembled.table_summary);
    result.packet_count = assembled.packet_count;
    return result;
}

}  // namespace tolvane::psip
