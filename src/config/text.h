#pragma once
// Text helpers shared by every subsystem.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// True for the code points of the Unicode White_Space property.
bool is_white_space(std::uint32_t code_point);
// Removes characters of the Unicode White_Space property from both ends of a UTF-8 text.
std::string_view trim_white_space(std::string_view text);
// True when the text holds nothing but Unicode White_Space characters.
bool is_blank(std::string_view text);

// ASCII-only case folding and comparison (A-Z only), as the records' lookups use.
std::string ascii_lower(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// The value of one hexadecimal digit (either case), or -1 when the character is none.
int hex_value(char c);

// Decodes the UTF-8 sequence that starts at text[at] into code_point; returns its
// length in bytes, or 0 when the bytes there are not a valid sequence.
std::size_t decode_utf8(std::string_view text, std::size_t at, std::uint32_t& code_point);
// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, std::uint32_t code_point);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitize_utf8(std::string_view text);
// The size sanitize_utf8 would give the text, found without building it.
std::size_t sanitized_utf8_size(std::string_view text);
bool is_valid_utf8(std::string_view text);

// Checks a UTF-8 text that arrives in pieces, as from a file read piece by
// piece; a character may be split between two pieces.
struct Utf8PieceCheck {
    bool valid = true;
    std::string held;  // the start of a character that the next piece completes

    void take(std::string_view piece);
    // True when every piece was UTF-8 and no character was left unfinished.
    bool finish() const { return valid && held.empty(); }
};

}  // namespace tolvane
