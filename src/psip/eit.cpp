// Event Information Table of one channel and one three-hour block.
#include "psip/byte_writer.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/system_tables.h"

namespace tolvane::psip {

Bytes detail::encode_eit(std::uint16_t source_id, const std::vector<EitEntry>& entries,
                         bool ett_enabled) {
    Bytes payload;
    payload.reserve(2 + entries.size() * 40);
    put_u8(payload, 0x00);  // protocol_version
    put_u8(payload, entries.size());
    for (const EitEntry& e : entries) {
        const Bytes title = multiple_string_structure(e.title);
        put_u8(payload, 0xC0 | (e.event_id >> 8));
        put_u8(payload, e.event_id & 0xFF);
        put_u32(payload, utc_to_gps_seconds(e.start_utc));
        // ETM_location 01: an ETT for the event is sent in the same stream.
        put_u8(payload, 0xC0 | ((ett_enabled ? 1u : 0u) << 4) | ((e.length >> 16) & 0x0F));
        put_u8(payload, (e.length >> 8) & 0xFF);
        put_u8(payload, e.length & 0xFF);
        put_u8(payload, title.size());
        payload.insert(payload.end(), title.begin(), title.end());
        put_u16(payload, 0xF000);  // reserved, descriptors_length 0
    }
    return wrap_psip_section(0xCB, source_id, payload);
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
