/*
 * Builds the fixed station the live output tests share: a channel profile, PSIP settings with
 * every table on, a config joining them, a run of half-hour schedule events, and a loop route
 * sending to a local port. Each helper returns a fresh value, so a test may change its copy
 * freely.
 */
#pragma once
// A one-channel station, its schedule and routes for the live output tests.

#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/output_route.h"
#include "config/schedule_event.h"

namespace tolvane::testing {

// The default name is the one loop_route links to, so the route finds this profile.
inline ChannelProfile test_channel(std::string name = "WTLV-DT") {
    ChannelProfile c;
    c.name = std::move(name);
    c.output_group = "WTLV";
    c.major = 24;
    c.minor = 1;
    c.program_number = 1;
    c.pmt_pid = 0x30;
    c.pcr_pid = 0x31;
    // The PCR is carried on the video PID.
    c.video_pid = 0x31;
    c.audio_pid = 0x34;
    c.source_id = 1;
    c.enabled = true;
    return c;
}

inline PsipSettings full_psip_settings() {
    PsipSettings p;
    p.tsid = 0x0ABC;
    p.stt_interval_ms = 1000;
    p.eit_start_pid = 0x1D00;
    p.eit_count = 2;
    p.ett_enabled = true;
    p.ett_start_pid = 0x1E00;
    p.send_stt = true;
    p.send_mgt = true;
    p.send_tvct = true;
    p.send_eit = true;
    return p;
}

inline AppConfig station_config() {
    AppConfig config;
    config.psip = full_psip_settings();
    config.channels = {test_channel()};
    return config;
}

// Half-hour programs of the channel from 2026-09-01 12:00 local time.
inline std::vector<ScheduleEvent> station_events(const std::string& channel = "WTLV-DT", int count = 4) {
    std::vector<ScheduleEvent> events;
    for (int i = 0; i < count; ++i) {
        ScheduleEvent e;
        e.channel = channel;
        e.weekday = Weekday::Tue;
        // For i = 0..3 the starts are 12:00, 12:30, 13:00 and 13:30; counts up to 24 keep the hour
        // at 23 or below.
        e.start = LocalDateTime{2026, 9, 1, static_cast<std::uint8_t>(12 + i / 2),
                                static_cast<std::uint8_t>((i % 2) * 30), 0, 0};
        e.end = add_seconds(e.start, 1800);
        e.title = "Program " + std::to_string(i + 1);
        e.description = "Description " + std::to_string(i + 1);
        events.push_back(e);
    }
    return events;
}

inline OutputRoute loop_route(std::uint16_t port, std::string protocol = kProtocolRtp) {
    OutputRoute r;
    r.name = "Local Loop Test";
    r.protocol = std::move(protocol);
    r.enabled = true;
    r.destination = "127.0.0.1";
    r.port = port;
    r.network_interface = "127.0.0.1";
    r.source_port = 0;
    r.ttl = 1;
    r.bitrate_kbps = 200;
    // Seven is the most packets per datagram the sender keeps.
    r.packets_per_datagram = 7;
    // 33 is the static RTP payload type for MPEG-2 transport streams.
    r.rtp_payload_type = 33;
    r.rtp_ssrc = 0x0BADCAFE;
    r.channel_name = "WTLV-DT";
    // The route carries its own copy of the PSIP settings, with two EITs.
    r.psip = full_psip_settings();
    return r;
}

}  // namespace tolvane::testing
