#pragma once
// The system's own wall clock (one side per system); callers go through now_unix_ns,
// which tests can replace or move.

#include <cstdint>

namespace tolvane::platform {

// Nanoseconds since the Unix epoch (UTC), as the system clock reads them.
std::int64_t system_now_unix_ns();

}  // namespace tolvane::platform
