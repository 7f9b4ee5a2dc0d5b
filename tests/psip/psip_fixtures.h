#pragma once
// Small builders shared by the PSIP tests.

#include <cstdint>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/schedule_event.h"
#include "psip/section.h"

namespace tolvane::psip::test {

// The channel of the built-in configuration: "Guide 1", shown as CHANNEL, 1.1,
// program 1, PMT 0x30, PCR and video 0x100, audio 0x101, source 1.
inline ChannelProfile default_channel() {
    ChannelProfile c;
    c.output_group = "station:Guide 1";
    c.name = "Guide 1";
    c.broadcast_name = "CHANNEL";
    c.service_type = 2;
    c.major = 1;
    c.minor = 1;
    c.program_number = 1;
    c.pmt_pid = 0x30;
    c.pcr_pid = 0x100;
    c.video_pid = 0x100;
    c.audio_pid = 0x101;
    c.video_stream_type = 0x02;
    c.audio_stream_type = 0x81;
    c.source_id = 1;
    c.enabled = true;
    return c;
}

// The built-in PSIP settings: TSID 1, EIT-0 on 0x1D00 with 4 EITs, ETT from 0x1E00,
// MGT and EIT on, STT and TVCT off.
inline PsipSettings guide_injection_settings() {
    PsipSettings s;
    s.tsid = 1;
    s.stt_interval_ms = 1000;
    s.eit_start_pid = 0x1D00;
    s.eit_count = 4;
    s.ett_enabled = true;
    s.ett_start_pid = 0x1E00;
    s.send_stt = false;
    s.send_mgt = true;
    s.send_tvct = false;
    s.send_eit = true;
    return s;
}

inline LocalDateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    LocalDateTime t;
    t.year = year;
    t.month = static_cast<std::uint8_t>(month);
    t.day = static_cast<std::uint8_t>(day);
    t.hour = static_cast<std::uint8_t>(hour);
    t.minute = static_cast<std::uint8_t>(minute);
    t.second = static_cast<std::uint8_t>(second);
    return t;
}

inline ScheduleEvent event(std::string channel, LocalDateTime start, LocalDateTime end, std::string title,
                           std::string description = "") {
    ScheduleEvent e;
    e.channel = std::move(channel);
    e.start = start;
    e.end = end;
    e.title = std::move(title);
    e.description = std::move(description);
    return e;
}

// CRC-32/MPEG-2 computed bit by bit, independent of the table-driven one under test.
inline std::uint32_t reference_crc(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((b >> bit) & 1) != ((crc >> 31) & 1);
            crc <<= 1;
            if (in) crc ^= 0x04C11DB7u;
        }
    }
    return crc;
}

// The bytes followed by their CRC, big-endian.
inline Bytes with_crc(Bytes bytes) {
    const std::uint32_t crc = reference_crc(bytes);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    return bytes;
}

}  // namespace tolvane::psip::test
