#pragma once
// The Manage subchannels page: one station at a time, its virtual services edited in place,
// their guides opened in the Schedule Builder, subchannels added and removed.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/app_config.h"

namespace tolvane {

struct AppState;

void manage_subchannels_page(AppState& state);

// The channel names linked to a route that is not the local loop route: a profile so named
// is its station's main channel.
std::set<std::string> external_route_names(const std::vector<OutputRoute>& routes);
// (profile index, "{display name}  {major}.{minor}") of every main channel, in order.
std::vector<std::pair<std::uint64_t, std::string>> station_selector_entries(
    const std::vector<ChannelProfile>& channels, const std::set<std::string>& external_names);
// The first of the station's profiles that is a main channel.
std::optional<std::uint64_t> find_selected_name(const std::vector<ChannelProfile>& channels,
                                                const std::vector<std::uint64_t>& station_channel_indices,
                                                const std::set<std::string>& external_names);

// The page's removal request: refused while any output runs; otherwise removes the profile
// (with its events and local loop route), selects the station's main channel (`main_name`)
// where it stands after the removal, and saves the settings.
void remove_subchannel(AppState& state, std::uint64_t index, const std::optional<std::string>& main_name);

}  // namespace tolvane
