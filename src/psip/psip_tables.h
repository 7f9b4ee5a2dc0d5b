#pragma once
// The complete PSIP table set of one station output: which tables, in which order, on
// which PIDs, which events in which EIT-k, the settings checks and the final verification.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/schedule_event.h"
#include "psip/section.h"

namespace tolvane::psip {

inline constexpr std::int64_t EIT_BLOCK_SECONDS = 10800;

struct PsipBuildResult {
    Bytes transport_stream;                       // whole 188-byte packets
    std::vector<std::string> table_summary;       // one line per section, stream order
    std::vector<std::string> problems;            // empty when valid; any entry blocks sending
    std::vector<std::uint64_t> channel_guide_seconds;  // per enabled channel, in order
    std::size_t packet_count = 0;                 // transport_stream.size() / 188
    std::size_t guide_event_count = 0;            // distinct EIT events, per channel, summed
};

struct TableVersions;
struct RebuildState;

// Builds the stream of one station output from a configuration copy whose `psip` is the
// route's settings and whose enabled `channels` are the station's. Never fails: problems
// are reported inside the result. Reads the wall clock and the computer's time zone.
// `versions` is the running output's record of the tables it sent: each table whose
// content changed since the last build goes out under its next version_number, and the
// record is updated. Without it every table has version 0.
PsipBuildResult build_psip_tables(const AppConfig& configuration,
                                  const std::vector<ScheduleEvent>& events,
                                  bool include_psi_test_wrapper, TableVersions* versions = nullptr);

// A running output's rebuild of its stream (rebuild_state.h): the transport stream,
// problems and guide figures that build_psip_tables gives for the same inputs and the
// same version record, without the summary lines. It reuses what the state keeps from
// the output's earlier builds, and writes into its spare stream when it has one.
PsipBuildResult rebuild_psip_tables(RebuildState& state);

// Whether a rebuild now would give the stream of the state's last rebuild (a good one)
// but for the time in its STT: the events' UTC times it used still hold and EIT-0 covers
// the same block. The caller may then keep that stream and leave the rebuild out, as long
// as the STT it sends carries the current time. Reads the wall clock and the zone.
bool rebuild_would_repeat(const RebuildState& state);

// The UTC second from which the EIT blocks are counted.
std::int64_t psip_time_base(const std::vector<ScheduleEvent>& events, std::int64_t now);

// At most 12 events of the channel overlapping [block_start, block_end), in list order.
std::vector<const ScheduleEvent*> events_in_window(const std::vector<ScheduleEvent>& events,
                                                   const ChannelProfile& channel,
                                                   std::int64_t block_start,
                                                   std::int64_t block_end);
bool event_overlaps_window(const ScheduleEvent& event, std::int64_t block_start,
                           std::int64_t block_end);

}  // namespace tolvane::psip
