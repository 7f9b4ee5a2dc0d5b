#pragma once
// Unicode case mappings of UTF-8 texts: the full default lower case (final sigma included)
// and the simple upper case.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// The default lower-case form: every code point takes its lower-case mapping
// (U+0130 becomes two code points) and a capital sigma at the end of a word
// becomes a final sigma. Bytes that are not valid UTF-8 are kept as they are.
std::string full_lower_case(std::string_view text);

// The simple upper-case mapping of the Unicode Character Database (one code point to one
// code point; "ß" and other letters without a one-letter capital stay as they are).
std::uint32_t simple_upper_case(std::uint32_t code_point);

// The text with every letter in upper case by simple_upper_case, for texts the operator
// types, such as a call sign. Bytes that are not valid UTF-8 are kept as they are.
std::string to_upper_case(std::string_view text);

}  // namespace tolvane
