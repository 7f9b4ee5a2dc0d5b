#pragma once
// The system's handler for web links (one side per system); callers go through
// open_with_system, which checks the scheme and which tests can replace.

#include <string>

namespace tolvane::platform {

// Hands the link over without a command interpreter and without waiting; failures are ignored.
void open_link_with_system_handler(const std::string& link);

}  // namespace tolvane::platform
