#pragma once
// The guide tables: EIT-k of one channel and one three-hour block, and the ETT of one
// event, with the rules they share (UTC times, event ids, texts, string structure).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "config/channel_profile.h"
#include "config/schedule_event.h"
#include "psip/section.h"

namespace tolvane::psip {

inline constexpr std::size_t MAX_STRING_BYTES = 247;
inline constexpr std::size_t MAX_EVENTS_PER_EIT = 12;

// Local start/end read with the computer's time-zone rules. A time that occurs twice
// gives the earlier instant for a start and the later for an end; a time skipped when
// clocks go forward is read with the offset in force before the change (02:30 in New
// York on the spring-forward night is 07:30 UTC). Fractions of a second are dropped.
std::int64_t event_start_utc_seconds(const ScheduleEvent& event);
std::int64_t event_end_utc_seconds(const ScheduleEvent& event);

// The event's length: the UTC end instant minus the UTC start instant, whole seconds,
// negative as 0 (full width), so a night with a clock change counts its real length.
std::uint64_t event_length_seconds(std::int64_t start_utc_seconds, std::int64_t end_utc_seconds);
std::uint64_t event_length_seconds(const ScheduleEvent& event);

// 14-bit event id, 1..16383, from the start minute and the title bytes.
std::uint16_t event_id_for(const ScheduleEvent& event);
std::uint16_t event_id_for(std::int64_t start_utc_seconds, std::string_view title);

// The text of the event's ETT: library description, else event description, else title.
std::string extended_text_for(const ScheduleEvent& event,
                              const std::vector<ProgramMetadata>& program_library);

// One string, one segment, "eng", uncompressed, at most 247 text bytes.
Bytes multiple_string_structure(std::string_view text);

Bytes build_eit_section(const ChannelProfile& channel,
                        const std::vector<const ScheduleEvent*>& events, bool ett_enabled);
Bytes build_ett_section(const ChannelProfile& channel, const ScheduleEvent& event,
                        const std::vector<ProgramMetadata>& program_library);

}  // namespace tolvane::psip
