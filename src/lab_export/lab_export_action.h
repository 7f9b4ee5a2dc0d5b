#pragma once
// The ATSC 3.0 laboratory export as the operator runs it: which routes can be chosen,
// and the export of one route's station into a folder picked in a native dialog.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_config.h"

namespace tolvane {

struct AppState;

// (route index, label) of every route except the local loop route, in configuration
// order. Label: "{display name} {major}.{minor} — {broadcast_standard}" for a route with a
// station profile, else the route's name.
std::vector<std::pair<std::uint64_t, std::string>> atsc3_lab_station_entries(const AppConfig& config);

// The first profile (configuration order) whose name equals the route's channel_name
// byte for byte; nothing when none does.
const ChannelProfile* lab_station_profile(const AppConfig& config, const OutputRoute& route);

// Every character that is not an ASCII letter, digit or "_" becomes one "-".
std::string sanitize_identifier(std::string_view text);
// "Tolvane-ATSC3-Lab-{}" with the sanitized display name, "-" trimmed from both ends.
std::string lab_package_folder_name(const ChannelProfile& profile);

// Checks the route, picks the events (the guide channel's, else the temporary demo
// schedule), asks for a folder and writes the package there; the outcome goes to
// status_message and the operations log. A cancelled folder picker changes nothing.
void export_atsc3_lab_package(AppState& state, std::uint64_t route_index);

}  // namespace tolvane
