// Master Guide Table: lists the TVCT and every EIT-k / event ETT-k with its PID.
#include "psip/byte_writer.h"
#include "psip/system_tables.h"

namespace tolvane::psip {
namespace {

// Writes one table entry. A type missing from `facts` goes out with a default-made MgtTableFacts.
void put_entry(Bytes& out, unsigned table_type, unsigned pid, const MgtFacts& facts) {
    using namespace detail;
    const auto found = facts.find(static_cast<std::uint16_t>(table_type));
    const MgtTableFacts f = found == facts.end() ? MgtTableFacts{} : found->second;
    put_u16(out, table_type);
    put_pid(out, pid);
    // Three reserved bits sit above the 5-bit version, so a version of 33 would go out as 1.
    put_u8(out, 0xE0 | (f.version & 0x1F));  // reserved, table_type_version_number
    put_u32(out, f.number_bytes);            // summed size of the type's sections
    put_u16(out, 0xF000);                    // reserved, table_type_descriptors_length 0
}

}  // namespace

// Writes the entries in the order TVCT, then EIT-0, ETT-0, EIT-1, ETT-1 and so on, which
// listed_slots in the table-set build follows too. count is the number of entries written.
Bytes detail::mgt_payload(const PsipSettings& settings, const MgtFacts& facts) {
    unsigned count = 0;
    Bytes entries;
    if (settings.send_tvct) {
        // Table type 0x0000, the TVCT, is carried on the base PID.
        put_entry(entries, 0x0000, PSIP_BASE_PID, facts);
        ++count;
    }
    if (settings.send_eit) {
        for (unsigned k = 0; k < settings.eit_count; ++k) {
            // Type 0x0100 + k goes on eit_start_pid + k. With eit_start_pid 0x1D00, EIT-2 gets
            // type 0x0102 on PID 0x1D02.
            put_entry(entries, 0x0100 + k, settings.eit_start_pid + k, facts);
            ++count;
            if (settings.ett_enabled) {
                put_entry(entries, 0x0200 + k, settings.ett_start_pid + k, facts);
                ++count;
            }
        }
    }
    Bytes payload;
    // Five bytes sit beside the entries: protocol_version, the two-byte count and the two-byte
    // descriptors field.
    payload.reserve(entries.size() + 5);
    put_u8(payload, 0x00);  // protocol_version
    put_u16(payload, count);
    payload.insert(payload.end(), entries.begin(), entries.end());
    put_u16(payload, 0xF000);  // reserved, descriptors_length 0
    return payload;
}

Bytes build_mgt_section(const PsipSettings& settings, const MgtFacts& facts) {
    // table_id 0xC7 with extension 0.
    return wrap_psip_section(0xC7, 0x0000, detail::mgt_payload(settings, facts));
}

}  // namespace tolvane::psip
