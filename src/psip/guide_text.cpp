// The texts of the guide tables: the ETT text and the multiple string structure.
#include "config/text.h"
#include "psip/byte_writer.h"
#include "psip/event_tables.h"
#include "psip/text_encoding.h"

namespace tolvane::psip {

std::string extended_text_for(const ScheduleEvent& event,
                              const std::vector<ProgramMetadata>& program_library) {
    for (const ProgramMetadata& entry : program_library) {
        if (!equals_ignore_ascii_case(entry.title, event.title)) continue;
        // Only the first matching entry counts; white space alone is a description.
        if (!entry.description.empty()) return entry.description;
        break;
    }
    if (!is_blank(event.description)) return event.description;
    return event.title;
}

Bytes multiple_string_structure(std::string_view text) {
    using namespace detail;
    // Mode 0x00 carries one byte per character (U+0000..U+00FF); other characters
    // become '?', so the 247-byte cut never splits a character.
    const std::string bytes = latin1_bytes(text);
    const std::size_t n = bytes.size() < MAX_STRING_BYTES ? bytes.size() : MAX_STRING_BYTES;
    Bytes out;
    out.reserve(8 + n);
    put_u8(out, 0x01);  // number_strings
    put_language_eng(out);
    put_u8(out, 0x01);  // number_segments
    put_u8(out, 0x00);  // compression_type: none
    put_u8(out, 0x00);  // mode
    put_u8(out, n);
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

}  // namespace tolvane::psip
