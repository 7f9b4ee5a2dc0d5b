#pragma once
// Full Unicode lower-casing of UTF-8 text, used to match route names to channels.

#include <string>
#include <string_view>

namespace tolvane {

// Lower-cases every character by the Unicode case tables, including the two
// context rules of full lower-casing: U+0130 becomes "i" with U+0307, and a capital
// sigma at the end of a word becomes the final sigma. Invalid bytes are kept.
std::string unicode_lower(std::string_view text);

}  // namespace tolvane
