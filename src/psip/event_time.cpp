// UTC instants, lengths and ids of schedule events.
#include "platform/clock.h"
#include "psip/event_tables.h"

namespace tolvane::psip {

std::int64_t event_start_utc_seconds(const ScheduleEvent& event) {
    // The earlier instant of a doubled time; a skipped time read with the offset in force
    // before the change.
    return platform::local_to_utc(naive_seconds(event.start)).earliest;
}

std::int64_t event_end_utc_seconds(const ScheduleEvent& event) {
    // The later instant of a doubled time; a skipped time as for the start.
    return platform::local_to_utc(naive_seconds(event.end)).latest;
}

std::uint64_t event_length_seconds(std::int64_t start_utc_seconds, std::int64_t end_utc_seconds) {
    const std::int64_t length = end_utc_seconds - start_utc_seconds;
    return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

std::uint64_t event_length_seconds(const ScheduleEvent& event) {
    return event_length_seconds(event_start_utc_seconds(event), event_end_utc_seconds(event));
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
