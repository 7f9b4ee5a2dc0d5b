/*
 * Filters guide events by channel, summarises their time span and per-channel continuity, and
 * orders events and the program library. The channel filters compare `channel` byte for byte and
 * keep guide order. count_gaps_and_overlaps uses event_refs_for_channel and then
 * sort_event_refs_by_start, so its pointers into `guide_events` are valid only while that vector
 * is unchanged. Both event sorts keep equal starts in their original order.
 */
#include "importer/guide_queries.h"

#include <algorithm>
#include <utility>

#include "config/unicode_case.h"

namespace tolvane {

std::vector<ScheduleEvent> events_for_channel(const std::vector<ScheduleEvent>& guide_events,
                                              std::string_view channel_name) {
    std::vector<ScheduleEvent> out;
    for (const ScheduleEvent& e : guide_events)
        if (e.channel == channel_name) out.push_back(e);
    return out;
}

std::vector<ScheduleEvent> events_for_channels(const std::vector<ScheduleEvent>& guide_events,
                                               const std::set<std::string>& channel_names) {
    std::vector<ScheduleEvent> out;
    // An empty name set returns at once, without scanning a guide in which nothing could match.
    if (channel_names.empty()) return out;
    for (const ScheduleEvent& e : guide_events)
        if (channel_names.count(e.channel) != 0) out.push_back(e);
    return out;
}

std::vector<const ScheduleEvent*> event_refs_for_channel(const std::vector<ScheduleEvent>& guide_events,
                                                         const ChannelProfile& profile) {
    std::vector<const ScheduleEvent*> out;
    for (const ScheduleEvent& e : guide_events)
        if (e.channel == profile.name) out.push_back(&e);
    return out;
}

std::optional<GuideCoverage> guide_coverage_range(const std::vector<ScheduleEvent>& guide_events) {
    if (guide_events.empty()) return std::nullopt;
    // Seeded from the first event, so no sentinel date is needed. Start and end are tracked
    // separately, so the latest end may belong to a different event than the earliest start.
    GuideCoverage range{guide_events.front().start, guide_events.front().end};
    for (const ScheduleEvent& e : guide_events) {
        range.earliest_start = std::min(range.earliest_start, e.start);
        range.latest_end = std::max(range.latest_end, e.end);
    }
    return range;
}

GapsAndOverlaps count_gaps_and_overlaps(const std::vector<ChannelProfile>& channels,
                                        const std::vector<ScheduleEvent>& guide_events) {
    GapsAndOverlaps totals;
    for (const ChannelProfile& profile : channels) {
        std::vector<const ScheduleEvent*> refs = event_refs_for_channel(guide_events, profile);
        // A channel with zero or one event has no consecutive pair to compare.
        if (refs.size() < 2) continue;
        sort_event_refs_by_start(refs);
        for (std::size_t i = 1; i < refs.size(); ++i) {
            const LocalDateTime& previous_end = refs[i - 1]->end;
            const LocalDateTime& next_start = refs[i]->start;
            // Only strict inequality counts, so an event that starts exactly at the previous end
            // is neither a gap nor an overlap. Example: the previous event ends at 10:00; a next
            // start of 10:05 adds a gap, and 09:50 adds an overlap. Each event is compared only
            // with its predecessor by start, not with the latest end seen so far.
            if (next_start > previous_end) ++totals.gaps;
            else if (next_start < previous_end) ++totals.overlaps;
        }
    }
    return totals;
}

void sort_events_by_start(std::vector<ScheduleEvent>& events) {
    const auto by_start = [](const ScheduleEvent& a, const ScheduleEvent& b) { return a.start < b.start; };
    // An already ordered list returns untouched, without building the key vector.
    if (std::is_sorted(events.begin(), events.end(), by_start)) return;
    // The starts are sorted together with each event's place, so that equal
    // starts keep their order; then every event is moved once, straight to its
    // place. Far cheaper for a long list than merging whole events, and it
    // needs no second list of events.
    struct Key {
        LocalDateTime start;
        std::size_t from;  // the place of the event that belongs here
    };
    std::vector<Key> keys;
    keys.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) keys.push_back(Key{events[i].start, i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        // Breaking ties on the original index makes the plain std::sort give a stable result.
        return a.start != b.start ? a.start < b.start : a.from < b.from;
    });
    // Each cycle of places is walked once; a place that is done points to itself.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].from == i) continue;
        // Example: the keys' `from` values are [2,0,1]. At i=0, event 0 is held, place 0 takes
        // event 2, and place 2 takes event 1. Place 1 then receives the held event, because its
        // `from` is 0. The result is [e2,e0,e1].
        ScheduleEvent held = std::move(events[i]);
        std::size_t at = i;
        for (;;) {
            const std::size_t from = keys[at].from;
            // Marking the place as done before moving the event lets the outer loop's self-check
            // skip it later.
            keys[at].from = at;
            if (from == i) {
                events[at] = std::move(held);
                break;
            }
            events[at] = std::move(events[from]);
            at = from;
        }
    }
}

void sort_event_refs_by_start(std::vector<const ScheduleEvent*>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const ScheduleEvent* a, const ScheduleEvent* b) { return a->start < b->start; });
}

void sort_program_library(std::vector<ProgramMetadata>& library) {
    // Each key is computed once; the stored titles stay as they are.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(library.size());
    for (std::size_t i = 0; i < library.size(); ++i) keys.emplace_back(full_lower_case(library[i].title), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ProgramMetadata> sorted;
    sorted.reserve(library.size());
    // Each index occurs in `keys` exactly once, so every program is moved out exactly once. The
    // moved-from entries are dropped when `library` is replaced.
    for (const auto& key : keys) sorted.push_back(std::move(library[key.second]));
    library = std::move(sorted);
}

}  // namespace tolvane
