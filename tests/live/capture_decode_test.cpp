// A capture from the real sender on 127.0.0.1, decoded as a receiver in the market would:
// one decoder per PID over the whole capture. Seven packets per datagram with an STT
// datagram every 500 ms must never cut a multi-packet MGT or TVCT, and every ETT of the
// guide must reach the receiver.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <set>
#include <utility>

#include "live/live_output.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/rebuild_state.h"
#include "psip/table_versions.h"
#include "station_fixture.h"
#include "support/dvbpsi_decode.h"
#include "support/tz_and_clock.h"
#include "ts_checks.h"
#include "udp_receiver.h"

namespace tolvane {
namespace {

constexpr std::int64_t kBase = 1788267630;  // 2026-09-01 13:00:30 UTC: no block boundary near

AppConfig six_channel_station() {
    AppConfig config;
    config.psip = testing::full_psip_settings();
    config.psip.eit_count = 16;
    config.psip.stt_interval_ms = 500;
    for (int i = 0; i < 6; ++i) {
        ChannelProfile c = testing::test_channel("WTLV-D" + std::to_string(i + 1));
        c.minor = static_cast<std::uint16_t>(i + 1);
        c.program_number = static_cast<std::uint16_t>(i + 1);
        c.pmt_pid = static_cast<std::uint16_t>(0x30 + 0x10 * i);
        c.pcr_pid = c.video_pid = static_cast<std::uint16_t>(0x31 + 0x10 * i);
        c.audio_pid = static_cast<std::uint16_t>(0x34 + 0x10 * i);
        c.source_id = static_cast<std::uint16_t>(i + 1);
        config.channels.push_back(c);
    }
    return config;
}

// Hour-long programs on every channel for two days from 12:00 local (UTC here).
std::vector<ScheduleEvent> two_days(const AppConfig& config) {
    std::vector<ScheduleEvent> events;
    for (const ChannelProfile& c : config.channels) {
        for (int h = 0; h < 48; ++h) {
            ScheduleEvent e;
            e.channel = c.name;
            e.start = add_seconds(LocalDateTime{2026, 9, 1, 12, 0, 0, 0}, h * 3600);
            e.end = add_seconds(e.start, 3600);
            e.title = "Program " + std::to_string(h);
            e.description = c.name + " episode " + std::to_string(h);
            events.push_back(e);
        }
    }
    return events;
}

TEST(LiveCapture, TenSecondsDecodeWholeWithEveryEttDelivered) {
    testing::ScopedTimeZone zone("UTC");
    // The wall clock runs from a fixed date at the pace of the monotonic clock.
    const std::int64_t mono_start = platform::monotonic_ns();
    platform::set_wall_clock_for_tests(
        [mono_start] { return kBase * 1'000'000'000 + (platform::monotonic_ns() - mono_start); });

    testing::UdpReceiver rx;
    ASSERT_GE(rx.fd, 0);
    const AppConfig config = six_channel_station();
    const std::vector<ScheduleEvent> events = two_days(config);
    OutputRoute route = testing::loop_route(rx.port);
    route.bitrate_kbps = 2000;
    route.packets_per_datagram = 7;
    route.psip = config.psip;

    psip::TableVersions versions;
    psip::PsipBuildResult built = psip::build_psip_tables(config, events, false, &versions);
    ASSERT_TRUE(built.problems.empty());
    // What the guide holds: every ETT by PID and ETM_id, decoded section by section.
    const testing::DecodedStream expected = testing::decode_with_dvbpsi(built.transport_stream);
    std::set<std::pair<std::uint16_t, std::uint32_t>> expected_etts;
    for (const auto& e : expected.etts) expected_etts.insert({e.pid, e.etm_id});
    ASSERT_GT(expected_etts.size(), 200u);
    // Multi-packet sections on 0x1FFB: the MGT (33 entries) and the TVCT (6 channels).
    ASSERT_GT(std::stoul(built.table_summary[1].substr(built.table_summary[1].rfind("  ") + 2)), 183u);
    ASSERT_GT(std::stoul(built.table_summary[2].substr(built.table_summary[2].rfind("  ") + 2)), 183u);

    auto handle = start_live_output(route, config, events, std::move(built.transport_stream), std::move(versions));
    ASSERT_TRUE(handle.ok()) << handle.error();

    std::vector<std::uint8_t> capture;
    std::vector<std::uint16_t> sequences;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        auto d = rx.receive(200);
        if (!d) continue;
        ASSERT_GE(d->size(), 12u + 188u);
        sequences.push_back(testing::rtp_fields(*d).sequence);
        capture.insert(capture.end(), d->begin() + 12, d->end());
    }
    stop_live_output(handle.value());
    platform::set_wall_clock_for_tests(nullptr);

    EXPECT_EQ(handle.value().stats->send_errors.load(), 0u);
    for (std::size_t i = 1; i < sequences.size(); ++i)
        ASSERT_EQ(static_cast<std::uint16_t>(sequences[i - 1] + 1), sequences[i]) << "datagram lost at " << i;

    const testing::DecodedCapture d = testing::decode_capture_with_dvbpsi(capture);
    EXPECT_TRUE(d.tables.errors.empty()) << ::testing::PrintToString(d.tables.errors);
    EXPECT_TRUE(d.cut_sections.empty()) << ::testing::PrintToString(d.cut_sections);
    EXPECT_TRUE(d.continuity_errors.empty()) << ::testing::PrintToString(d.continuity_errors);
    // Many cycles, many STT datagrams; every MGT and TVCT whole.
    EXPECT_GT(d.whole_sections.at(0xCD), 20u);
    EXPECT_GT(d.whole_sections.at(0xC7), 10u);
    EXPECT_GT(d.whole_sections.at(0xC8), 10u);
    ASSERT_FALSE(d.tables.mgts.empty());
    ASSERT_FALSE(d.tables.tvcts.empty());
    EXPECT_EQ(d.tables.tvcts.front().channels.size(), 6u);

    std::set<std::pair<std::uint16_t, std::uint32_t>> delivered;
    for (const auto& e : d.tables.etts) delivered.insert({e.pid, e.etm_id});
    EXPECT_EQ(delivered, expected_etts);
}

// The GPS seconds an STT packet carries, or nothing for another packet.
std::optional<std::uint32_t> stt_time(const std::uint8_t* p) {
    if ((((p[1] & 0x1F) << 8) | p[2]) != 0x1FFB || !(p[1] & 0x40) || p[4] != 0 || p[5] != 0xCD) return std::nullopt;
    return (std::uint32_t{p[14]} << 24) | (std::uint32_t{p[15]} << 16) | (std::uint32_t{p[16]} << 8) | p[17];
}

// Across a block boundary the output rebuilds beside its sending and the new guide
// reaches the receiver: every section whole, no counter broken, no datagram lost, and
// every STT, the stream's own and the separate ones, within 2 s of the clock.
TEST(LiveCapture, ABlockChangeReachesTheReceiverWhole) {
    testing::ScopedTimeZone zone("UTC");
    constexpr std::int64_t kBoundary = 1788274800;  // 2026-09-01 15:00:00 UTC
    const std::int64_t mono_start = platform::monotonic_ns();
    const auto wall_ns = [mono_start] {
        return (kBoundary - 3) * 1'000'000'000 + (platform::monotonic_ns() - mono_start);
    };
    platform::set_wall_clock_for_tests(wall_ns);

    testing::UdpReceiver rx;
    ASSERT_GE(rx.fd, 0);
    const AppConfig config = six_channel_station();
    OutputRoute route = testing::loop_route(rx.port);
    route.bitrate_kbps = 2000;
    route.packets_per_datagram = 7;
    route.psip = config.psip;
    // As an output start does: the first build, whose state the rebuilds carry on.
    auto source = std::make_shared<psip::RebuildState>(config, two_days(config), false);
    psip::PsipBuildResult built = psip::rebuild_psip_tables(*source);
    ASSERT_TRUE(built.problems.empty());
    auto handle = start_live_output(route, std::move(source), std::move(built.transport_stream));
    ASSERT_TRUE(handle.ok()) << handle.error();

    // Until EIT-0 of the first channel holds the programs from 15:00 and two more seconds
    // have passed, at most a minute.
    std::vector<std::uint8_t> capture;
    std::vector<std::uint16_t> sequences;
    std::vector<std::string> stale;
    std::size_t stts = 0;
    bool new_block = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        auto d = rx.receive(200);
        if (!d) continue;
        ASSERT_GE(d->size(), 12u + 188u);
        const std::int64_t now_gps = wall_ns() / 1'000'000'000 - 315964800 + 18;
        sequences.push_back(testing::rtp_fields(*d).sequence);
        for (std::size_t at = 12; at + 188 <= d->size(); at += 188) {
            if (auto t = stt_time(d->data() + at)) {
                ++stts;
                if (std::abs(now_gps - static_cast<std::int64_t>(*t)) > 2)
                    stale.push_back(std::to_string(now_gps - static_cast<std::int64_t>(*t)) + " s");
            }
        }
        capture.insert(capture.end(), d->begin() + 12, d->end());
        if (!new_block && sequences.size() % 50 == 0) {
            const testing::DecodedCapture so_far = testing::decode_capture_with_dvbpsi(capture);
            for (const auto& eit : so_far.tables.eits)
                if (eit.pid == 0x1D00 && eit.source_id == 1 && !eit.events.empty() && eit.events[0].title == "Program 3")
                    new_block = true;
            if (new_block) until = std::min(until, std::chrono::steady_clock::now() + std::chrono::seconds(2));
        }
    }
    stop_live_output(handle.value());
    platform::set_wall_clock_for_tests(nullptr);

    EXPECT_TRUE(new_block);
    EXPECT_EQ(handle.value().stats->send_errors.load(), 0u);
    for (std::size_t i = 1; i < sequences.size(); ++i)
        ASSERT_EQ(static_cast<std::uint16_t>(sequences[i - 1] + 1), sequences[i]) << "datagram lost at " << i;
    EXPECT_GT(stts, 5u);
    EXPECT_TRUE(stale.empty()) << ::testing::PrintToString(stale);
    const testing::DecodedCapture d = testing::decode_capture_with_dvbpsi(capture);
    EXPECT_TRUE(d.tables.errors.empty()) << ::testing::PrintToString(d.tables.errors);
    EXPECT_TRUE(d.cut_sections.empty()) << ::testing::PrintToString(d.cut_sections);
    EXPECT_TRUE(d.continuity_errors.empty()) << ::testing::PrintToString(d.continuity_errors);
}

}  // namespace
}  // namespace tolvane
