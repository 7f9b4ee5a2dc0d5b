/*
 * Derives the keys and names that group and label virtual channels, and maps a ChannelProfile to
 * and from its JSON object. keep_station_channels compares against the station key that
 * channel_identity_key builds, so it selects one station's enabled channels. Reading hands a table
 * of 29 fields to the generic record reader. Writing always emits all 29 keys in the table's
 * order.
 */
#include "config/channel_profile.h"

#include "config/json_reader.h"
#include "config/json_writer.h"
#include "config/text.h"

namespace tolvane {

// Takes the first non-blank of three values, trimmed. With output_group "  " and facility_id " 123
// " the key is "fcc:123"; with both blank, a name "Guide 1" gives "station:Guide 1". A non-blank
// output_group is returned without any prefix.
std::string channel_identity_key(const ChannelProfile& profile) {
    const std::string_view group = trim_white_space(profile.output_group);
    if (!group.empty()) return std::string(group);
    const std::string_view facility = trim_white_space(profile.facility_id);
    if (!facility.empty()) return "fcc:" + std::string(facility);
    return "station:" + std::string(trim_white_space(profile.name));
}

// The name fallback is returned untrimmed, unlike the trimmed broadcast_name.
std::string_view channel_display_name(const ChannelProfile& profile) {
    const std::string_view broadcast = trim_white_space(profile.broadcast_name);
    if (!broadcast.empty()) return broadcast;
    return profile.name;
}

std::optional<ChannelProfile> copy_channel_profile(const ChannelProfile* profile) {
    // A null pointer gives no value rather than a default profile.
    if (profile == nullptr) return std::nullopt;
    return *profile;  // every member is a value type: a deep copy
}

// #key turns the member name into the JSON key, so each key equals its member's name; how names
// the Reader method that parses that member's type.
#define FIELD(key, required, how) \
    json::Field<ChannelProfile> { #key, required, [](json::Reader& r, ChannelProfile& p) { return r.how(p.key); } }

bool read_channel_profile(json::Reader& reader, ChannelProfile& out) {
    // Nine fields are required. An absent optional field leaves the member as out already held it,
    // which for a fresh profile is the struct's default; rf_channel also accepts null.
    static const json::Field<ChannelProfile> fields[] = {
        FIELD(output_group, false, read_string),
        FIELD(name, true, read_string),
        FIELD(broadcast_name, false, read_string),
        FIELD(service_provider, false, read_string),
        FIELD(facility_id, false, read_string),
        FIELD(rf_channel, false, read_optional_u16),
        FIELD(licensed_city, false, read_string),
        FIELD(licensed_state, false, read_string),
        FIELD(fcc_frequency, false, read_string),
        FIELD(fcc_service, false, read_string),
        FIELD(fcc_facility_type, false, read_string),
        FIELD(fcc_licensee, false, read_string),
        FIELD(dma, false, read_string),
        FIELD(network_affiliation, false, read_string),
        FIELD(station_timezone, false, read_string),
        FIELD(broadcast_standard, false, read_string),
        FIELD(service_type, false, read_u8),
        FIELD(major, true, read_u16),
        FIELD(minor, true, read_u16),
        FIELD(program_number, true, read_u16),
        FIELD(pmt_pid, true, read_u16),
        FIELD(pcr_pid, true, read_u16),
        FIELD(video_pid, false, read_u16),
        FIELD(audio_pid, false, read_u16),
        FIELD(video_stream_type, false, read_u8),
        FIELD(audio_stream_type, false, read_u8),
        FIELD(source_id, true, read_u16),
        FIELD(schedule_sheet, true, read_string),
        FIELD(enabled, true, read_bool),
    };
    return json::read_record(reader, "ChannelProfile", fields, out);
}

#undef FIELD

void write_channel_profile(json::Writer& w, const ChannelProfile& p) {
    w.begin_object();
    w.key("output_group"); w.string(p.output_group);
    w.key("name"); w.string(p.name);
    w.key("broadcast_name"); w.string(p.broadcast_name);
    w.key("service_provider"); w.string(p.service_provider);
    w.key("facility_id"); w.string(p.facility_id);
    // An absent rf_channel is written as null, which read_optional_u16 reads back as absent, so
    // the value round-trips.
    w.key("rf_channel");
    if (p.rf_channel) w.unsigned_integer(*p.rf_channel);
    else w.null();
    w.key("licensed_city"); w.string(p.licensed_city);
    w.key("licensed_state"); w.string(p.licensed_state);
    w.key("fcc_frequency"); w.string(p.fcc_frequency);
    w.key("fcc_service"); w.string(p.fcc_service);
    w.key("fcc_facility_type"); w.string(p.fcc_facility_type);
    w.key("fcc_licensee"); w.string(p.fcc_licensee);
    w.key("dma"); w.string(p.dma);
    w.key("network_affiliation"); w.string(p.network_affiliation);
    w.key("station_timezone"); w.string(p.station_timezone);
    w.key("broadcast_standard"); w.string(p.broadcast_standard);
    w.key("service_type"); w.unsigned_integer(p.service_type);
    w.key("major"); w.unsigned_integer(p.major);
    w.key("minor"); w.unsigned_integer(p.minor);
    w.key("program_number"); w.unsigned_integer(p.program_number);
    w.key("pmt_pid"); w.unsigned_integer(p.pmt_pid);
    w.key("pcr_pid"); w.unsigned_integer(p.pcr_pid);
    w.key("video_pid"); w.unsigned_integer(p.video_pid);
    w.key("audio_pid"); w.unsigned_integer(p.audio_pid);
    w.key("video_stream_type"); w.unsigned_integer(p.video_stream_type);
    w.key("audio_stream_type"); w.unsigned_integer(p.audio_stream_type);
    w.key("source_id"); w.unsigned_integer(p.source_id);
    w.key("schedule_sheet"); w.string(p.schedule_sheet);
    w.key("enabled"); w.boolean(p.enabled);
    w.end_object();
}

void keep_station_channels(std::vector<ChannelProfile>& channels, std::string_view station_key) {
    // erase_if keeps the survivors in their original order; a disabled channel is dropped even
    // when its station key matches.
    std::erase_if(channels, [&](const ChannelProfile& c) {
        return !c.enabled || channel_identity_key(c) != station_key;
    });
}

}  // namespace tolvane
