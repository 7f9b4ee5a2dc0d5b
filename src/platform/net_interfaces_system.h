#pragma once
// The system's own adapter enumeration (one side per system); callers go through
// net_enumerate_adapters, which tests can replace.

#include "platform/net_interfaces.h"

namespace tolvane::platform {

Result<std::vector<NetAdapterAddress>> net_system_adapters();

}  // namespace tolvane::platform
