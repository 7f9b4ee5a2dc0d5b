#pragma once
// The two editing grids of the guided setup's Station step: who the station is (call sign,
// FCC facts, market, time zone, standard, virtual channel, service type, source ID, TSID)
// and how its services are carried (program number, PIDs, stream formats). Every control
// writes straight into the records; nothing is saved here.
//
// The ranged number editors never change a stored number by being drawn: they show it as
// stored, also outside their range, and the first edit brings it into the range; the
// hexadecimal label beside it shows the number as stored.

#include <cstdint>
#include <optional>
#include <string>

#include "config/channel_profile.h"
#include "main/page_requests.h"

namespace tolvane {

// "0x" and four upper-case hexadecimal digits.
std::string hex_label(std::uint16_t value);

// The range of a ranged number editor, bounds included.
struct U16Range {
    std::uint16_t min;
    std::uint16_t max;
};
inline constexpr U16Range kMajorRange{1, 99};
inline constexpr U16Range kMinorRange{0, 99};
inline constexpr U16Range kRfRange{2, 69};
inline constexpr U16Range kIdRange{1, 65535};  // source ID, TSID, program number
inline constexpr U16Range kPidRange{16, 8190};

// Whether a stored number lies within a ranged editor's range.
inline bool in_range(std::uint16_t value, U16Range range) { return value >= range.min && value <= range.max; }

// The 16 identity rows (grid "guided_identity"). The FCC search row fills `fcc_lookup`
// with the channel's name and the call sign as typed.
void draw_identity_grid(ChannelProfile& channel, std::uint16_t& tsid, bool fcc_lookup_running,
                        std::optional<FccSearchRequest>& fcc_lookup);
// The 7 transport rows (grid "guided_transport").
void draw_transport_grid(ChannelProfile& channel);

// Rows of the identity grid.
void draw_fcc_search_row(ChannelProfile& channel, bool fcc_lookup_running,
                         std::optional<FccSearchRequest>& fcc_lookup);
void draw_licensed_community_row(ChannelProfile& channel);
void draw_fcc_service_row(ChannelProfile& channel);
void draw_rf_channel_row(ChannelProfile& channel);
void draw_virtual_channel_row(ChannelProfile& channel);

// A drag value (1-65535, or 16-8190 for a PID) and the stored number in hexadecimal.
void draw_u16_hex_field(const char* id, std::uint16_t& value);
void draw_pid_field(const char* id, std::uint16_t& value);

// Whether the Station step holds what the wizard needs: a call sign and a service
// provider that are not blank, and every stored number within its editor's range (major
// 1-99, minor 0-99, a known RF channel 2-69, source ID, TSID and program number 1-65535,
// PIDs 16-8190; so none of the required numbers is 0).
bool station_identity_complete(const ChannelProfile& channel, std::uint16_t tsid);

}  // namespace tolvane
