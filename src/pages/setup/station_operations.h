#pragma once
// Adding and removing stations and subchannels in the in-memory configuration, and the
// station lookups the pages share.
//
// A station is the set of channel profiles that share one station key
// (channel_identity_key), with the output routes linked to them by channel_name. The local
// loop route (destination exactly "127.0.0.1") never counts as a station route. Names are
// compared as exact byte strings. GUI thread only; nothing here draws.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "config/schedule_event.h"
#include "importer/guide_status.h"  // route_display_name, the label of a route on every page
#include "platform/result.h"

namespace tolvane {

struct AppState;

inline constexpr const char* kLocalLoopDestination = "127.0.0.1";
inline constexpr const char* kLocalLoopRouteName = "Local Loop Test";

// Destination exactly "127.0.0.1" (no trimming: " 127.0.0.1" is a station route).
bool is_local_loop_route(const OutputRoute& route);

// ---- Numbering and new records ------------------------------------------------------

// The number of a new station: the smallest n from 1 whose "Station {n}" no profile bears
// or has as station key ("station:Station {n}") and no route links (channel_name or
// guide_channel).
std::uint16_t next_station_number(const AppConfig& config);

// A channel name no profile bears and no route links: the name itself, else the name with
// " (2)", " (3)", … appended.
std::string unused_channel_name(const AppConfig& config, const std::string& name);

// The local test route of a station: "Local Loop Test", UDP Unicast to 127.0.0.1:5000 from
// 127.0.0.1 with the PAT/PMT wrapper, linked (channel and guide) to the profile name, with
// a copy of the configuration's PSIP template.
OutputRoute new_local_loop_route(const AppConfig& config, const std::string& channel_name);

// The PIDs of a new profile.
struct NewProfilePids {
    std::uint16_t pmt_pid = 0;
    std::uint16_t pcr_pid = 0;  // video_pid is the same PID
    std::uint16_t video_pid = 0;
    std::uint16_t audio_pid = 0;
};

// Settles the PIDs the numbering formulas gave a new profile of the station with this key
// and program number. A PID outside 16-8190, or already used in the station (its profiles'
// PMT, PCR, video and audio PIDs, the base PID 0x1FFB, the EIT and ETT PIDs of the routes
// linked to its profiles and of extra_route_psip), takes the lowest free PID from 48 (PMT)
// or 256 (PCR and video); audio then takes the lowest free PID above video. Program number 2
// never gets PMT 0x3A or PCR 0x104, which start-up repair would rewrite to 0x94 and 0x164:
// it gets PMT 0x94 and PCR/video 0x164 with audio 0x165 instead.
NewProfilePids settle_new_profile_pids(const AppConfig& config, std::string_view station_key,
                                       std::uint16_t program_number, NewProfilePids formula,
                                       const std::vector<PsipSettings>& extra_route_psip = {});

// ---- Operations ----------------------------------------------------------------------

// "+ Add a station": appends the profile "Station {n}" (n = next_station_number), on an
// empty channel list first a local loop route for it, then its route "Station {n} Output";
// opens the guided setup on that route. Saves nothing and sets no status.
void add_station(AppState& state);

// Adds a subchannel (next minor, next program number and source id, new PIDs) to the
// station of the profile at source_index and saves the settings: "Subchannel {}.{} added to
// {}." (a failed save stays in the status line). An index outside the list does nothing.
void add_subchannel(AppState& state, std::uint64_t source_index);

// Removes a channel name, or the whole station it belongs to when a station route (not the
// local loop) links it, with the routes linked to the removed names and their guide
// events unless a remaining route still uses them. A name no profile bears removes
// nothing. Rewrites guide-data.json, puts a local loop route first when none is left,
// empties desired_outputs, resets the route indices and the last analyzer result.
// Sets no status and writes no log line; the caller refuses it while an output runs and
// saves the settings afterwards. Failure: the guide-data write, "Could not save guide
// data: {}" (everything else is done in memory).
Status remove_station(AppState& state, std::string_view channel_name);

// Removes the station of a Home card's route: the whole station (remove_station) when the
// route links a profile; otherwise that route alone, with the events of its channel name
// when no remaining route uses the name. An index outside the list does nothing. Same
// follow-up and failure as remove_station.
Status remove_station_of_route(AppState& state, std::uint64_t route_index);

// ---- Station lookups and list functions ------------------------------------------------

// The position of the first profile with this name.
std::optional<std::size_t> find_channel_by_name(const std::vector<ChannelProfile>& channels,
                                                std::string_view name);
// The position of the first profile with this station key whose name differs from
// other_than.
std::optional<std::size_t> find_channel_by_key(const std::vector<ChannelProfile>& channels,
                                               std::string_view station_key, std::string_view other_than);
// The largest minor among start and the profiles of the station key.
std::uint16_t max_minor_for_station(const std::vector<ChannelProfile>& channels, std::string_view station_key,
                                    std::uint16_t start);
// The names of the profiles of the station key.
std::set<std::string> channel_names_for_key(const std::vector<ChannelProfile>& channels,
                                            std::string_view station_key);
// "{display name} {major}.{minor}" for every profile of the station key, in order.
std::vector<std::string> station_channel_display_names(const std::vector<ChannelProfile>& channels,
                                                       std::string_view station_key);
// The names of the profiles named `name`, plus, with whole_station and a key, every
// profile of that station key.
std::set<std::string> channel_names_for_key_or_name(const std::vector<ChannelProfile>& channels,
                                                    std::string_view name, bool whole_station,
                                                    const std::optional<std::string>& station_key);
// Indices, ascending, of the routes that are not the local loop route.
std::vector<std::uint64_t> station_route_indices(const std::vector<OutputRoute>& routes);

// Keep order; drop the routes linked to, the profiles named, the events of the names.
void remove_routes_of_channels(std::vector<OutputRoute>& routes, const std::set<std::string>& names);
void remove_channels_named(std::vector<ChannelProfile>& channels, const std::set<std::string>& names);
// Drops the events whose channel is in removed and not in in_use.
void remove_events_of_channels(std::vector<ScheduleEvent>& events, const std::set<std::string>& removed,
                               const std::set<std::string>& in_use);
// Drops the events of one channel name.
void remove_events_of_channel(std::vector<ScheduleEvent>& events, std::string_view channel_name);

}  // namespace tolvane
