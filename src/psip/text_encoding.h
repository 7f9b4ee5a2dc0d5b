#pragma once
// Character conversions for the texts the tables carry (internal to src/psip).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::psip::detail {

// Code points of a UTF-8 text; each invalid sequence becomes U+FFFD.
std::vector<std::uint32_t> utf8_code_points(std::string_view text);

// UTF-16 code units (surrogate pairs beyond U+FFFF).
std::vector<std::uint16_t> utf16_units(std::string_view utf8);

bool is_ascii(std::string_view text);

// One byte per character for the multiple string structure's mode 0x00 (U+0000..U+00FF):
// ASCII passes unchanged, U+0080..U+00FF become their Latin-1 byte, anything else '?'.
std::string latin1_bytes(std::string_view utf8);

}  // namespace tolvane::psip::detail
