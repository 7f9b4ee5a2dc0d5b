#pragma once
// One virtual channel (subchannel) of a station.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

namespace json {
class Reader;
class Writer;
}  // namespace json

struct ChannelProfile {
    std::string output_group;                          // default ""
    std::string name;                                  // required
    std::string broadcast_name;                        // default ""
    std::string service_provider;                      // default ""
    std::string facility_id;                           // default ""
    std::optional<std::uint16_t> rf_channel;           // default absent (null)
    std::string licensed_city;                         // default ""
    std::string licensed_state;                        // default ""
    std::string fcc_frequency;                         // default ""
    std::string fcc_service;                           // default ""
    std::string fcc_facility_type;                     // default ""
    std::string fcc_licensee;                          // default ""
    std::string dma;                                   // default ""
    std::string network_affiliation;                   // default ""
    std::string station_timezone = "America/Chicago";  // default "America/Chicago"
    std::string broadcast_standard = "ATSC 1.0";       // default "ATSC 1.0"
    std::uint8_t service_type = 2;                     // default 2
    std::uint16_t major = 0;                           // required
    std::uint16_t minor = 0;                           // required
    std::uint16_t program_number = 0;                  // required
    std::uint16_t pmt_pid = 0;                         // required
    std::uint16_t pcr_pid = 0;                         // required
    std::uint16_t video_pid = 0;                       // default 0
    std::uint16_t audio_pid = 0;                       // default 0
    std::uint8_t video_stream_type = 0x02;             // default 2
    std::uint8_t audio_stream_type = 0x81;             // default 0x81
    std::uint16_t source_id = 0;                       // required
    std::string schedule_sheet;                        // required
    bool enabled = false;                              // required

    bool operator==(const ChannelProfile&) const = default;
};

// The station key: trimmed output_group, else "fcc:{facility_id}", else "station:{name}".
std::string channel_identity_key(const ChannelProfile& profile);
// Trimmed broadcast_name when not blank, else name as stored.
std::string_view channel_display_name(const ChannelProfile& profile);
std::optional<ChannelProfile> copy_channel_profile(const ChannelProfile* profile);

// Keeps the enabled profiles whose station key equals the key, in their order
// (the channels one output of that station sends).
void keep_station_channels(std::vector<ChannelProfile>& channels, std::string_view station_key);

// The record's JSON object (29 keys), inside a containing text.
bool read_channel_profile(json::Reader& reader, ChannelProfile& out);
void write_channel_profile(json::Writer& writer, const ChannelProfile& profile);

}  // namespace tolvane
