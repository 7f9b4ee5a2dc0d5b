#pragma once
// Checks of the EIT and ETT PIDs a build would use (internal to src/psip).

#include <string>
#include <vector>

#include "config/channel_profile.h"
#include "config/output_route.h"

namespace tolvane::psip::detail {

// Appends one problem for each EIT-k / ETT-k PID outside 0x0010..0x1FFA, on the base
// PID 0x1FFB, shared by two guide tables, or equal to a PMT, PCR, video or audio PID of
// an enabled channel. Checks only the PIDs the settings actually send.
void check_guide_pids(const PsipSettings& settings, const std::vector<ChannelProfile>& channels,
                      std::vector<std::string>& problems);

}  // namespace tolvane::psip::detail
