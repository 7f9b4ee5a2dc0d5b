// UTC instants, lengths and ids of schedule events.
#include "platform/clock.h"
#include "psip/event_tables.h"

namespace tolvane::psip {

std::int64_t event_start_utc_seconds(const ScheduleEvent& event) {
    const std::int64_t local = naive_seconds(event.start);
    const platform::LocalToUtc r = platform::local_to_utc(local);
    // The earlier instant of a doubled time; a skipped time is read as UTC.
    return r.kind == platform::LocalTimeKind::Nonexistent ? local : r.earliest;
}

std::optional<std::int64_t> event_end_utc_if_exists(const ScheduleEvent& event) {
    const platform::LocalToUtc r = platform::local_to_utc(naive_seconds(event.end));
    if (r.kind == platform::LocalTimeKind::Nonexistent) return std::nullopt;
    return r.latest;  // the later instant of a doubled time
}

std::int64_t event_end_utc_seconds(const ScheduleEvent& event) {
    return event_end_utc_if_exists(event).value_or(naive_seconds(event.end));
}

std::uint64_t event_length_seconds(const ScheduleEvent& event) {
    const std::int64_t length = naive_seconds(event.end) - naive_seconds(event.start);
    return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

std::uint16_t event_id_for(std::int64_t start_utc_seconds, std::string_view title) {
    // Integer division truncates toward zero, as the id's definition asks.
    std::uint16_t h = static_cast<std::uint16_t>(start_utc_seconds / 60);
    for (char c : title) h = static_cast<std::uint16_t>(h * 33u + static_cast<unsigned char>(c));
    const std::uint16_t id = h & 0x3FFF;
    return id == 0 ? 1 : id;
}

std::uint16_t event_id_for(const ScheduleEvent& event) {
    return event_id_for(event_start_utc_seconds(event), event.title);
}

}  // namespace tolvane::psip
