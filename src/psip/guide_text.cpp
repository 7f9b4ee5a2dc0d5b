// The texts of the guide tables: the ETT text and the multiple string structure.
#include "config/text.h"
#include "psip/byte_writer.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/text_encoding.h"

namespace tolvane::psip {

// Shared by the indexed lookup and the walking lookup, so both pick alike. The view points into
// `match` or `event`, which must outlive it.
std::string_view detail::choose_extended_text(const ScheduleEvent& event, const ProgramMetadata* match) {
    // Only the first matching entry counts; white space alone is a description.
    if (match && !match->description.empty()) return match->description;
    if (!is_blank(event.description)) return event.description;
    return event.title;
}

detail::ProgramLibraryIndex detail::index_program_library(const std::vector<ProgramMetadata>& program_library) {
    ProgramLibraryIndex index;
    index.reserve(program_library.size());
    // emplace keeps an existing key, so of two entries whose titles fold alike, the first in the
    // library wins.
    for (const ProgramMetadata& entry : program_library) index.emplace(ascii_lower(entry.title), &entry);
    return index;
}

std::string_view detail::extended_text_for(const ScheduleEvent& event, const ProgramLibraryIndex& library) {
    // The title is folded the same way index_program_library folded the keys.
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
    // Copies the chosen text, since the view points into the event or the library.
    return std::string(detail::choose_extended_text(event, match));
}

std::string_view detail::string_bytes(std::string_view text, std::string& storage) {
    // Mode 0x00 carries one byte per character (U+0000..U+00FF); other characters
    // become '?', so the 247-byte cut never splits a character.
    if (!is_ascii(text)) {
        // The returned view now points into `storage`, so the caller must keep it alive as long as
        // the view.
        storage = latin1_bytes(text);
        text = storage;
    }
    // Text of up to 247 bytes is returned whole. ASCII input is never copied, and its view points
    // into the caller's text.
    return text.substr(0, MAX_STRING_BYTES);
}

void detail::append_string_structure(Bytes& out, std::string_view bytes) {
    put_u8(out, 0x01);  // number_strings
    put_language_eng(out);
    put_u8(out, 0x01);  // number_segments
    put_u8(out, 0x00);  // compression_type: none
    put_u8(out, 0x00);  // mode
    // number_bytes is one byte, which string_bytes keeps at 247 or below.
    put_u8(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void detail::append_multiple_string_structure(Bytes& out, std::string_view text) {
    std::string converted;
    append_string_structure(out, string_bytes(text, converted));
}

Bytes multiple_string_structure(std::string_view text) {
    Bytes out;
    // Room for the eight head bytes plus the text as given, capped at 247.
    out.reserve(8 + (text.size() < MAX_STRING_BYTES ? text.size() : MAX_STRING_BYTES));
    detail::append_multiple_string_structure(out, text);
    return out;
}

void detail::GuideTextCache::use_with(const std::vector<ScheduleEvent>& events,
                                      const std::vector<ProgramMetadata>& program_library) {
    // The same addresses and sizes are taken to mean the same lists, so the index and the texts
    // already worked out are kept. A reallocated or resized event list or library starts
    // everything over.
    if (bound_ && events_ == events.data() && event_count_ == events.size() && library_ == program_library.data() &&
        library_size_ == program_library.size())
        return;
    bound_ = true;
    events_ = events.data();
    event_count_ = events.size();
    library_ = program_library.data();
    library_size_ = program_library.size();
    index_ = index_program_library(program_library);
    // Every entry is marked not ready; texts() fills each one on its first use.
    texts_.assign(events.size(), Texts{});
    // Cleared only after texts_ is reset, because only texts_ holds views into it.
    converted_.clear();
}

const detail::GuideTextCache::Texts& detail::GuideTextCache::texts(std::size_t index) {
    // index must be below the event count given to use_with.
    Texts& t = texts_[index];
    if (!t.ready) {
        // ASCII texts are used where they are; converted ones are kept here.
        const auto keep = [this](std::string_view text) {
            std::string converted;
            const std::string_view bytes = string_bytes(text, converted);
            // An empty `converted` means string_bytes used the text in place, so its view is
            // returned as it is.
            if (converted.empty()) return bytes;
            // The deque keeps its strings at fixed addresses as it grows, so earlier views stay
            // valid. The view is cut again because the view from string_bytes pointed into the
            // moved-from local.
            return std::string_view(converted_.emplace_back(std::move(converted))).substr(0, MAX_STRING_BYTES);
        };
        const ScheduleEvent& event = events_[index];
        t.title = keep(event.title);
        // The chosen text is a view into the event or the library, both of which use_with requires
        // to stay unchanged.
        t.extended = keep(extended_text_for(event, index_));
        t.ready = true;
    }
    return t;
}

}  // namespace tolvane::psip
