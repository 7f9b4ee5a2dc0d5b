// The sender loop driven by a fake socket and fake clocks.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "fake_sender_io.h"
#include "live/live_sender.h"
#include "ts_checks.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::FakeSenderWorld;
using testing::ts_packet;
using testing::ts_stream;
using testing::ts_stream_of;

constexpr std::int64_t kMs = 1'000'000;

SenderSettings settings_at(std::uint64_t kbps, std::size_t ppd, bool rtp = false, bool stt = false) {
    SenderSettings s;
    s.rate_bps = kbps * 1000;
    s.packets_per_datagram = ppd;
    s.rtp = rtp;
    s.rtp_payload_type = 33;
    s.rtp_ssrc = 0x11223344;
    s.send_stt = stt;
    s.stt_interval_ns = 1000 * kMs;
    return s;
}

struct LoopRun {
    FakeSenderWorld world;
    LiveOutputStats stats;

    void run(const SenderSettings& settings, Bytes stream) {
        world.initial_stream = stream;
        if (world.stt_packet.empty()) world.stt_packet = ts_packet(kPsipBasePid, 0xEE, 0);
        live_send_loop(world.io(), settings, std::move(stream), world.stop, stats);
    }
};

std::uint8_t first_marker(const Bytes& datagram, bool rtp) { return datagram.at((rtp ? 12 : 0) + 4); }

TEST(LiveSendLoop, DatagramSizesFollowPacketsPerDatagramRtpAndStt) {
    struct Case {
        std::size_t ppd;
        bool rtp;
        bool stt;
        std::size_t first_size;
        std::size_t second_size;
    } cases[] = {
        {7, true, true, 200, 1328},  {7, false, true, 188, 1316}, {7, true, false, 1328, 1328},
        {7, false, false, 1316, 1316}, {1, false, false, 188, 188}, {3, true, false, 576, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ppd " + std::to_string(c.ppd) + " rtp " + std::to_string(c.rtp) + " stt " +
                     std::to_string(c.stt));
        LoopRun r;
        r.world.stop_after_attempts = 2;
        r.run(settings_at(200, c.ppd, c.rtp, c.stt), ts_stream_of(10, 0x1D00));
        ASSERT_EQ(r.world.attempts.size(), 2u);
        EXPECT_EQ(r.world.attempts[0].bytes.size(), c.first_size);
        EXPECT_EQ(r.world.attempts[1].bytes.size(), c.second_size);
    }
}

TEST(LiveSendLoop, RtpHeaderCountsSequenceAndNinetyKilohertzTimestamp) {
    LoopRun r;
    r.world.stop_after_attempts = 12;
    r.run(settings_at(200, 7, true, true), ts_stream_of(10, 0x1D00));
    ASSERT_EQ(r.world.attempts.size(), 12u);
    std::uint32_t expected_timestamp = 0;
    for (std::size_t i = 0; i < r.world.attempts.size(); ++i) {
        const Bytes& d = r.world.attempts[i].bytes;
        const auto f = testing::rtp_fields(d);
        EXPECT_EQ(f.first, 0x80);
        EXPECT_EQ(f.second, 0x21);
        EXPECT_EQ(f.sequence, i);
        EXPECT_EQ(f.timestamp, expected_timestamp) << "datagram " << i;
        EXPECT_EQ(f.ssrc, 0x11223344u);
        // 7 x 1504 / 200000 x 90000 = 4737.6 and 1 x 1504 / 200000 x 90000 = 676.8, truncated.
        expected_timestamp += d.size() == 200 ? 676 : 4737;
    }
    EXPECT_EQ(r.world.attempts[0].bytes.size(), 200u);  // the STT datagram comes first
}

TEST(LiveSendLoop, TimestampStepFollowsTheFormula) {
    EXPECT_EQ(rtp_timestamp_step(7, 200'000), 4737u);
    EXPECT_EQ(rtp_timestamp_step(1, 200'000), 676u);
    EXPECT_EQ(rtp_timestamp_step(7, 2'000'000), 473u);
    EXPECT_EQ(rtp_timestamp_step(1, 10'000), 13536u);  // exact: no rounding down below it
    EXPECT_EQ(rtp_timestamp_step(7, 10'000), 94752u);
}

TEST(LiveSendLoop, PacesOnOneScheduleFromTheLoopStartWithShortSleeps) {
    LoopRun r;
    r.world.stop_after_attempts = 40;
    r.run(settings_at(200, 7), ts_stream_of(10, 0x1D00));
    ASSERT_EQ(r.world.attempts.size(), 40u);
    for (std::size_t i = 0; i < r.world.attempts.size(); ++i)
        EXPECT_EQ(r.world.attempts[i].at_ns, static_cast<std::int64_t>(i) * 52'640'000) << i;
    for (std::int64_t s : r.world.sleeps) EXPECT_LE(s, 25 * kMs);
}

TEST(LiveSendLoop, SlowestRateIsTenKilobitsAndSttDatagramsCountTowardsIt) {
    LoopRun slow;
    slow.world.stop_after_attempts = 3;
    slow.run(settings_at(10, 7), ts_stream_of(10, 0x1D00));
    EXPECT_EQ(slow.world.attempts[1].at_ns, 1'052'800'000);
    EXPECT_EQ(slow.world.attempts[2].at_ns, 2'105'600'000);

    LoopRun stt;
    stt.world.stop_after_attempts = 3;
    stt.run(settings_at(200, 7, false, true), ts_stream_of(10, 0x1D00));
    EXPECT_EQ(stt.world.attempts[1].at_ns, 7'520'000);  // 188 bytes at 200 kbit/s
    EXPECT_EQ(stt.world.attempts[2].at_ns, 7'520'000 + 52'640'000);
}

TEST(LiveSendLoop, SenderBehindScheduleSendsBackToBackUntilCaughtUp) {
    LoopRun r;
    r.world.stop_after_attempts = 13;
    r.world.on_send = [&](std::size_t attempt) {
        if (attempt == 5) r.world.mono_ns += 300 * kMs;  // one slow send
    };
    r.run(settings_at(200, 7), ts_stream_of(10, 0x1D00));
    const auto& a = r.world.attempts;
    for (std::size_t i = 6; i <= 10; ++i) EXPECT_EQ(a[i].at_ns, 563'200'000) << i;
    EXPECT_EQ(a[11].at_ns, 11 * 52'640'000);
    EXPECT_EQ(a[12].at_ns, 12 * 52'640'000);
}

TEST(LiveSendLoop, SttDatagramsComeFirstAndThenAtTheInterval) {
    LoopRun r;
    r.world.stop_after_attempts = 80;  // about 4 seconds at 200 kbit/s
    r.run(settings_at(200, 7, false, true), ts_stream_of(10, 0x1D00));
    std::vector<std::int64_t> stt_times;
    for (const auto& d : r.world.attempts) {
        if (d.bytes.size() != 188) continue;
        EXPECT_EQ(d.bytes[4], 0xEE);  // the packet the STT builder gave
        EXPECT_EQ(testing::packet_pid(d.bytes), kPsipBasePid);
        stt_times.push_back(d.at_ns);
    }
    ASSERT_EQ(r.world.attempts[0].bytes.size(), 188u);
    ASSERT_GE(stt_times.size(), 4u);
    for (std::size_t i = 1; i < stt_times.size(); ++i) {
        EXPECT_GE(stt_times[i] - stt_times[i - 1], 1000 * kMs);
        EXPECT_LT(stt_times[i] - stt_times[i - 1], 1000 * kMs + 52'640'000);
    }
}

TEST(LiveSendLoop, NoLeadingSttWhenTheMonotonicClockIsYoungerThanOneInterval) {
    LoopRun r;
    r.world.origin_ns = r.world.mono_ns = 50 * kMs;
    r.world.stop_after_attempts = 2;
    r.run(settings_at(200, 7, false, true), ts_stream_of(10, 0x1D00));
    EXPECT_EQ(r.world.attempts[0].bytes.size(), 1316u);
}

TEST(LiveSendLoop, ContinuityCountersRunOnPerPidAcrossSttDatagramsAndRebuilds) {
    LoopRun r;
    r.world.stop_after_attempts = 400;
    // Every stream restarts its own counters; the loop must not.
    r.world.rebuilds = {ts_stream({0x1FFB, 0x1FFB, 0x1D00, 0x1D01, 0x1E00, 0x1E00, 0x1D00}, 50),
                        ts_stream({0x1FFB, 0x1D00, 0x1E00}, 80), std::nullopt,
                        ts_stream({0x1FFB, 0x1FFB, 0x1FFB, 0x1D00, 0x1E00}, 90)};
    SenderSettings s = settings_at(200, 7, true, true);
    s.stt_interval_ns = 100 * kMs;
    r.run(s, ts_stream({0x1FFB, 0x1FFB, 0x1D00, 0x1D00, 0x1E00}));

    ASSERT_GE(r.world.rebuild_at_attempt.size(), 5u);
    testing::ContinuityChecker checker;
    std::vector<int> psip_counters;
    for (const auto& d : r.world.attempts)
        for (const auto& p : testing::datagram_packets(d.bytes, true)) {
            checker.add(p);
            if (testing::packet_pid(p) == kPsipBasePid && psip_counters.size() < 20) psip_counters.push_back(p[3] & 0x0F);
        }
    EXPECT_TRUE(checker.jumps.empty()) << checker.jumps.front();
    // STT datagram, MGT and TVCT of the buffer, ... share one counter that wraps 15 -> 0.
    for (std::size_t i = 0; i < psip_counters.size(); ++i) EXPECT_EQ(psip_counters[i], static_cast<int>(i % 16));
    EXPECT_GT(checker.packets[0x1FFB], 100u);
    EXPECT_EQ(r.stats.send_errors.load(), 1u);  // the one failed rebuild
}

TEST(LiveSendLoop, OnlyTheLowFourBitsOfTheFourthByteAreRewritten) {
    LoopRun r;
    r.world.stop_after_attempts = 3;
    Bytes packet = ts_packet(0x1D00, 0x5A, 0x0B);
    packet[3] = 0xFB;  // scrambling and adaptation bits set
    r.run(settings_at(200, 1), packet);
    for (std::size_t i = 0; i < 3; ++i) {
        Bytes expected = packet;
        expected[3] = static_cast<std::uint8_t>(0xF0 | i);
        EXPECT_EQ(r.world.attempts[i].bytes, expected);
    }
}

TEST(LiveSendLoop, RebuildsOnlyAtCycleBoundariesAndRestartsTheNewStreamFromItsFirstPacket) {
    LoopRun r;
    r.world.stop_after_attempts = 240;
    // 10 -> 20 -> 14 packets with 7 per datagram: restarting the new stream at its first
    // packet keeps cycle boundaries (and rebuilds) coming.
    r.world.rebuilds = {ts_stream_of(20, 0x1D00, 100)};
    for (int i = 0; i < 10; ++i) r.world.rebuilds.push_back(ts_stream_of(14, 0x1D00, 200));
    r.run(settings_at(200, 7), ts_stream_of(10, 0x1D00, 0));

    // A build starts one second after the last swap (datagram 19 leaves at 1000.16 ms) and
    // its stream goes out from the first cycle boundary after it is ready.
    const auto& at = r.world.rebuild_at_attempt;
    ASSERT_GE(at.size(), 4u);
    EXPECT_EQ(at[0], 19u);
    EXPECT_EQ(at[1], 39u);  // a second after the swap at datagram 20
    EXPECT_EQ(at[2], 59u);
    EXPECT_EQ(at[3], 79u);
    EXPECT_EQ(first_marker(r.world.attempts[19].bytes, false), 3);    // 133 mod 10: the old cycle goes on
    EXPECT_EQ(first_marker(r.world.attempts[20].bytes, false), 100);  // 140: a boundary
    EXPECT_EQ(first_marker(r.world.attempts[40].bytes, false), 200);
    EXPECT_EQ(first_marker(r.world.attempts[42].bytes, false), 200);  // 14 packets: 2 datagrams a cycle
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(r.world.attempts[at[i]].at_ns - r.world.attempts[at[i - 1]].at_ns, 1000 * kMs);
    // Each build is handed the stream the swap before it retired.
    EXPECT_EQ(r.world.retired_packets[0], 0u);
    EXPECT_EQ(r.world.retired_packets[1], 10u);
    EXPECT_EQ(r.world.retired_packets[2], 20u);
    EXPECT_EQ(r.world.retired_packets[3], 14u);
    EXPECT_EQ(r.world.starts_while_building, 0u);
    EXPECT_EQ(r.stats.send_errors.load(), 0u);
}

TEST(LiveSendLoop, RebuildsAtTheFirstCycleEndAfterOneSecondEvenInsideADatagram) {
    LoopRun r;
    r.world.stop_after_attempts = 60;
    r.world.rebuilds = {ts_stream_of(20, 0x1D00, 100)};
    for (int i = 0; i < 10; ++i) r.world.rebuilds.push_back(ts_stream_of(20, 0x1D00, 100));
    // 9 packets, 7 per datagram at 200 kbit/s: one datagram every 52.64 ms. Datagram 19
    // (1000.2 ms) starts at packet 133 = cycle 14 + 7, so its third packet begins a cycle.
    r.run(settings_at(200, 7, true), ts_stream_of(9, 0x1D00, 0));

    ASSERT_GE(r.world.rebuild_at_attempt.size(), 1u);
    EXPECT_EQ(r.world.rebuild_at_attempt[0], 19u);
    const auto packets = testing::datagram_packets(r.world.attempts[19].bytes, true);
    ASSERT_EQ(packets.size(), 7u);
    // The old cycle ends (packets 7 and 8), the new stream starts at its first packet.
    const std::vector<int> markers{packets[0][4], packets[1][4], packets[2][4], packets[3][4], packets[6][4]};
    EXPECT_EQ(markers, (std::vector<int>{7, 8, 100, 101, 104}));
    // RTP and continuity counters run on across the rebuild.
    testing::ContinuityChecker checker;
    for (std::size_t i = 0; i < r.world.attempts.size(); ++i) {
        EXPECT_EQ(testing::rtp_fields(r.world.attempts[i].bytes).sequence, i);
        for (const auto& p : testing::datagram_packets(r.world.attempts[i].bytes, true)) checker.add(p);
    }
    EXPECT_TRUE(checker.jumps.empty()) << checker.jumps.front();
}

// The sending never waits for a build: every datagram leaves on its schedule while a slow
// build runs, and its stream goes out from the first cycle boundary after it is ready.
TEST(LiveSendLoop, SlowBuildDelaysNoDatagramAndIsSwappedInAtTheFirstCycleEndAfterIt) {
    for (const std::int64_t build_ns : {std::int64_t{0}, 300 * kMs, 2500 * kMs}) {
        SCOPED_TRACE("build takes " + std::to_string(build_ns / kMs) + " ms");
        LoopRun r;
        r.world.stop_after_attempts = 160;
        r.world.build_ns = build_ns;
        for (int i = 0; i < 10; ++i) r.world.rebuilds.push_back(ts_stream_of(9, 0x1D00, static_cast<std::uint8_t>(20 * (i + 1))));
        r.run(settings_at(200, 7, true), ts_stream_of(10, 0x1D00, 0));

        for (std::size_t i = 0; i < r.world.attempts.size(); ++i)
            ASSERT_EQ(r.world.attempts[i].at_ns, static_cast<std::int64_t>(i) * 52'640'000) << "datagram " << i;
        // Follow the packets: each stream runs whole cycles, and a new one begins only where
        // the one before ended its cycle, not before its build was ready.
        std::vector<std::pair<std::uint8_t, std::int64_t>> packets;  // (marker, send time)
        for (const auto& d : r.world.attempts)
            for (const auto& p : testing::datagram_packets(d.bytes, true)) packets.emplace_back(p[4], d.at_ns);
        std::size_t swaps = 0;
        std::uint8_t first = 0;
        std::size_t length = 10;
        for (std::size_t i = 1; i < packets.size(); ++i) {
            const std::uint8_t before = packets[i - 1].first;
            const std::uint8_t now = packets[i].first;
            if (now == before + 1) continue;
            if (now == first && before == first + length - 1) continue;  // the cycle repeats
            ASSERT_EQ(before, first + length - 1) << "packet " << i << ": the old stream was cut";
            ASSERT_LT(swaps, r.world.rebuild_started_ns.size());
            EXPECT_EQ(now, 20 * (swaps + 1)) << "packet " << i << ": the new stream starts at its first packet";
            EXPECT_GE(packets[i].second, r.world.rebuild_started_ns[swaps] + build_ns);
            first = now;
            length = 9;
            ++swaps;
        }
        EXPECT_GE(swaps, 2u);
        EXPECT_EQ(r.world.starts_while_building, 0u);
        // The next build starts a second after the swap, never while one runs.
        for (std::size_t b = 1; b < r.world.rebuild_started_ns.size(); ++b)
            EXPECT_GE(r.world.rebuild_started_ns[b] - r.world.rebuild_started_ns[b - 1], 1000 * kMs + build_ns);
    }
}

// The stream's own STT goes out as a fresh STT, so that it carries the second it leaves in
// however long ago the stream was built; its counter runs on with the PID's.
TEST(LiveSendLoop, StreamsOwnSttLeavesAsAFreshStt) {
    LoopRun r;
    r.world.stop_after_attempts = 12;
    Bytes stt = ts_packet(kPsipBasePid, 0x00);
    stt[5] = 0xCD;  // pointer_field 0, table_id of the STT
    Bytes stream = stt;
    const Bytes rest = ts_stream({kPsipBasePid, 0x1D00, 0x1D00}, 1);
    stream.insert(stream.end(), rest.begin(), rest.end());
    r.run(settings_at(200, 2), stream);

    std::vector<int> base_counters;
    std::size_t fresh = 0;
    for (const auto& d : r.world.attempts)
        for (const auto& p : testing::datagram_packets(d.bytes, false)) {
            if (testing::packet_pid(p) != kPsipBasePid) continue;
            base_counters.push_back(p[3] & 0x0F);
            if (p[4] == 0xEE) ++fresh;                        // the STT builder's packet
            else EXPECT_EQ(p[4], 1) << "only the MGT stays";  // the next base-PID packet
        }
    EXPECT_EQ(fresh, 6u);  // one a cycle: 12 datagrams of 2 packets, 4 packets a cycle
    EXPECT_EQ(r.world.stt_calls, 6u);
    for (std::size_t i = 0; i < base_counters.size(); ++i) EXPECT_EQ(base_counters[i], static_cast<int>(i % 16));
}

TEST(LiveSendLoop, StopDuringABuildEndsTheLoopAndReleasesTheBuild) {
    LoopRun r;
    r.world.stop_after_attempts = 1'000'000;
    r.world.build_ns = 3600 * 1000 * kMs;  // never done
    r.world.on_sleep = [&](std::int64_t) {
        if (!r.world.rebuild_started_ns.empty() && r.world.now_rel() >= r.world.rebuild_started_ns[0] + 500 * kMs)
            r.world.stop = true;
    };
    std::weak_ptr<int> io_alive = r.world.io_alive;
    r.world.io_alive.reset();
    r.run(settings_at(200, 7), ts_stream_of(10, 0x1D00, 0));
    EXPECT_EQ(r.world.rebuild_at_attempt.size(), 1u);
    EXPECT_LE(r.world.now_rel(), r.world.rebuild_started_ns[0] + 500 * kMs + 25 * kMs);
    EXPECT_FALSE(r.stats.running.load());
    // The loop has let go of its io, which ends the production builder's thread.
    EXPECT_TRUE(io_alive.expired());
}

TEST(LiveSendLoop, DueSttWaitsUntilTheOpenSectionOnItsPidHasEnded) {
    LoopRun r;
    r.world.stop_after_attempts = 300;
    // A four-packet MGT (start, then three continuation packets) and a one-packet TVCT on
    // the PSIP base PID, between EIT packets; one packet per datagram and an STT every 100 ms.
    Bytes stream;
    const auto add = [&](std::uint16_t pid, std::uint8_t marker, bool start) {
        Bytes p = ts_packet(pid, marker);
        if (!start) p[1] &= static_cast<std::uint8_t>(~0x40);
        stream.insert(stream.end(), p.begin(), p.end());
    };
    add(0x1D00, 1, true);
    add(kPsipBasePid, 10, true);
    add(kPsipBasePid, 11, false);
    add(kPsipBasePid, 12, false);
    add(kPsipBasePid, 13, false);
    add(0x1D00, 2, true);
    add(kPsipBasePid, 20, true);
    SenderSettings s = settings_at(100, 1, false, true);
    s.stt_interval_ns = 100 * kMs;
    r.run(s, stream);

    std::size_t stt_datagrams = 0;
    int open_section = -1;  // marker of the base-PID packet before, while its section goes on
    for (const auto& d : r.world.attempts) {
        const std::uint8_t marker = d.bytes[4];
        if (marker == 0xEE) {
            ++stt_datagrams;
            EXPECT_TRUE(open_section < 0 || open_section == 13 || open_section == 20)
                << "STT after MGT packet " << open_section;
            continue;
        }
        if (testing::packet_pid(d.bytes) == kPsipBasePid) open_section = marker;
    }
    EXPECT_GT(stt_datagrams, 10u);
    // Every cut is avoided, yet STTs keep coming at about the interval (100 kbit/s, one
    // packet each 15 ms: a hold lasts at most three packets).
    EXPECT_LE(r.world.attempts.size() / stt_datagrams, 8u);
}

TEST(LiveSendLoop, ARebuildThatFindsTheStreamUnchangedKeepsItGoingWithoutAnError) {
    LoopRun r;
    r.world.stop_after_attempts = 60;
    r.world.rebuilds_unchanged = true;
    r.run(settings_at(200, 7), ts_stream_of(9, 0x1D00, 0));
    // A rebuild a second after the last one, each found at once; the stream runs on without
    // a restart at its first packet.
    EXPECT_EQ(r.world.rebuild_at_attempt, (std::vector<std::size_t>{19, 38, 57}));
    for (std::size_t i = 0; i < r.world.attempts.size(); ++i)
        EXPECT_EQ(first_marker(r.world.attempts[i].bytes, false), (i * 7) % 9) << i;
    EXPECT_EQ(r.stats.send_errors.load(), 0u);
}

TEST(LiveSendLoop, FailedRebuildCountsAnErrorAndKeepsTheOldStream) {
    LoopRun r;
    r.world.stop_after_attempts = 45;
    r.world.rebuilds = {std::nullopt, Bytes{}, ts_stream_of(10, 0x1D00, 100)};
    r.run(settings_at(200, 7), ts_stream_of(10, 0x1D00, 0));
    // A failed build is seen at once (1000.16 ms) and the next one starts a second later
    // (2000.32 ms, datagram 38).
    const auto& at = r.world.rebuild_at_attempt;
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], 19u);
    EXPECT_EQ(at[1], 38u);
    EXPECT_EQ(r.stats.send_errors.load(), 2u);
    EXPECT_EQ(r.stats.consecutive_send_errors.load(), 0u);
    EXPECT_EQ(first_marker(r.world.attempts[20].bytes, false), 0);  // 140 mod 10
    EXPECT_EQ(first_marker(r.world.attempts[41].bytes, false), 7);
}

TEST(LiveSendLoop, FailedSendIsCountedPausedAndDroppedWhileRtpCountersMoveOn) {
    LoopRun r;
    r.world.stop_after_attempts = 8;
    r.world.send_fails = [](std::size_t attempt) { return attempt == 3; };
    r.run(settings_at(200, 7, true), ts_stream_of(10, 0x1D00, 0));
    const auto& a = r.world.attempts;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto f = testing::rtp_fields(a[i].bytes);
        EXPECT_EQ(f.sequence, i);
        EXPECT_EQ(f.timestamp, 4737u * i);
    }
    EXPECT_EQ(a[3].at_ns, 3 * 52'640'000);
    EXPECT_EQ(a[4].at_ns, 3 * 52'640'000 + 20 * kMs);  // the pause, then no wait: nothing was added
    EXPECT_EQ(a[5].at_ns, 4 * 52'640'000);
    EXPECT_EQ(first_marker(a[4].bytes, true), 8);  // the dropped packets are not sent again
    EXPECT_EQ(r.stats.send_errors.load(), 1u);
    EXPECT_EQ(r.stats.consecutive_send_errors.load(), 0u);
    EXPECT_EQ(r.stats.datagrams_sent.load(), 7u);
    EXPECT_EQ(r.stats.packets_sent.load(), 49u);
    EXPECT_EQ(r.stats.bytes_sent.load(), 7u * 1328u);
}

TEST(LiveSendLoop, FailedSttDatagramIsSentAgainInTheNextPass) {
    LoopRun r;
    r.world.stop_after_attempts = 3;
    r.world.send_fails = [](std::size_t attempt) { return attempt == 0; };
    r.run(settings_at(200, 7, false, true), ts_stream_of(10, 0x1D00));
    EXPECT_EQ(r.world.attempts[0].bytes.size(), 188u);
    EXPECT_EQ(r.world.attempts[1].bytes.size(), 188u);
    EXPECT_EQ(r.world.attempts[2].bytes.size(), 1316u);
    // The retry carries the next continuity counter: the failed packet is gone.
    EXPECT_EQ(r.world.attempts[1].bytes[3] & 0x0F, 1);
}

TEST(LiveSendLoop, KeepsGoingThroughConsecutiveFailures) {
    LoopRun r;
    r.world.stop_after_attempts = 30;
    r.world.send_fails = [](std::size_t) { return true; };
    r.run(settings_at(200, 7), ts_stream_of(10, 0x1D00));
    EXPECT_EQ(r.world.attempts.size(), 30u);
    EXPECT_EQ(r.stats.send_errors.load(), 30u);
    EXPECT_EQ(r.stats.consecutive_send_errors.load(), 30u);
    EXPECT_EQ(r.stats.datagrams_sent.load(), 0u);
    EXPECT_EQ(r.stats.last_send_unix_ms.load(), 0u);
    EXPECT_FALSE(r.stats.running.load());
}

TEST(LiveSendLoop, StatisticsOfSuccessfulSends) {
    LoopRun r;
    r.world.stop_after_attempts = 5;
    r.run(settings_at(200, 7, false, true), ts_stream_of(10, 0x1D00));
    EXPECT_EQ(r.stats.datagrams_sent.load(), 5u);
    EXPECT_EQ(r.stats.packets_sent.load(), 1u + 4u * 7u);
    EXPECT_EQ(r.stats.bytes_sent.load(), 188u + 4u * 1316u);
    EXPECT_EQ(r.stats.send_errors.load(), 0u);
    // The wall clock of the last send: it moved with the fake sleeps since the start.
    const std::int64_t last_wall = 1'788'000'000'123'456'789 + r.world.attempts.back().at_ns;
    EXPECT_EQ(r.stats.last_send_unix_ms.load(), static_cast<std::uint64_t>(last_wall / 1'000'000));
    EXPECT_FALSE(r.stats.running.load());

    LoopRun before_1970;
    before_1970.world.wall_ns = -5'000'000'000;
    before_1970.world.stop_after_attempts = 2;
    before_1970.run(settings_at(200, 7), ts_stream_of(10, 0x1D00));
    EXPECT_EQ(before_1970.stats.datagrams_sent.load(), 2u);
    EXPECT_EQ(before_1970.stats.last_send_unix_ms.load(), 0u);
}

TEST(LiveSendLoop, StopFlagEndsALongPacingWaitWithinOneShortSleep) {
    LoopRun r;
    r.world.stop_after_attempts = 1000;
    std::int64_t slept = 0;
    std::size_t sleeps_after_stop = 0;
    r.world.on_sleep = [&](std::int64_t ns) {
        if (r.world.stop) ++sleeps_after_stop;
        slept += ns;
        if (slept >= 300 * kMs) r.world.stop = true;
    };
    r.run(settings_at(10, 7), ts_stream_of(10, 0x1D00));  // a 1.05 s wait after the first datagram
    EXPECT_EQ(r.world.attempts.size(), 1u);
    EXPECT_EQ(sleeps_after_stop, 0u);  // no sleep starts once the flag is set
    for (std::int64_t s : r.world.sleeps) EXPECT_LE(s, 25 * kMs);
    EXPECT_FALSE(r.stats.running.load());
}

TEST(LiveSendLoop, InternalFaultEndsThisSenderOnlyAndMarksItStopped) {
    struct Case {
        const char* name;
        std::function<void(SenderIo&)> break_it;
    } cases[] = {
        {"allocation failure in send", [](SenderIo& io) {
             io.send = [](const std::uint8_t*, std::size_t) -> std::optional<std::size_t> { throw std::bad_alloc(); };
         }},
        {"exception when taking a rebuild", [](SenderIo& io) {
             io.take_rebuild = []() -> std::optional<FinishedBuild> { throw std::runtime_error("broken"); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSenderWorld world;
        world.stop_after_attempts = 1'000'000;
        world.stt_packet = ts_packet(kPsipBasePid, 0xEE, 0);
        SenderInputs inputs;
        inputs.io = world.io();
        c.break_it(inputs.io);
        inputs.settings = settings_at(200, 7);
        inputs.transport_stream = ts_stream_of(10, 0x1D00);
        inputs.stop_flag = std::make_shared<std::atomic<bool>>(false);
        inputs.stats = std::make_shared<LiveOutputStats>();
        auto stats = inputs.stats;
        std::thread sender(sender_thread_main, std::move(inputs));
        sender.join();  // returns: the fault did not end the program
        EXPECT_FALSE(stats->running.load());
    }
}

}  // namespace
}  // namespace tolvane
