#pragma once
// The tables that describe the transport and its virtual channels: STT, MGT, TVCT,
// and the PAT and PMT of the local test wrapper. Each returns a complete section.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/channel_profile.h"
#include "config/output_route.h"
#include "psip/section.h"

namespace tolvane::psip {

// Seconds from the GPS epoch (1980-01-06 00:00:00 UTC) plus this fixed GPS-UTC offset.
inline constexpr std::uint32_t GPS_UTC_OFFSET_SECONDS = 18;

// GPS seconds of a UTC Unix second, low 32 bits.
std::uint32_t utc_to_gps_seconds(std::int64_t unix_seconds);

// The STT's daylight_saving field for a UTC second under the computer's time zone:
// DS_status 1 while daylight saving time is in effect, and the local day of the month
// and hour of the next change of offset when it is less than a month away, else 0.
std::uint16_t stt_daylight_saving(std::int64_t unix_seconds);

// The current UTC second of the wall clock (fraction dropped).
std::int64_t current_unix_second();

// STT for the current UTC second of the wall clock.
Bytes build_stt_section();
// STT for a given UTC Unix second.
Bytes build_stt_section(std::int64_t unix_seconds);
// One 188-byte packet on PID 0x1FFB carrying a fresh STT, continuity counter 0.
Bytes build_stt_packets();
// The same for a given UTC Unix second.
Bytes build_stt_packets(std::int64_t unix_seconds);

// What the MGT announces of each table type it lists: the type's current version and the
// summed size in bytes of its sections. A type missing here is announced as version 0
// and 0 bytes.
struct MgtTableFacts {
    std::uint8_t version = 0;
    std::uint32_t number_bytes = 0;
};
using MgtFacts = std::unordered_map<std::uint16_t, MgtTableFacts>;  // by table_type

Bytes build_mgt_section(const PsipSettings& settings, const MgtFacts& facts = {});
// Only the channels whose `enabled` is set are listed.
Bytes build_tvct_section(const PsipSettings& settings, const std::vector<ChannelProfile>& channels);
Bytes build_pat_section(const PsipSettings& settings, const std::vector<ChannelProfile>& channels);
Bytes build_pmt_section(const ChannelProfile& channel);

// Seven UTF-16 code units: trimmed broadcast_name, else name; zero-padded.
std::vector<std::uint16_t> short_name_utf16(const ChannelProfile& channel);

// (stream_type, PID): video when its PID is not 0, then audio when its PID is not 0.
std::vector<std::pair<std::uint8_t, std::uint16_t>> elementary_streams(const ChannelProfile& channel);

std::vector<ChannelProfile> enabled_channels(const std::vector<ChannelProfile>& channels);

namespace detail {
// The payloads of the tables above, for a build that writes its sections into one buffer.
Bytes stt_payload(std::int64_t unix_seconds);
Bytes mgt_payload(const PsipSettings& settings, const MgtFacts& facts);
Bytes tvct_payload(const PsipSettings& settings, const std::vector<ChannelProfile>& channels);
Bytes pat_payload(const std::vector<ChannelProfile>& channels);
Bytes pmt_payload(const ChannelProfile& channel);
}  // namespace detail

}  // namespace tolvane::psip
