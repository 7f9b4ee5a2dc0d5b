// The Linux side; the Windows side is in environment_win32.cpp.
#ifndef _WIN32

#include "platform/environment.h"

#include <cstdlib>

namespace tolvane::platform {

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace tolvane::platform

#endif  // !_WIN32
