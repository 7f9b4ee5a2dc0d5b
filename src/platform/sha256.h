#pragma once
// SHA-256 (FIPS 180-4) of bytes held in memory.

#include <string>
#include <string_view>

namespace tolvane::platform {

// The digest as 64 lower-case hexadecimal digits; empty only when the system's digest
// service fails.
std::string sha256_hex(std::string_view bytes);

}  // namespace tolvane::platform
