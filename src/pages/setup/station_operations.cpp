/*
 * Creates and removes stations in the in-memory AppConfig. add_station and add_subchannel number a
 * new profile with fixed formulas, then pass the formula PIDs through settle_new_profile_pids,
 * which moves any clashing or out-of-range PID to the lowest free one within the station. Removals
 * collect the names to drop with the lookup helpers, erase the linked routes and then the
 * profiles, and always end in finish_removal. finish_removal prunes guide events, writes guide
 * data, restores a local loop route and resets every route index. Station membership is always
 * read through channel_identity_key, and names are compared as exact strings.
 */
#include "pages/setup/station_operations.h"

#include <algorithm>
#include <limits>

#include "config/defaults.h"
#include "config/save.h"
#include "config/text.h"
#include "pages/setup/saved_change.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// These bounds match kPidRange of the Station step's PID editors, so a settled PID lies inside the
// range those editors accept.
constexpr std::uint32_t kLowestPid = 16;
constexpr std::uint32_t kHighestPid = 8190;
// Always reserved: settle_new_profile_pids seeds its used set with this PID before it adds
// anything else.
constexpr std::uint32_t kPsipBasePid = 0x1FFB;
// Fallback searches start here for the PMT and at kFirstFreeVideoPid for PCR/video, so the two
// kinds of PID keep to separate low ranges.
constexpr std::uint32_t kFirstFreePmtPid = 48;
constexpr std::uint32_t kFirstFreeVideoPid = 256;
// What start-up repair rewrites on a profile with program number 2.
constexpr std::uint16_t kProgram2OldPmt = 0x3A;
// A new program-2 profile takes these rewritten values directly, so start-up repair has nothing
// left to change.
constexpr std::uint16_t kProgram2Pmt = 0x94;
constexpr std::uint16_t kProgram2OldPcr = 0x104;
constexpr std::uint16_t kProgram2Pcr = 0x164;
constexpr std::uint16_t kProgram2Audio = 0x165;

// This is kept as 32-bit so that std::min in saturating_add compares values of one type before the
// narrowing cast.
constexpr std::uint32_t kMax16 = std::numeric_limits<std::uint16_t>::max();

// Sums in 32 bits and clamps the result to 65535. For example, 10*6550 plus 38 gives 65538, which
// is returned as 65535 instead of wrapping to 2.
std::uint16_t saturating_add(std::uint32_t value, std::uint32_t add) {
    return static_cast<std::uint16_t>(std::min(value + add, kMax16));
}

// Profile names and every name a route links (channel and guide channel).
std::set<std::string> taken_channel_names(const AppConfig& config) {
    std::set<std::string> taken;
    for (const ChannelProfile& channel : config.channels) taken.insert(channel.name);
    // Names that routes link count as taken even when no profile bears them, so a new name never
    // attaches to an existing route or its guide events.
    for (const OutputRoute& route : config.output_routes) {
        taken.insert(route.channel_name);
        taken.insert(route.guide_channel);
    }
    return taken;
}

// Reserves eit_count consecutive PIDs from each start. For example, an EIT start of 100 with a
// count of 4 reserves 100 through 103.
void reserve_guide_pids(std::set<std::uint32_t>& used, const PsipSettings& psip) {
    for (std::uint32_t k = 0; k < psip.eit_count; ++k) {
        used.insert(psip.eit_start_pid + k);
        used.insert(psip.ett_start_pid + k);
    }
}

// The lowest PID from `from` (then from 16) that passes the test; `from` when none does.
template <typename Free>
std::uint16_t lowest_free_pid(std::uint32_t from, const Free& free) {
    // Scans upward from `from`, then wraps to scan 16 up to from-1. A `from` of 8191 (audio placed
    // after video 8190) skips the first loop and scans 16-8190.
    for (std::uint32_t pid = from; pid <= kHighestPid; ++pid) {
        if (free(pid)) return static_cast<std::uint16_t>(pid);
    }
    for (std::uint32_t pid = kLowestPid; pid < from && pid <= kHighestPid; ++pid) {
        if (free(pid)) return static_cast<std::uint16_t>(pid);
    }
    return static_cast<std::uint16_t>(from);
}

// Program number and source ID both equal n. The station key "station:" plus name is what
// next_station_number later checks, so a renamed station still blocks its number.
ChannelProfile new_station_profile(const std::string& name, std::uint16_t n) {
    ChannelProfile profile;
    profile.output_group = "station:" + name;
    profile.name = name;
    profile.broadcast_name.clear();
    profile.rf_channel.reset();
    profile.station_timezone = "America/Chicago";
    profile.broadcast_standard = "ATSC 1.0";
    profile.major = 1;
    profile.minor = 1;
    profile.program_number = n;
    profile.source_id = n;
    profile.enabled = true;
    profile.service_type = 2;
    profile.video_stream_type = 0x02;
    profile.audio_stream_type = 0x81;
    return profile;
}

// The destination is blank, so this never counts as the local loop route. The route starts
// disabled and carries the same PSIP copy that add_station passes as extra_route_psip.
OutputRoute new_station_route(const AppConfig& config, const std::string& station_name) {
    OutputRoute route;
    route.name = station_name + " Output";
    route.protocol = kProtocolUdpMulticast;
    route.destination.clear();
    route.network_interface.clear();
    route.port = 1329;
    route.source_port = 0;
    route.ttl = 32;
    route.bitrate_kbps = 200;
    route.packets_per_datagram = 7;
    route.rtp_payload_type = 33;
    route.rtp_ssrc = 0;
    route.remote_path.clear();
    route.username.clear();
    route.enabled = false;
    route.auto_start = false;
    route.auto_restart = true;
    route.transmit_a110 = false;
    route.eas_passthrough = false;
    route.include_psi_test_wrapper = false;
    route.channel_name = station_name;
    route.guide_channel = station_name;
    route.psip = config.psip;
    return route;
}

void apply_pids(ChannelProfile& profile, const NewProfilePids& pids) {
    profile.pmt_pid = pids.pmt_pid;
    profile.pcr_pid = pids.pcr_pid;
    profile.video_pid = pids.video_pid;
    profile.audio_pid = pids.audio_pid;
}

}  // namespace

bool is_local_loop_route(const OutputRoute& route) { return route.destination == kLocalLoopDestination; }

// Example: the profiles are "Station 1" and "KXYZ", where KXYZ still has the key "station:Station
// 2". Numbers 1 and 2 are both blocked, so the result is 3.
std::uint16_t next_station_number(const AppConfig& config) {
    const std::set<std::string> taken = taken_channel_names(config);
    // A renamed station keeps its key "station:Station {n}": a new station of that name
    // would join it.
    std::set<std::string> keys;
    for (const ChannelProfile& channel : config.channels) keys.insert(channel_identity_key(channel));
    // A 32-bit counter lets the loop reach 65535 without wrapping.
    for (std::uint32_t n = 1; n <= kMax16; ++n) {
        const std::string name = "Station " + std::to_string(n);
        if (!taken.count(name) && !keys.count("station:" + name)) return static_cast<std::uint16_t>(n);
    }
    // Only reachable with 65535 stations already named.
    return static_cast<std::uint16_t>(kMax16);
}

// Example: if "KABC 1.2" and "KABC 1.2 (2)" are both taken, the result is "KABC 1.2 (3)". The set
// is finite, so the loop always ends.
std::string unused_channel_name(const AppConfig& config, const std::string& name) {
    const std::set<std::string> taken = taken_channel_names(config);
    if (!taken.count(name)) return name;
    for (std::uint64_t k = 2;; ++k) {
        std::string candidate = name + " (" + std::to_string(k) + ")";
        if (!taken.count(candidate)) return candidate;
    }
}

// Starts from local_loop_route() and then overwrites every listed field. Unlike a station route,
// this one is enabled and sends with the PSI test wrapper.
OutputRoute new_local_loop_route(const AppConfig& config, const std::string& channel_name) {
    OutputRoute route = local_loop_route();
    route.name = kLocalLoopRouteName;
    route.protocol = kProtocolUdpUnicast;
    route.destination = kLocalLoopDestination;
    route.network_interface = kLocalLoopDestination;
    route.port = 5000;
    route.source_port = 0;
    route.ttl = 1;
    route.bitrate_kbps = 200;
    route.packets_per_datagram = 7;
    route.rtp_payload_type = 33;
    route.rtp_ssrc = 0;
    route.remote_path.clear();
    route.username.clear();
    route.enabled = true;
    route.auto_start = false;
    route.auto_restart = true;
    route.transmit_a110 = false;
    route.eas_passthrough = false;
    route.include_psi_test_wrapper = true;
    route.channel_name = channel_name;
    route.guide_channel = channel_name;
    route.psip = config.psip;
    return route;
}

NewProfilePids settle_new_profile_pids(const AppConfig& config, std::string_view station_key,
                                       std::uint16_t program_number, NewProfilePids formula,
                                       const std::vector<PsipSettings>& extra_route_psip) {
    // Only this station's PIDs are gathered; PIDs of other stations' profiles are not reserved.
    std::set<std::uint32_t> used{kPsipBasePid};
    const std::set<std::string> station_names = channel_names_for_key(config.channels, station_key);
    for (const ChannelProfile& channel : config.channels) {
        if (channel_identity_key(channel) != station_key) continue;
        used.insert({channel.pmt_pid, channel.pcr_pid, channel.video_pid, channel.audio_pid});
    }
    // Guide PIDs count only for routes linked to a profile of this station.
    for (const OutputRoute& route : config.output_routes) {
        if (station_names.count(route.channel_name)) reserve_guide_pids(used, route.psip);
    }
    // This reserves the guide PIDs of routes the caller is about to add, which are not in config
    // yet.
    for (const PsipSettings& psip : extra_route_psip) reserve_guide_pids(used, psip);

    // For add_station with n = 2, the formulas give PMT 58 (0x3A) and PCR 260 (0x104), so both
    // rewrites below apply.
    const bool program_two = program_number == 2;
    if (program_two && formula.pmt_pid == kProgram2OldPmt) formula.pmt_pid = kProgram2Pmt;
    // This replaces the formula's audio PID too, so audio stays directly after PCR/video.
    if (program_two && formula.pcr_pid == kProgram2OldPcr) {
        formula.pcr_pid = formula.video_pid = kProgram2Pcr;
        formula.audio_pid = kProgram2Audio;
    }
    auto free_pid = [&used](std::uint32_t pid) {
        return pid >= kLowestPid && pid <= kHighestPid && !used.count(pid);
    };
    // These tests exclude the old program-2 values, so a fallback search cannot land on them
    // either.
    auto free_pmt = [&](std::uint32_t pid) { return free_pid(pid) && !(program_two && pid == kProgram2OldPmt); };
    auto free_pcr = [&](std::uint32_t pid) { return free_pid(pid) && !(program_two && pid == kProgram2OldPcr); };

    NewProfilePids pids;
    pids.pmt_pid = free_pmt(formula.pmt_pid) ? formula.pmt_pid : lowest_free_pid(kFirstFreePmtPid, free_pmt);
    // The PMT is reserved before video and audio are chosen, so neither can reuse it.
    used.insert(pids.pmt_pid);

    const bool video_kept = free_pcr(formula.video_pid);
    pids.video_pid = video_kept ? formula.video_pid : lowest_free_pid(kFirstFreeVideoPid, free_pcr);
    // PCR always shares the video PID, whether the formula value was kept or replaced.
    pids.pcr_pid = pids.video_pid;
    used.insert(pids.video_pid);

    // Audio keeps its formula value only if video kept its own. Otherwise it searches upward from
    // video + 1; for example, video moved to 257 puts audio at the first free PID from 258.
    pids.audio_pid = video_kept && free_pid(formula.audio_pid)
                         ? formula.audio_pid
                         : lowest_free_pid(static_cast<std::uint32_t>(pids.video_pid) + 1, free_pid);
    return pids;
}

void add_station(AppState& state) {
    AppConfig& config = state.config;
    const std::uint16_t n = next_station_number(config);
    const std::string name = "Station " + std::to_string(n);
    // This must be read before the push below, because it decides whether a local loop route is
    // added.
    const bool first_station = config.channels.empty();

    ChannelProfile profile = new_station_profile(name, n);
    NewProfilePids formula;
    // Example for n = 3: PMT 68, PCR/video 264, audio 265.
    formula.pmt_pid = saturating_add(10u * n, 38);
    formula.pcr_pid = formula.video_pid = saturating_add(4u * n, 252);
    formula.audio_pid = saturating_add(4u * n, 253);
    // Both new routes send with a copy of the template's PSIP settings.
    apply_pids(profile, settle_new_profile_pids(config, profile.output_group, n, formula, {config.psip}));

    config.channels.push_back(std::move(profile));
    if (first_station) config.output_routes.push_back(new_local_loop_route(config, name));
    config.output_routes.push_back(new_station_route(config, name));

    // The station route is always pushed last, so this index points at it.
    state.guided_route_index = config.output_routes.size() - 1;
    state.guided_setup_step = 0;
    state.current_page = Page::GuidedSetup;
}

void add_subchannel(AppState& state, std::uint64_t source_index) {
    AppConfig& config = state.config;
    // An out-of-range index returns before anything is copied or changed.
    if (source_index >= config.channels.size()) return;
    const ChannelProfile& source = config.channels[source_index];
    ChannelProfile profile = *copy_channel_profile(&source);
    const std::string key = channel_identity_key(source);
    const std::string label(channel_display_name(source));

    // One above the station's highest minor, with the source's own minor as the floor. For
    // example, minors 1 and 3 give 4.
    const std::uint16_t minor = saturating_add(max_minor_for_station(config.channels, key, source.minor), 1);
    std::uint32_t highest_program = 0;
    std::uint32_t highest_es_pid = 0;
    // Program numbers, source IDs and elementary PIDs are scanned across every station, not just
    // this one.
    for (const ChannelProfile& channel : config.channels) {
        highest_program = std::max({highest_program, std::uint32_t{channel.program_number},
                                    std::uint32_t{channel.source_id}});
        highest_es_pid = std::max({highest_es_pid, std::uint32_t{channel.video_pid}, std::uint32_t{channel.audio_pid}});
    }
    const std::uint16_t program = saturating_add(highest_program, 1);

    NewProfilePids formula;
    // Example: program 10 gives PMT 138. With a highest elementary PID of 265, video becomes 269
    // and audio 270.
    formula.pmt_pid = static_cast<std::uint16_t>(10u * program + 38u);  // 16 bits, wraps
    formula.pcr_pid = formula.video_pid = saturating_add(highest_es_pid, 4);
    formula.audio_pid = saturating_add(formula.video_pid, 1);

    // Taking the source's key puts the copy in the same station.
    profile.output_group = key;
    profile.name = unused_channel_name(config, label + " " + std::to_string(source.major) + "." + std::to_string(minor));
    profile.broadcast_name = "CH" + std::to_string(minor);
    profile.network_affiliation.clear();
    profile.schedule_sheet.clear();
    profile.enabled = true;
    profile.service_type = 2;
    profile.minor = minor;
    profile.program_number = program;
    profile.source_id = program;
    // No extra PSIP is passed here, because a subchannel gets no route of its own.
    apply_pids(profile, settle_new_profile_pids(config, key, program, formula));
    // major is read before the move empties the profile, since the status message needs it.
    const std::uint16_t major = profile.major;
    config.channels.push_back(std::move(profile));

    // Only the add_subchannel operation here saves settings; the report shows the result of the
    // save.
    const bool saved = save_settings(state);
    report_saved_change(state, saved, success(),
                        "Subchannel " + std::to_string(major) + "." + std::to_string(minor) + " added to " +
                            label + ".");
}

namespace {

// What every removal does once the routes and profiles are gone: drops the events of the
// removed names that no remaining route still uses (and closes their program details),
// rewrites guide-data.json, puts a local loop route first when profiles remain without
// one, and resets the route indices the removal shifted.
Status finish_removal(AppState& state, const std::set<std::string>& removed) {
    AppConfig& config = state.config;
    std::set<std::string> in_use;
    // A blank guide_channel falls back to channel_name, so events stay while any route still shows
    // them.
    for (const OutputRoute& route : config.output_routes) {
        in_use.insert(is_blank(route.guide_channel) ? route.channel_name : route.guide_channel);
    }
    remove_events_of_channels(state.guide_events, removed, in_use);
    if (state.program_details_event) {
        const std::string& channel = state.program_details_event->channel;
        if (removed.count(channel) && !in_use.count(channel)) state.program_details_event.reset();
    }
    // A failed write is only kept for the return value; the index resets below still run.
    Status guide_saved = save_guide_data_with_reason(state);

    const bool has_loop = std::any_of(config.output_routes.begin(), config.output_routes.end(), is_local_loop_route);
    // The new loop route goes in front and links to the first remaining profile.
    if (!config.channels.empty() && !has_loop) {
        config.output_routes.insert(config.output_routes.begin(),
                                    new_local_loop_route(config, config.channels.front().name));
    }

    // Removal and the front insertion shift route indices: nothing stale may be started,
    // edited or shown for another station.
    state.desired_outputs.clear();
    config.startup_route_index = 0;
    state.go_live_route_index = 0;
    state.guided_route_index = 0;
    // Clamped to the shortened list. For example, index 7 with 5 profiles left becomes 4.
    state.selected_channel_index =
        config.channels.empty() ? 0 : std::min<std::uint64_t>(state.selected_channel_index, config.channels.size() - 1);
    state.analyzer_report.clear();
    state.analyzer_route.reset();
    state.analyzer_passed = false;
    return guide_saved;
}

}  // namespace

Status remove_station(AppState& state, std::string_view channel_name) {
    AppConfig& config = state.config;
    // A non-loop route linking the name means the whole station goes. Without one, for example a
    // subchannel without a route of its own, only that name is removed.
    const bool whole_station = std::any_of(config.output_routes.begin(), config.output_routes.end(),
                                           [&](const OutputRoute& route) {
                                               return route.channel_name == channel_name && !is_local_loop_route(route);
                                           });
    const auto first = find_channel_by_name(config.channels, channel_name);
    std::optional<std::string> key;
    if (first) key = channel_identity_key(config.channels[*first]);
    // A name no profile bears matches nothing, so the set is empty, yet finish_removal still runs
    // and resets the indices.
    const std::set<std::string> removed =
        channel_names_for_key_or_name(config.channels, channel_name, whole_station, key);
    remove_routes_of_channels(config.output_routes, removed);
    remove_channels_named(config.channels, removed);
    return finish_removal(state, removed);
}

Status remove_station_of_route(AppState& state, std::uint64_t route_index) {
    AppConfig& config = state.config;
    // This returns success without touching any state.
    if (route_index >= config.output_routes.size()) return success();
    const std::string channel_name = config.output_routes[route_index].channel_name;
    // remove_station finds the link through a profile name, so a route that links a missing name
    // is handled below instead.
    if (find_channel_by_name(config.channels, channel_name)) return remove_station(state, channel_name);
    // A route whose station is gone: other routes may carry the same link (a blank one, or
    // the name of a profile removed earlier), so only this route goes.
    config.output_routes.erase(config.output_routes.begin() + static_cast<std::ptrdiff_t>(route_index));
    return finish_removal(state, {channel_name});
}

std::optional<std::size_t> find_channel_by_name(const std::vector<ChannelProfile>& channels, std::string_view name) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i].name == name) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_channel_by_key(const std::vector<ChannelProfile>& channels,
                                               std::string_view station_key, std::string_view other_than) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // Matches by key but skips the profile named other_than, so the result is another member
        // of the same station.
        if (channels[i].name != other_than && channel_identity_key(channels[i]) == station_key) return i;
    }
    return std::nullopt;
}

std::uint16_t max_minor_for_station(const std::vector<ChannelProfile>& channels, std::string_view station_key,
                                    std::uint16_t start) {
    // start is the floor, so the result is never below it even when no profile has the key.
    std::uint16_t highest = start;
    for (const ChannelProfile& channel : channels) {
        if (channel_identity_key(channel) == station_key) highest = std::max(highest, channel.minor);
    }
    return highest;
}

std::set<std::string> channel_names_for_key(const std::vector<ChannelProfile>& channels,
                                            std::string_view station_key) {
    std::set<std::string> names;
    for (const ChannelProfile& channel : channels) {
        if (channel_identity_key(channel) == station_key) names.insert(channel.name);
    }
    return names;
}

std::vector<std::string> station_channel_display_names(const std::vector<ChannelProfile>& channels,
                                                       std::string_view station_key) {
    std::vector<std::string> names;
    for (const ChannelProfile& channel : channels) {
        if (channel_identity_key(channel) != station_key) continue;
        names.push_back(std::string(channel_display_name(channel)) + " " + std::to_string(channel.major) + "." +
                        std::to_string(channel.minor));
    }
    return names;
}

std::set<std::string> channel_names_for_key_or_name(const std::vector<ChannelProfile>& channels,
                                                    std::string_view name, bool whole_station,
                                                    const std::optional<std::string>& station_key) {
    std::set<std::string> names;
    for (const ChannelProfile& channel : channels) {
        const bool same_name = channel.name == name;
        // The key is only used when whole_station is set; otherwise the result is just the
        // profiles bearing the exact name.
        const bool same_station = whole_station && station_key && channel_identity_key(channel) == *station_key;
        if (same_name || same_station) names.insert(channel.name);
    }
    return names;
}

std::vector<std::uint64_t> station_route_indices(const std::vector<OutputRoute>& routes) {
    std::vector<std::uint64_t> indices;
    for (std::uint64_t i = 0; i < routes.size(); ++i) {
        if (!is_local_loop_route(routes[i])) indices.push_back(i);
    }
    return indices;
}

void remove_routes_of_channels(std::vector<OutputRoute>& routes, const std::set<std::string>& names) {
    // std::erase_if keeps the order of the remaining routes, so station_route_indices still lists
    // them in ascending order.
    std::erase_if(routes, [&](const OutputRoute& route) { return names.count(route.channel_name) > 0; });
}

void remove_channels_named(std::vector<ChannelProfile>& channels, const std::set<std::string>& names) {
    std::erase_if(channels, [&](const ChannelProfile& channel) { return names.count(channel.name) > 0; });
}

void remove_events_of_channels(std::vector<ScheduleEvent>& events, const std::set<std::string>& removed,
                               const std::set<std::string>& in_use) {
    std::erase_if(events, [&](const ScheduleEvent& event) {
        // Both conditions must hold: an event survives if any remaining route still uses its
        // channel name.
        return removed.count(event.channel) > 0 && in_use.count(event.channel) == 0;
    });
}

void remove_events_of_channel(std::vector<ScheduleEvent>& events, std::string_view channel_name) {
    // Unlike remove_events_of_channels, this removes events whether or not a route still uses the
    // name.
    std::erase_if(events, [&](const ScheduleEvent& event) { return event.channel == channel_name; });
}

}  // namespace tolvane
