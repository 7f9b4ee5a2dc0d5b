// Event Information Table of one channel and one three-hour block.
#include "psip/byte_writer.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/system_tables.h"

namespace tolvane::psip {

Bytes detail::encode_eit(std::uint16_t source_id, const std::vector<EitEntry>& entries,
                         bool ett_enabled) {
    std::size_t hint = 2;
    for (const EitEntry& e : entries) hint += 20 + (e.title.size() < MAX_STRING_BYTES ? e.title.size() : MAX_STRING_BYTES);
    Bytes payload = start_section(hint);
    put_u8(payload, 0x00);  // protocol_version
    put_u8(payload, entries.size());
    for (const EitEntry& e : entries) {
        put_u8(payload, 0xC0 | (e.event_id >> 8));
        put_u8(payload, e.event_id & 0xFF);
        put_u32(payload, utc_to_gps_seconds(e.start_utc));
        // ETM_location 01: an ETT for the event is sent in the same stream.
        put_u8(payload, 0xC0 | ((ett_enabled ? 1u : 0u) << 4) | ((e.length >> 16) & 0x0F));
        put_u8(payload, (e.length >> 8) & 0xFF);
        put_u8(payload, e.length & 0xFF);
        const std::size_t title_at = payload.size();
        put_u8(payload, 0);  // title_length, set below
        append_multiple_string_structure(payload, e.title);
        payload[title_at] = static_cast<std::uint8_t>(payload.size() - title_at - 1);
        put_u16(payload, 0xF000);  // reserved, descriptors_length 0
    }
    return finish_section(std::move(payload), 0xCB, source_id);
}

Bytes build_eit_section(const ChannelProfile& channel,
                        const std::vector<const ScheduleEvent*>& events, bool ett_enabled) {
    std::vector<detail::EitEntry> entries;
    entries.reserve(events.size());
    for (const ScheduleEvent* event : events) {
        detail::EitEntry e;
        e.start_utc = event_start_utc_seconds(*event);
        e.event_id = event_id_for(e.start_utc, event->title);
        e.length = event_length_seconds(*event);
        e.title = event->title;
        entries.push_back(e);
    }
    return detail::encode_eit(channel.source_id, entries, ett_enabled);
}

}  // namespace tolvane::psip
