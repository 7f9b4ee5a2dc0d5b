/*
 * Builds the benchmark station: a configuration with a caller-chosen number of channels, and a
 * schedule of back-to-back programs for it. two_weeks_of_programs walks the channels that
 * guide_station made, so it takes that config. Each event is tied to its channel only by the
 * channel's name.
 */
#pragma once
// The stations the benchmarks measure: eit_count 128, ETT on, a program library, and two
// weeks of 15-minute programs on every channel. With 16 channels (21,504 events) it is the
// largest station.

#include <cstdint>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/local_datetime.h"
#include "config/schedule_event.h"

namespace tolvane::bench {

inline constexpr int kLargestChannels = 16;

inline AppConfig guide_station(int channels = kLargestChannels) {
    AppConfig config;
    PsipSettings& s = config.psip;
    s.tsid = 0x0457;
    s.eit_start_pid = 0x1D00;
    s.eit_count = 128;
    s.ett_enabled = true;
    s.ett_start_pid = 0x1E00;
    s.send_stt = s.send_mgt = s.send_tvct = s.send_eit = true;
    s.stt_interval_ms = 1000;
    // Channel i gets minor and program number i+1, PMT PID 0x30+i, a shared PCR and video PID
    // stepping by 0x10 from 0x100, and an audio PID one above that. For example, i=2 gives 0x32,
    // 0x120 and 0x121.
    for (int i = 0; i < channels; ++i) {
        ChannelProfile c;
        c.name = "Sub " + std::to_string(i + 1);
        c.output_group = "WTLV";
        c.broadcast_name = "WTLV-" + std::to_string(i + 1);
        c.major = 24;
        c.minor = static_cast<std::uint16_t>(i + 1);
        c.program_number = static_cast<std::uint16_t>(i + 1);
        c.pmt_pid = static_cast<std::uint16_t>(0x30 + i);
        c.pcr_pid = c.video_pid = static_cast<std::uint16_t>(0x100 + 0x10 * i);
        c.audio_pid = static_cast<std::uint16_t>(0x101 + 0x10 * i);
        c.source_id = static_cast<std::uint16_t>(i + 1);
        c.enabled = true;
        config.channels.push_back(c);
    }
    // Forty entries, Series 0 to Series 39, while the schedule's titles cycle through Series 0 to
    // 59, so only the first forty titles match an entry.
    for (int t = 0; t < 40; ++t)
        config.program_library.push_back({"Series " + std::to_string(t),
                                          "Library description of series " + std::to_string(t) +
                                              ", an episode guide text of typical length.",
                                          "Drama"});
    return config;
}

// Two weeks of 15-minute programs on every channel from a local wall-clock second.
inline std::vector<ScheduleEvent> two_weeks_of_programs(const AppConfig& config, std::int64_t start_naive) {
    constexpr int kDays = 14;
    constexpr int kProgramMinutes = 15;
    std::vector<ScheduleEvent> events;
    // 14 × 24 × 60 / 15 = 1,344 programs per channel, so 16 channels give 21,504 events.
    const int per_channel = kDays * 24 * 60 / kProgramMinutes;
    for (const ChannelProfile& c : config.channels) {
        for (int n = 0; n < per_channel; ++n) {
            ScheduleEvent e;
            e.channel = c.name;
            // Both ends come from the naive start and the index rather than from the previous
            // event, so each end equals the next start exactly.
            e.start = from_naive_seconds(start_naive + std::int64_t{n} * kProgramMinutes * 60);
            e.end = from_naive_seconds(start_naive + std::int64_t{n + 1} * kProgramMinutes * 60);
            e.weekday = weekday_of(e.start.date());
            e.title = "Series " + std::to_string(n % 60);
            e.description = "Episode " + std::to_string(n) + ": a short synopsis of what happens in this program.";
            events.push_back(std::move(e));
        }
    }
    return events;
}

}  // namespace tolvane::bench
