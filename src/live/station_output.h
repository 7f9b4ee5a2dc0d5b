#pragma once
// Starting and stopping the live output of output routes on behalf of the operator,
// the start-up sequence, the watchdog, restores and updates. GUI thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/channel_profile.h"

namespace tolvane {

struct AppState;

void start_station_output(AppState& state, std::uint64_t route_index, std::string_view reason);
void stop_station_output(AppState& state, std::uint64_t route_index, std::string_view reason);
void stop_all_outputs(AppState& state, std::string_view reason);

}  // namespace tolvane
