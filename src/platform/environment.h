#pragma once
// Environment lookups. Read afresh on every call, so a change of the environment
// (tests point APPDATA at their own folders) takes effect at once.

#include <optional>
#include <string>

namespace tolvane::platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> environment_variable(const char* name);

}  // namespace tolvane::platform
