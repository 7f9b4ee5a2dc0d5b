/*
 * Repairs a loaded AppConfig in place through a fixed sequence of passes, where later passes read
 * what earlier ones filled in. Channel names are completed before routes are matched against them.
 * Routes are migrated from legacy sites before the local loop is added and before linking. The
 * legacy auto-start index is applied only after routes exist.
 */
#include "config/normalize.h"

#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/text.h"
#include "config/unicode_case.h"

namespace tolvane {
namespace {

constexpr std::uint16_t kHighestEttStartPid = 0x1FFA;
constexpr std::uint16_t kDefaultEttStartPid = 0x1E00;
constexpr const char* kLocalLoopAddress = "127.0.0.1";

void limit_ett_start_pid(PsipSettings& psip) {
    // Out-of-range values are reset to the default, not clamped: 0x1FFB becomes 0x1E00.
    if (psip.ett_start_pid > kHighestEttStartPid) psip.ett_start_pid = kDefaultEttStartPid;
}

void fill_channel_names(std::vector<ChannelProfile>& channels) {
    for (ChannelProfile& channel : channels) {
        // Blank fields are filled, never overwritten, so route matching can test the broadcast
        // name too.
        if (is_blank(channel.broadcast_name)) channel.broadcast_name = channel.name;
        if (is_blank(channel.output_group)) channel.output_group = channel_identity_key(channel);
    }
}

void upgrade_guide_sources(std::vector<GuideSource>& sources) {
    // The list is never left empty; old type names are rewritten in place.
    if (sources.empty()) sources.push_back(default_guide_source());
    for (GuideSource& source : sources) {
        if (source.source_type == "Excel") {
            source.source_type = "Excel weekly grid";
        } else if (source.source_type == "Local PMCP/XML") {
            source.source_type = "XMLTV file";
        }
    }
}

void add_local_loop(AppConfig& config) {
    if (config.channels.empty()) return;
    for (const OutputRoute& route : config.output_routes) {
        // An exact match on the loopback address means a route is already present, so no second
        // one is added. A config with no channels gets none.
        if (route.destination == kLocalLoopAddress) return;
    }
    config.output_routes.insert(config.output_routes.begin(), local_loop_route());
}

// The first channel whose lower-cased name, or else lower-cased broadcast name,
// occurs in the lower-cased route name.
const ChannelProfile* channel_named_in(const std::string& route_name,
                                       const std::vector<ChannelProfile>& channels) {
    const std::string lowered = full_lower_case(route_name);
    for (const ChannelProfile& channel : channels) {
        // Plain substring test on lower-cased text; an empty channel name matches every route,
        // since find of "" returns 0.
        if (lowered.find(full_lower_case(channel.name)) != std::string::npos ||
            lowered.find(full_lower_case(channel.broadcast_name)) != std::string::npos) {
            return &channel;
        }
    }
    return nullptr;
}

void link_routes(AppConfig& config) {
    std::vector<std::string> channel_names;
    for (const ChannelProfile& channel : config.channels) channel_names.push_back(channel.name);

    // k counts non-local routes that had a blank channel. For example, with channels A, B, C, four
    // such unmatched routes link to A, B, C, then A.
    std::size_t k = 0;
    for (OutputRoute& route : config.output_routes) {
        const bool local = route.destination == kLocalLoopAddress;
        // The loop route is renamed even when it is already linked.
        if (local) route.name = "Local Loop Test";
        if (is_blank(route.channel_name)) {
            std::string linked;
            if (const ChannelProfile* match = channel_named_in(route.name, config.channels)) {
                linked = match->name;
            } else if (!channel_names.empty()) {
                const std::size_t position = local || k >= channel_names.size() ? 0 : k;
                linked = channel_names[position];
            }
            if (!local) ++k;
            route.channel_name = linked;
            route.guide_channel = linked;
            // Only newly linked routes copy the global PSIP settings; routes already linked keep
            // their own.
            route.psip = config.psip;
        }
        if (is_blank(route.guide_channel)) route.guide_channel = route.channel_name;
        limit_ett_start_pid(route.psip);
    }
}

void apply_legacy_auto_start(AppConfig& config) {
    if (!config.auto_start_live) return;
    if (config.startup_route_index < config.output_routes.size()) {
        config.output_routes[config.startup_route_index].auto_start = true;
    }
    // The flag is cleared even when the index is out of range, so the conversion does not repeat.
    config.auto_start_live = false;
}

void repair_program_pids(std::vector<ChannelProfile>& channels) {
    for (ChannelProfile& channel : channels) {
        // Zero PIDs get per-program defaults; for program 2, two specific old PMT and PCR values
        // are also moved.
        if (channel.program_number == 1) {
            if (channel.video_pid == 0) channel.video_pid = 0x100;
            if (channel.audio_pid == 0) channel.audio_pid = 0x101;
        } else if (channel.program_number == 2) {
            if (channel.pmt_pid == 0x3A) channel.pmt_pid = 0x94;
            if (channel.pcr_pid == 0x104) channel.pcr_pid = 0x164;
            if (channel.video_pid == 0) {
                channel.video_pid = 0x164;
                channel.video_stream_type = 0x1B;
            }
            if (channel.audio_pid == 0) channel.audio_pid = 0x165;
        }
    }
}

}  // namespace

void normalize_config(AppConfig& config) {
    limit_ett_start_pid(config.psip);
    fill_channel_names(config.channels);
    upgrade_guide_sources(config.guide_sources);
    if (config.output_routes.empty()) config.output_routes = migrate_sites_to_routes(config.sites);
    add_local_loop(config);
    link_routes(config);
    apply_legacy_auto_start(config);
    repair_program_pids(config.channels);
}

}  // namespace tolvane
