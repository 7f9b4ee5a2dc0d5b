// Event Information Table of one channel and one three-hour block.
#include "psip/byte_writer.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/system_tables.h"

namespace tolvane::psip {

// Writes the body after the header that begin_section reserves. The CRC is left for seal_section,
// which build_eit_section and the table-set build call once every byte is final.
void detail::append_eit(Bytes& out, std::uint16_t source_id, std::span<const EitEntry> entries,
                        bool ett_enabled) {
    const std::size_t at = begin_section(out);
    put_u8(out, 0x00);  // protocol_version
    // num_events_in_section is a single byte. The table-set build hands over at most
    // MAX_EVENTS_PER_EIT (12) entries per section.
    put_u8(out, entries.size());
    for (const EitEntry& e : entries) {
        // Two reserved bits are set, then the 14-bit event_id is split over two bytes: id 0x1234
        // gives 0xD2, 0x34.
        put_u8(out, 0xC0 | (e.event_id >> 8));
        put_u8(out, e.event_id & 0xFF);
        put_u32(out, utc_to_gps_seconds(e.start_utc));
        // ETM_location 01: an ETT for the event is sent in the same stream.
        put_u8(out, 0xC0 | ((ett_enabled ? 1u : 0u) << 4) | ((e.length >> 16) & 0x0F));
        // length_in_seconds is 20 bits wide. The low four bits of the byte above hold bits 16-19
        // and these two bytes hold the rest, so 0x12345 seconds gives 0x1, 0x23, 0x45.
        put_u8(out, (e.length >> 8) & 0xFF);
        put_u8(out, e.length & 0xFF);
        // The eight head bytes (count, three-byte language, segment count, compression, mode, byte
        // count) plus the title bytes. string_bytes cuts the title to 247 bytes, so the sum fits
        // in one byte.
        put_u8(out, 8 + e.title.size());  // title_length: the structure's size
        append_string_structure(out, e.title);
        put_u16(out, 0xF000);  // reserved, descriptors_length 0
    }
    // Closes the section opened at `at` with table_id 0xCB and the channel's source_id as its
    // extension.
    end_section(out, at, 0xCB, source_id);
}

// Builds one EIT section on its own, working out each event's time, id and title here instead of
// taking them from a table-set build's caches.
Bytes build_eit_section(const ChannelProfile& channel,
                        const std::vector<const ScheduleEvent*>& events, bool ett_enabled) {
    std::vector<detail::EitEntry> entries;
    // Sized before the loop so it never reallocates while the entries' title views point into its
    // strings.
    std::vector<std::string> converted(events.size());
    entries.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ScheduleEvent& event = *events[i];
        detail::EitEntry e;
        e.start_utc = event_start_utc_seconds(event);
        // The plain hashed id: colliding ids are not moved apart here.
        e.event_id = event_id_for(e.start_utc, event.title);
        e.length = event_length_seconds(event);
        e.title = detail::string_bytes(event.title, converted[i]);
        entries.push_back(e);
    }
    Bytes out;
    detail::append_eit(out, channel.source_id, entries, ett_enabled);
    detail::seal_section(out.data(), out.size());
    return out;
}

}  // namespace tolvane::psip
