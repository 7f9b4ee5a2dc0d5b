#pragma once
// The configuration root record: everything the operator sets.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/channel_profile.h"
#include "config/output_route.h"
#include "platform/result.h"

namespace tolvane {

namespace json {
class Reader;
class Writer;
}  // namespace json

// Legacy per-site output, turned into routes at start-up.
struct SiteOutput {
    std::string name;
    std::string call_sign;
    bool enabled = false;
    std::string address;
    std::uint16_t port = 0;
    std::string interface;
    std::uint32_t ttl = 0;
    std::uint32_t bitrate_kbps = 0;

    bool operator==(const SiteOutput&) const = default;
};

struct ProgramMetadata {
    std::string title;
    std::string description;
    std::string category;

    bool operator==(const ProgramMetadata&) const = default;
};

struct AppConfig {
    std::vector<SiteOutput> sites;                 // required
    std::vector<ChannelProfile> channels;          // required
    PsipSettings psip;                             // required
    std::vector<ProgramMetadata> program_library;  // default []
    std::vector<GuideSource> guide_sources;        // default []
    std::vector<OutputRoute> output_routes;        // default []
    bool auto_start_live = false;                  // default false
    bool auto_restart_live = true;                 // default true
    std::uint64_t startup_route_index = 0;         // default 0
    bool show_tips = true;                         // default true
    bool simple_mode = true;                       // default true
    std::string organization_name;                 // default ""
    bool setup_completed = false;                  // default false
    bool commissioning_backup_confirmed = false;          // default false
    bool commissioning_psip_ownership_confirmed = false;  // default false
    bool commissioning_off_air_confirmed = false;         // default false

    bool operator==(const AppConfig&) const = default;
};

AppConfig copy_app_config(const AppConfig& config);

// settings.json: pretty JSON, keys in declaration order, no final line break.
Result<std::string> write_app_config_json(const AppConfig& config);
// The whole text; failure is the reader's text with " at line {} column {}".
Result<AppConfig> read_app_config_json(std::string_view text);

// The records' JSON objects, inside a containing text.
bool read_site_output(json::Reader& reader, SiteOutput& out);
void write_site_output(json::Writer& writer, const SiteOutput& site);
bool read_program_metadata(json::Reader& reader, ProgramMetadata& out);
void write_program_metadata(json::Writer& writer, const ProgramMetadata& program);
bool read_app_config(json::Reader& reader, AppConfig& out);
void write_app_config(json::Writer& writer, const AppConfig& config);

}  // namespace tolvane
