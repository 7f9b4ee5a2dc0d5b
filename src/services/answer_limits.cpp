/*
 * Bounds the texts of web-service answers. bounded_text cuts first by line feeds and then by code
 * points, counting only bytes that are not UTF-8 continuation bytes, so any cut lands on a
 * sequence start. The bound_ functions apply the fact and sentence limits field by field and drop
 * links that are too long.
 */
#include "services/answer_limits.h"

#include "config/text.h"

namespace tolvane {
namespace {

// Appended after a cut; it does not count toward max_chars.
constexpr std::string_view kEllipsis = "…";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if (!is_continuation_byte(c)) ++count;
    }
    return count;
}

void bound_link(std::string& link) {
    // An over-long link is cleared rather than shortened.
    if (code_points(link) > kLinkMaxChars) link.clear();
}

}  // namespace

std::string bounded_text(std::string_view text, TextBounds bounds) {
    // The end of the kept part: after max_lines lines, and after max_chars characters.
    std::size_t end = text.size();
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        // The max_lines-th line feed ends the kept part. For example, max_lines 2 on "a\nb\nc"
        // keeps "a\nb".
        if (lines == bounds.max_lines) {
            end = i;
            break;
        }
        ++lines;
    }
    std::size_t chars = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (is_continuation_byte(text[i])) continue;
        // i sits on a lead byte here, so the cut never splits a sequence.
        if (chars == bounds.max_chars) {
            end = i;
            break;
        }
        ++chars;
    }
    if (end == text.size()) return std::string(text);
    std::string out(text.substr(0, end));
    // No dangling line end before the ellipsis; nothing but blanks cut off needs none.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The ellipsis is added only when something other than blanks was cut off.
    if (!is_blank(text.substr(end))) out += kEllipsis;
    return out;
}

void bound_fcc_station_match(FccStationMatch& m) {
    for (std::string* fact : {&m.callsign, &m.facility_id, &m.licensed_city, &m.licensed_state, &m.frequency,
                              &m.service, &m.facility_type, &m.licensee, &m.status}) {
        *fact = bounded_text(*fact, kLookupFactBounds);
    }
    bound_link(m.source_url);
}

void bound_dma_lookup_match(DmaLookupMatch& m) {
    m.market = bounded_text(m.market, kLookupFactBounds);
    m.note = bounded_text(m.note, kLookupSentenceBounds);
    bound_link(m.source_url);
}

}  // namespace tolvane
