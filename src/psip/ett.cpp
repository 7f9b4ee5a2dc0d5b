// Extended Text Table of one event.
#include "psip/byte_writer.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"

namespace tolvane::psip {

// Writes the ETT body after the header that begin_section reserves: protocol_version, then the
// ETM_id, then the text's structure. The CRC is left for seal_section.
void detail::append_ett(Bytes& out, std::uint16_t table_id_extension, std::uint16_t source_id,
                        std::uint16_t event_id, std::string_view text_bytes) {
    // ETM_id: source_id, 14-bit event_id, and 10 for an event's ETM.
    const std::uint32_t etm_id = (static_cast<std::uint32_t>(source_id) << 16) |
                                 (static_cast<std::uint32_t>(event_id & 0x3FFF) << 2) | 0x2;
    const std::size_t at = begin_section(out);
    put_u8(out, 0x00);  // protocol_version
    // For example, source_id 3 and event_id 5 give ETM_id 0x00030016.
    put_u32(out, etm_id);
    append_string_structure(out, text_bytes);
    end_section(out, at, 0xCC, table_id_extension);
}

Bytes detail::encode_ett(std::uint16_t table_id_extension, std::uint16_t source_id, std::uint16_t event_id,
                         std::string_view text) {
    std::string converted;
    Bytes out;
    // The bytes may point into `converted`, which lives until append_ett has copied them into
    // `out`.
    append_ett(out, table_id_extension, source_id, event_id, string_bytes(text, converted));
    seal_section(out.data(), out.size());
    return out;
}

Bytes build_ett_section(const ChannelProfile& channel, const ScheduleEvent& event,
                        const std::vector<ProgramMetadata>& program_library) {
    // The channel's source_id doubles as the table_id_extension, so every ETT of one channel
    // shares it. The table-set build picks distinct extensions through EttExtensions instead.
    return detail::encode_ett(channel.source_id, channel.source_id, event_id_for(event),
                              extended_text_for(event, program_library));
}

}  // namespace tolvane::psip
