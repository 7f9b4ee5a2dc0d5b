#pragma once
// The Go Live page: choose an output route, confirm, start and stop its sender, and follow
// its send health, the runtimes of every running output and the newest operations.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/channel_profile.h"
#include "config/output_route.h"
#include "live/live_output.h"

namespace tolvane {

struct AppState;

void go_live_page(AppState& state);

// Healthy: a send stamped less than 2000 ms before now (a stamp in the future counts as
// now); never before the first send.
bool send_is_healthy(std::uint64_t last_send_unix_ms, std::int64_t now_unix_ms);
// "01:02:05"; hours grow past two digits ("100:00:00").
std::string format_send_runtime(std::uint64_t seconds);
// "0h 05m": whole hours, then whole minutes as two digits; seconds dropped.
std::string format_guide_runtime(std::uint64_t seconds);
// The CHANNEL cell of a running output: "Local Loop Test", the linked profile as
// "{display name}  {major}.{minor}", else the route's channel_name as stored.
std::string runtime_channel_label(const OutputRoute& route, const std::vector<ChannelProfile>& channels);
// The keys of running_outputs, in map order.
std::vector<std::uint64_t> running_route_indices(const std::map<std::uint64_t, RunningOutput>& running_outputs);

}  // namespace tolvane
