#pragma once
// The PSIP analyzer: builds one output route's stream as an output start would (with
// the PAT and PMT test wrapper) and reports on it, line by line, in the application state.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/channel_profile.h"

namespace tolvane {

struct AppState;

// Writes analyzer_report, analyzer_route and analyzer_passed, and logs the outcome of
// a run that got as far as building the stream.
void run_psip_analyzer(AppState& state, std::uint64_t route_index);

// Adds the name of every enabled profile whose station key is the key.
void enabled_channel_names_for_key(const std::vector<ChannelProfile>& channels, std::string_view station_key,
                                   std::set<std::string>& names);

// "{} service{}": 1 service, 3 services, 0 services.
std::string services_label(std::size_t count);

}  // namespace tolvane
