#pragma once
// Full Unicode default lower-case mapping of a UTF-8 text (final sigma included).

#include <string>
#include <string_view>

namespace tolvane {

// The default lower-case form: every code point takes its lower-case mapping
// (U+0130 becomes two code points) and a capital sigma at the end of a word
// becomes a final sigma. Bytes that are not valid UTF-8 are kept as they are.
std::string full_lower_case(std::string_view text);

}  // namespace tolvane
