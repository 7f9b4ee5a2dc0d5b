/*
 * Converts UTF-8 text for the tables into code points, UTF-16 units or one-byte Latin-1 text. Both
 * converters decode through utf8_code_points, which runs sanitize_utf8 first so its decoder can
 * rely on every lead byte and complete sequence.
 */
#include "psip/text_encoding.h"

#include "config/text.h"

namespace tolvane::psip::detail {
bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::vector<std::uint32_t> utf8_code_points(std::string_view text) {
    // After sanitising, every sequence is well formed.
    const std::string valid = sanitize_utf8(text);
    std::vector<std::uint32_t> out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const auto b0 = static_cast<unsigned char>(valid[i]);
        // The sequence length comes from the lead byte alone: below 0x80 it is one byte, below
        // 0xE0 two, below 0xF0 three, else four.
        std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        std::uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::vector<std::uint16_t> utf16_units(std::string_view utf8) {
    std::vector<std::uint16_t> out;
    for (std::uint32_t cp : utf8_code_points(utf8)) {
        if (cp >= 0x10000) {
            // For example, U+1F600 becomes 0xF600, and then D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 | (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

std::string latin1_bytes(std::string_view utf8) {
    // Pure ASCII is returned as it is, without decoding.
    if (is_ascii(utf8)) return std::string(utf8);
    std::string out;
    for (std::uint32_t cp : utf8_code_points(utf8))
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    return out;
}

}  // namespace tolvane::psip::detail
