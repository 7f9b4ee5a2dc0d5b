#pragma once
// Selecting, summarising and ordering guide events and the program library.
// An event belongs to a channel when its `channel` equals the name byte for byte.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "config/channel_profile.h"
#include "config/schedule_event.h"

namespace tolvane {

// Copies of the events of one channel, in guide order.
std::vector<ScheduleEvent> events_for_channel(const std::vector<ScheduleEvent>& guide_events,
                                              std::string_view channel_name);
// Copies of the events whose channel is one of the names, in guide order.
std::vector<ScheduleEvent> events_for_channels(const std::vector<ScheduleEvent>& guide_events,
                                               const std::set<std::string>& channel_names);
// References to the events of a channel profile, in guide order; valid while
// `guide_events` is not changed.
std::vector<const ScheduleEvent*> event_refs_for_channel(const std::vector<ScheduleEvent>& guide_events,
                                                         const ChannelProfile& profile);

struct GuideCoverage {
    LocalDateTime earliest_start;
    LocalDateTime latest_end;
};
// None for an empty guide; else the smallest start and the largest end over all events.
std::optional<GuideCoverage> guide_coverage_range(const std::vector<ScheduleEvent>& guide_events);

struct GapsAndOverlaps {
    std::uint64_t gaps = 0;
    std::uint64_t overlaps = 0;
};
// Per channel profile (enabled or not), consecutive programs by start: a later
// start than the previous end is a gap, an earlier one an overlap.
GapsAndOverlaps count_gaps_and_overlaps(const std::vector<ChannelProfile>& channels,
                                        const std::vector<ScheduleEvent>& guide_events);

// Stable ascending sorts by start; equal starts keep their order.
void sort_events_by_start(std::vector<ScheduleEvent>& events);
void sort_event_refs_by_start(std::vector<const ScheduleEvent*>& events);
// Stable ascending sort by the full Unicode lower-case form of the title,
// compared byte by byte as UTF-8.
void sort_program_library(std::vector<ProgramMetadata>& library);

}  // namespace tolvane
