#pragma once
// The Dashboard's attention list: channels without or running out of guide data, and
// outputs that should be sending but are not or that report send errors.

#include <string>
#include <vector>

#include "config/channel_profile.h"
#include "config/output_route.h"

namespace tolvane {

struct AppState;

struct StatusAlert {
    std::string text;
    bool critical = false;  // stops, or will soon stop, correct guide data on air

    bool operator==(const StatusAlert&) const = default;
};

// Channel alerts in channel order, then stopped wanted outputs, then outputs with send
// errors (both by route index). Reads the local wall clock once.
std::vector<StatusAlert> guide_status_alerts(const AppState& state);

// The label of a route on every page: "Local Loop Test" for the destination exactly
// "127.0.0.1", else the display name of the first profile named like the route's
// channel, else the route's own name.
std::string route_display_name(const OutputRoute& route, const std::vector<ChannelProfile>& channels);

}  // namespace tolvane
