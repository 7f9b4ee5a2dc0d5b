#pragma once
// The configuration the program runs with when it has no usable settings file, the
// template of the local loop route, and the move of legacy site outputs to routes.
// All three are pure.

#include <vector>

#include "config/app_config.h"

namespace tolvane {

AppConfig default_app_config();
// Unicast to 127.0.0.1:5000 with the PAT/PMT test wrapper, for an analyzer on this computer.
OutputRoute local_loop_route();
// One unlinked "UDP Multicast" route per site, in order; the sites stay as they are.
std::vector<OutputRoute> migrate_sites_to_routes(const std::vector<SiteOutput>& sites);

// The guide source a configuration without any gets.
GuideSource default_guide_source();

}  // namespace tolvane
