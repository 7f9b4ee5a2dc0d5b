/*
 * Reads and writes the operator's configuration as JSON. Reading describes each record as a static
 * table of json::Field entries (key, required flag, and a lambda that reads one member), which
 * json::read_record consumes; writing emits the same keys through json::Writer in the same order,
 * by hand. read_app_config_json and write_app_config_json wrap a whole text, and nested records
 * use readers and writers declared in other headers. A new member needs an entry in its table, a
 * line in its writer and a default in the struct, or the settings round trip loses it.
 */
#include "config/app_config.h"

#include "config/json_reader.h"
#include "config/json_writer.h"

namespace tolvane {

AppConfig copy_app_config(const AppConfig& config) {
    // Every member is a value type (texts, lists of plain records): a deep copy.
    return config;
}

// The key is stringized, so the JSON key is exactly the member's name: FIELD(SiteOutput, port,
// true, read_u16) gives a field "port" whose lambda calls r.read_u16(v.port).
#define FIELD(T, key, required, how) \
    json::Field<T> { #key, required, [](json::Reader& r, T& v) { return r.how(v.key); } }
// Same as FIELD, but the member is an array and element is a free function that reads one item,
// such as read_site_output.
#define LIST(T, key, required, element) \
    json::Field<T> { #key, required, [](json::Reader& r, T& v) { return r.read_list(v.key, element); } }

bool read_site_output(json::Reader& reader, SiteOutput& out) {
    // The table is built once, at the first call, and shared by every later read; all eight keys
    // are marked required.
    static const json::Field<SiteOutput> fields[] = {
        FIELD(SiteOutput, name, true, read_string),
        FIELD(SiteOutput, call_sign, true, read_string),
        FIELD(SiteOutput, enabled, true, read_bool),
        FIELD(SiteOutput, address, true, read_string),
        FIELD(SiteOutput, port, true, read_u16),
        FIELD(SiteOutput, interface, true, read_string),
        FIELD(SiteOutput, ttl, true, read_u32),
        FIELD(SiteOutput, bitrate_kbps, true, read_u32),
    };
    return json::read_record(reader, "SiteOutput", fields, out);
}

// Keys and their order match the table in read_site_output; a key spelled differently here would
// not read back.
void write_site_output(json::Writer& w, const SiteOutput& s) {
    w.begin_object();
    w.key("name"); w.string(s.name);
    w.key("call_sign"); w.string(s.call_sign);
    w.key("enabled"); w.boolean(s.enabled);
    w.key("address"); w.string(s.address);
    w.key("port"); w.unsigned_integer(s.port);
    w.key("interface"); w.string(s.interface);
    w.key("ttl"); w.unsigned_integer(s.ttl);
    w.key("bitrate_kbps"); w.unsigned_integer(s.bitrate_kbps);
    w.end_object();
}

bool read_program_metadata(json::Reader& reader, ProgramMetadata& out) {
    static const json::Field<ProgramMetadata> fields[] = {
        FIELD(ProgramMetadata, title, true, read_string),
        FIELD(ProgramMetadata, description, true, read_string),
        FIELD(ProgramMetadata, category, true, read_string),
    };
    return json::read_record(reader, "ProgramMetadata", fields, out);
}

void write_program_metadata(json::Writer& w, const ProgramMetadata& p) {
    w.begin_object();
    w.key("title"); w.string(p.title);
    w.key("description"); w.string(p.description);
    w.key("category"); w.string(p.category);
    w.end_object();
}

bool read_app_config(json::Reader& reader, AppConfig& out) {
    // Members whose key the text lacks are set only by this reset, so they take the struct's
    // declared defaults (auto_restart_live true, show_tips true) and not whatever out held before.
    out = AppConfig{};
    static const json::Field<AppConfig> fields[] = {
        LIST(AppConfig, sites, true, read_site_output),
        LIST(AppConfig, channels, true, read_channel_profile),
        {"psip", true, [](json::Reader& r, AppConfig& c) { return read_psip_settings(r, c.psip); }},
        LIST(AppConfig, program_library, false, read_program_metadata),
        LIST(AppConfig, guide_sources, false, read_guide_source),
        LIST(AppConfig, output_routes, false, read_output_route),
        FIELD(AppConfig, auto_start_live, false, read_bool),
        FIELD(AppConfig, auto_restart_live, false, read_bool),
        FIELD(AppConfig, startup_route_index, false, read_u64),
        FIELD(AppConfig, show_tips, false, read_bool),
        FIELD(AppConfig, simple_mode, false, read_bool),
        FIELD(AppConfig, organization_name, false, read_string),
        FIELD(AppConfig, setup_completed, false, read_bool),
        FIELD(AppConfig, commissioning_backup_confirmed, false, read_bool),
        FIELD(AppConfig, commissioning_psip_ownership_confirmed, false, read_bool),
        FIELD(AppConfig, commissioning_off_air_confirmed, false, read_bool),
    };
    return json::read_record(reader, "AppConfig", fields, out);
}

#undef LIST
#undef FIELD

namespace {
template <class T>
void write_list(json::Writer& w, const std::vector<T>& items, void (*write)(json::Writer&, const T&)) {
    w.begin_array();
    for (const T& item : items) write(w, item);
    w.end_array();
}
}  // namespace

// Every member is written, including optional ones still at their defaults, so the text always
// carries all sixteen keys.
void write_app_config(json::Writer& w, const AppConfig& c) {
    w.begin_object();
    w.key("sites"); write_list(w, c.sites, write_site_output);
    w.key("channels"); write_list(w, c.channels, write_channel_profile);
    w.key("psip"); write_psip_settings(w, c.psip);
    w.key("program_library"); write_list(w, c.program_library, write_program_metadata);
    w.key("guide_sources"); write_list(w, c.guide_sources, write_guide_source);
    w.key("output_routes"); write_list(w, c.output_routes, write_output_route);
    w.key("auto_start_live"); w.boolean(c.auto_start_live);
    w.key("auto_restart_live"); w.boolean(c.auto_restart_live);
    w.key("startup_route_index"); w.unsigned_integer(c.startup_route_index);
    w.key("show_tips"); w.boolean(c.show_tips);
    w.key("simple_mode"); w.boolean(c.simple_mode);
    w.key("organization_name"); w.string(c.organization_name);
    w.key("setup_completed"); w.boolean(c.setup_completed);
    w.key("commissioning_backup_confirmed"); w.boolean(c.commissioning_backup_confirmed);
    w.key("commissioning_psip_ownership_confirmed"); w.boolean(c.commissioning_psip_ownership_confirmed);
    w.key("commissioning_off_air_confirmed"); w.boolean(c.commissioning_off_air_confirmed);
    w.end_object();
}

Result<std::string> write_app_config_json(const AppConfig& config) {
    json::Writer w;
    write_app_config(w, config);
    return w.take();
}

Result<AppConfig> read_app_config_json(std::string_view text) {
    return json::read_text<AppConfig>(text, read_app_config);
}

}  // namespace tolvane
