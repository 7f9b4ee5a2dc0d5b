#pragma once
// Upper case for texts the operator types, such as a call sign.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// The simple upper-case mapping of the Unicode Character Database (one code point to one
// code point; "ß" and other letters without a one-letter capital stay as they are).
std::uint32_t simple_upper_case(std::uint32_t code_point);

// The text with every letter in upper case by simple_upper_case. Bytes that are not valid
// UTF-8 are kept as they are.
std::string to_upper_case(std::string_view text);

}  // namespace tolvane
