// The texts of the guide tables: the ETT text and the multiple string structure.
#include "config/text.h"
#include "psip/byte_writer.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/text_encoding.h"

namespace tolvane::psip {

std::string_view detail::choose_extended_text(const ScheduleEvent& event, const ProgramMetadata* match) {
    // Only the first matching entry counts; white space alone is a description.
    if (match && !match->description.empty()) return match->description;
    if (!is_blank(event.description)) return event.description;
    return event.title;
}

detail::ProgramLibraryIndex detail::index_program_library(const std::vector<ProgramMetadata>& program_library) {
    ProgramLibraryIndex index;
    index.reserve(program_library.size());
    for (const ProgramMetadata& entry : program_library) index.emplace(ascii_lower(entry.title), &entry);
    return index;
}

std::string_view detail::extended_text_for(const ScheduleEvent& event, const ProgramLibraryIndex& library) {
    const auto found = library.find(ascii_lower(event.title));
    return choose_extended_text(event, found == library.end() ? nullptr : found->second);
}

std::string extended_text_for(const ScheduleEvent& event,
                              const std::vector<ProgramMetadata>& program_library) {
    const ProgramMetadata* match = nullptr;
    for (const ProgramMetadata& entry : program_library) {
        if (equals_ignore_ascii_case(entry.title, event.title)) {
            match = &entry;
            break;
        }
    }
    return std::string(detail::choose_extended_text(event, match));
}

void detail::append_multiple_string_structure(Bytes& out, std::string_view text) {
    // Mode 0x00 carries one byte per character (U+0000..U+00FF); other characters
    // become '?', so the 247-byte cut never splits a character.
    std::string converted;
    if (!is_ascii(text)) {
        converted = latin1_bytes(text);
        text = converted;
    }
    const std::size_t n = text.size() < MAX_STRING_BYTES ? text.size() : MAX_STRING_BYTES;
    put_u8(out, 0x01);  // number_strings
    put_language_eng(out);
    put_u8(out, 0x01);  // number_segments
    put_u8(out, 0x00);  // compression_type: none
    put_u8(out, 0x00);  // mode
    put_u8(out, n);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes multiple_string_structure(std::string_view text) {
    Bytes out;
    out.reserve(8 + (text.size() < MAX_STRING_BYTES ? text.size() : MAX_STRING_BYTES));
    detail::append_multiple_string_structure(out, text);
    return out;
}

}  // namespace tolvane::psip
