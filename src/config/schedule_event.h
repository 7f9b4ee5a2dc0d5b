#pragma once
// One program of one channel's guide, and the text forms of its values.

#include <string>
#include <string_view>
#include <vector>

#include "config/local_datetime.h"
#include "platform/result.h"

namespace tolvane {

namespace json {
class Reader;
class Writer;
}  // namespace json

struct ScheduleEvent {
    std::string channel;
    Weekday weekday = Weekday::Mon;
    LocalDateTime start;
    LocalDateTime end;
    std::string title;
    std::string description;

    bool operator==(const ScheduleEvent&) const = default;
};

// "Mon".."Sun".
std::string_view weekday_text(Weekday day);
// Short or long English names, ASCII case-insensitive; failure text
// "short or long weekday names expected".
Result<Weekday> parse_weekday(std::string_view text);

// "2026-09-01T08:00:00" with a 3/6/9-digit fraction only when not zero.
std::string format_local_datetime(const LocalDateTime& dt);
// The stored form's reader; failure texts "input is out of range",
// "input contains invalid characters", "premature end of input", "trailing input".
Result<LocalDateTime> parse_local_datetime(std::string_view text);

// guide-data.json: the list form (pretty, no final line break; "[]" when empty).
std::string write_schedule_events_json(const std::vector<ScheduleEvent>& events);
// The whole text; failure is the reader's text with " at line {} column {}".
Result<std::vector<ScheduleEvent>> read_schedule_events_json(std::string_view text);

// One event's object, and the list form, inside a containing text.
bool read_schedule_event(json::Reader& reader, ScheduleEvent& out);
void write_schedule_event_json(json::Writer& writer, const ScheduleEvent& event);
bool read_schedule_event_list(json::Reader& reader, std::vector<ScheduleEvent>& out);
void write_schedule_event_list(json::Writer& writer, const std::vector<ScheduleEvent>& events);

}  // namespace tolvane
