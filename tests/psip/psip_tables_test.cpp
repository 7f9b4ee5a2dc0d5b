// The table set of a station output: order, PIDs, event selection, counting, problems.
#include <gtest/gtest.h>

#include <algorithm>

#include "psip/event_tables.h"
#include "psip/psip_tables.h"
#include "psip/system_tables.h"
#include "psip_fixtures.h"
#include "support/dvbpsi_decode.h"
#include "support/tz_and_clock.h"

namespace tolvane::psip {
namespace {

using test::at;
using test::default_channel;
using test::event;
using testing::decode_with_dvbpsi;

// Reference instant for the UTC tests; offsets from it give times on the first day, e.g. k2026 +
// 600 is 00:10 and k2026 + 5400 is 01:30.
constexpr std::int64_t k2026 = 1767225600;  // 2026-01-01 00:00:00 UTC

// Each call returns a fresh config with the built-in PSIP settings, so a test can change switches
// or PIDs without affecting other tests; by default it holds the single enabled "Guide 1" channel.
AppConfig station(std::vector<ChannelProfile> channels = {default_channel()}) {
    AppConfig config;
    config.psip = test::guide_injection_settings();
    config.channels = std::move(channels);
    return config;
}

// Keeps the part of each summary line before "  PID", so "EIT-0 Guide 1  PID 0x1D00  38 bytes"
// becomes "EIT-0 Guide 1"; a line without that marker is kept whole, since find gives npos and
// substr then takes the rest.
std::vector<std::string> names_of(const PsipBuildResult& r) {
    std::vector<std::string> names;
    for (const std::string& line : r.table_summary) names.push_back(line.substr(0, line.find("  PID")));
    return names;
}

// Google Test builds a new fixture for each test, so every TableSet test sees the same zone and
// clock and its three-hour guide blocks start at 00:00: EIT-0 covers 00:00-03:00, EIT-1
// 03:00-06:00, and so on.
class TableSet : public ::testing::Test {
protected:
    testing::ScopedTimeZone zone_{"UTC"};
    testing::ScopedWallClock clock_{k2026 + 600};  // 2026-01-01 00:10 UTC, block 00:00-03:00
};

// With the third argument true the PAT and PMT join the PSIP tables; the expected order is PAT,
// STT, MGT, TVCT, then per channel its PMT and each EIT followed by the ETTs of that EIT's events.
TEST_F(TableSet, FullPsipWithWrapperInStreamOrder) {
    AppConfig config = station();
    config.psip.send_stt = true;
    config.psip.send_tvct = true;
    config.psip.eit_count = 2;
    const std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 0, 30), "News")};
    const PsipBuildResult r = build_psip_tables(config, events, true);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.table_summary, (std::vector<std::string>{
                                   "PAT  PID 0x0000  16 bytes",
                                   "STT  PID 0x1FFB  22 bytes",
                                   "MGT  PID 0x1FFB  72 bytes",
                                   "TVCT  PID 0x1FFB  65 bytes",
                                   "PMT Guide 1  PID 0x0030  26 bytes",
                                   "EIT-0 Guide 1  PID 0x1D00  38 bytes",
                                   "ETT Guide 1 4285  PID 0x1E00  29 bytes",
                                   "EIT-1 Guide 1  PID 0x1D01  14 bytes",
                               }));
    // Eight tables give eight packets, so each section here fits one 188-byte packet.
    EXPECT_EQ(r.packet_count, 8u);
    EXPECT_EQ(r.transport_stream.size(), 8u * 188);
    // The PAT leads the stream.
    EXPECT_EQ(Bytes(r.transport_stream.begin(), r.transport_stream.begin() + 6),
              (Bytes{0x47, 0x40, 0x00, 0x10, 0x00, 0x00}));
    // The second packet carries the STT: skipping the 4-byte header and the pointer field leaves
    // the 22 section bytes from the summary, which must equal an STT built from the fixed clock.
    EXPECT_EQ(Bytes(r.transport_stream.begin() + 188 + 5, r.transport_stream.begin() + 188 + 27),
              build_stt_section(k2026 + 600));
    // One entry per enabled channel: the 30-minute News gives 1800 seconds.
    EXPECT_EQ(r.channel_guide_seconds, std::vector<std::uint64_t>{1800});
    EXPECT_EQ(r.guide_event_count, 1u);
}

// 01:30-03:30 overlaps EIT-0 (00:00-03:00) and EIT-1 (03:00-06:00), so the event and its ETT
// appear in both, the ETT on 0x1E00 and then 0x1E01, one ETT PID per block.
TEST_F(TableSet, EventAcrossTwoBlocksIsSentTwiceAndCountedOnce) {
    const std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 1, 1, 1, 30), at(2026, 1, 1, 3, 30), "Film", "A long film")};
    const PsipBuildResult r = build_psip_tables(station(), events, false);
    ASSERT_TRUE(r.problems.empty());
    // The id is built from the UTC start, here k2026 + 5400 = 01:30, and the title, so both copies
    // carry the same id.
    const std::uint16_t id = event_id_for(k2026 + 5400, "Film");
    const std::string ett = "ETT Guide 1 " + std::to_string(id);
    EXPECT_EQ(names_of(r), (std::vector<std::string>{"MGT", "EIT-0 Guide 1", ett, "EIT-1 Guide 1", ett,
                                                     "EIT-2 Guide 1", "EIT-3 Guide 1"}));
    EXPECT_EQ(r.table_summary[2].substr(ett.size()), "  PID 0x1E00  36 bytes");
    EXPECT_EQ(r.table_summary[4].substr(ett.size()), "  PID 0x1E01  36 bytes");
    // Counting is per event, not per block, and the guide time is the full 7200 seconds rather
    // than the part inside each block.
    EXPECT_EQ(r.guide_event_count, 1u);
    EXPECT_EQ(r.channel_guide_seconds, std::vector<std::uint64_t>{7200});

    const auto d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_TRUE(d.errors.empty());
    // eit_count 4 yields four EITs even though the last two blocks are empty.
    ASSERT_EQ(d.eits.size(), 4u);
    ASSERT_EQ(d.eits[0].events.size(), 1u);
    ASSERT_EQ(d.eits[1].events.size(), 1u);
    EXPECT_EQ(d.eits[0].events[0].event_id, id);
    EXPECT_EQ(d.eits[1].events[0].event_id, id);
    EXPECT_TRUE(d.eits[2].events.empty());
}

// An event touching a block only at its edge is not in it: the one ending at 03:00 is only in
// EIT-0, the one starting at 03:00 only in EIT-1.
TEST_F(TableSet, BlockEdgesAreExclusive) {
    const std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 1, 1, 2, 0), at(2026, 1, 1, 3, 0), "Ends at the edge"),
        event("Guide 1", at(2026, 1, 1, 3, 0), at(2026, 1, 1, 4, 0), "Starts at the edge"),
    };
    const PsipBuildResult r = build_psip_tables(station(), events, false);
    const auto d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_EQ(d.eits.size(), 4u);
    ASSERT_EQ(d.eits[0].events.size(), 1u);
    EXPECT_EQ(d.eits[0].events[0].title, "Ends at the edge");
    ASSERT_EQ(d.eits[1].events.size(), 1u);
    EXPECT_EQ(d.eits[1].events[0].title, "Starts at the edge");
    EXPECT_EQ(r.guide_event_count, 2u);
}

// Fourteen 10-minute shows from 00:00 to 02:20 all fall in block 0; they are listed from Show 13
// down, and the block keeps the first twelve in that order, not the twelve earliest.
TEST_F(TableSet, CrowdedBlockKeepsTheFirstTwelveInListOrder) {
    std::vector<ScheduleEvent> events;
    for (int i = 13; i >= 0; --i)  // listed latest first
        events.push_back(event("Guide 1", at(2026, 1, 1, 0, i * 10), at(2026, 1, 1, 0, i * 10 + 10),
                               "Show " + std::to_string(i)));
    const PsipBuildResult r = build_psip_tables(station(), events, false);
    const auto d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_TRUE(d.errors.empty());
    ASSERT_EQ(d.eits[0].events.size(), 12u);
    EXPECT_EQ(d.eits[0].events.front().title, "Show 13");
    EXPECT_EQ(d.eits[0].events.back().title, "Show 2");
    EXPECT_EQ(r.guide_event_count, 12u);  // Show 1 and Show 0 are in no block
    // Twelve kept shows of 600 seconds each; the dropped ones add nothing.
    EXPECT_EQ(r.channel_guide_seconds, std::vector<std::uint64_t>{12 * 600});
    // One ETT per kept event, none for the two dropped shows.
    EXPECT_EQ(std::count_if(r.table_summary.begin(), r.table_summary.end(),
                            [](const std::string& s) { return s.rfind("ETT ", 0) == 0; }),
              12);
}

// Channels are listed Guide 1, Off, Guide 2. Events match a channel by exact name, so "guide 1"
// counts for neither; the disabled channel and its event are skipped; the February event lies past
// the four blocks, which end at 12:00.
TEST_F(TableSet, ChannelsCountTheirOwnEventsAndShareEitPids) {
    ChannelProfile two = default_channel();
    two.name = "Guide 2";
    two.source_id = 2;
    ChannelProfile off = default_channel();
    off.name = "Off";
    off.enabled = false;
    const std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "News"),
        event("Guide 2", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "News"),
        event("Off", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "Hidden"),
        event("guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "Other case"),
        event("Guide 1", at(2026, 2, 1, 0, 0), at(2026, 2, 1, 1, 0), "Beyond the blocks"),
    };
    const PsipBuildResult r = build_psip_tables(station({default_channel(), off, two}), events, false);
    ASSERT_TRUE(r.problems.empty());
    EXPECT_EQ(r.guide_event_count, 2u);
    // Two entries, one per enabled channel in list order; the disabled channel gets none.
    EXPECT_EQ(r.channel_guide_seconds, (std::vector<std::uint64_t>{3600, 3600}));
    const auto names = names_of(r);
    // Four EITs for each of the two enabled channels.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("EIT-", 0) == 0; }), 8);
    // Without the wrapper the MGT is first, so index 1 is the first channel's EIT-0; Guide 2 sends
    // its EIT-0 on the same PID 0x1D00.
    EXPECT_EQ(r.table_summary[1], "EIT-0 Guide 1  PID 0x1D00  38 bytes");
    EXPECT_NE(std::find(r.table_summary.begin(), r.table_summary.end(), "EIT-0 Guide 2  PID 0x1D00  38 bytes"),
              r.table_summary.end());
}

// With no enabled channel only the shared tables remain; the STT stays off as in the built-in
// settings, and no EIT is sent.
TEST_F(TableSet, NoEnabledChannel) {
    ChannelProfile off = default_channel();
    off.enabled = false;
    AppConfig config = station({off});
    config.psip.send_tvct = true;
    const PsipBuildResult r = build_psip_tables(config, {}, true);
    EXPECT_EQ(names_of(r), (std::vector<std::string>{"PAT", "MGT", "TVCT"}));
    // 12 bytes with no program against 16 with one channel: each program entry adds 4 bytes.
    EXPECT_EQ(r.table_summary[0], "PAT  PID 0x0000  12 bytes");
    // The empty TVCT is 16 bytes, the base of the 16 + 49 per channel seen in the
    // twenty-one-channel test.
    EXPECT_EQ(r.table_summary[2], "TVCT  PID 0x1FFB  16 bytes");
    EXPECT_TRUE(r.channel_guide_seconds.empty());
    EXPECT_EQ(r.guide_event_count, 0u);
}

// eit_count 0 leaves only the MGT; the channel still has an entry in channel_guide_seconds, 0,
// since no block carries its event.
TEST_F(TableSet, EitCountZero) {
    AppConfig config = station();
    config.psip.eit_count = 0;
    const std::vector<ScheduleEvent> events{event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "News")};
    const PsipBuildResult r = build_psip_tables(config, events, false);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.table_summary, std::vector<std::string>{"MGT  PID 0x1FFB  17 bytes"});
    EXPECT_EQ(r.channel_guide_seconds, std::vector<std::uint64_t>{0});
}

// ETT without EIT and EIT without MGT are each reported, one message per case here, yet guide
// tables are sent whenever EIT is on, even without MGT.
TEST_F(TableSet, SettingsSwitchProblems) {
    struct Case {
        bool send_eit, ett_enabled, send_mgt;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {false, true, true, {"ETT is enabled while EIT is disabled"}},
        {false, true, false, {"ETT is enabled while EIT is disabled"}},
        {true, true, false, {"EIT is enabled without MGT signaling"}},
        {true, false, false, {"EIT is enabled without MGT signaling"}},
        {false, false, false, {}},
        {true, true, true, {}},
    };
    const std::vector<ScheduleEvent> events{event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "News")};
    for (const Case& c : cases) {
        AppConfig config = station();
        config.psip.send_eit = c.send_eit;
        config.psip.ett_enabled = c.ett_enabled;
        config.psip.send_mgt = c.send_mgt;
        const PsipBuildResult r = build_psip_tables(config, events, false);
        // Streams the three flags as 0 or 1 to name the failing case.
        EXPECT_EQ(r.problems, c.problems) << c.send_eit << c.ett_enabled << c.send_mgt;
        const auto names = names_of(r);
        const bool any_guide = std::any_of(names.begin(), names.end(), [](const std::string& n) {
            return n.rfind("EIT", 0) == 0 || n.rfind("ETT", 0) == 0;
        });
        EXPECT_EQ(any_guide, c.send_eit);
        // Guide time counts only with EIT on: 3600 for the hour-long News, otherwise 0.
        EXPECT_EQ(r.channel_guide_seconds, std::vector<std::uint64_t>{c.send_eit ? 3600u : 0u});
    }
}

// The all-over case expects the 10:00 start on Dec 31, k2026 - 14 * 3600, although the 20:00 event
// is listed first.
TEST_F(TableSet, TimeBase) {
    const std::int64_t now = k2026 + 600;
    const auto ev = [](LocalDateTime s, LocalDateTime e) { return event("Guide 1", s, e, "X"); };
    // Running, or something still to come: the current second.
    EXPECT_EQ(psip_time_base({ev(at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0))}, now), now);
    EXPECT_EQ(psip_time_base({ev(at(2025, 12, 1, 0, 0), at(2025, 12, 1, 1, 0)),
                              ev(at(2026, 1, 2, 0, 0), at(2026, 1, 2, 1, 0))}, now), now);
    // All over: the earliest start, whatever the list order.
    EXPECT_EQ(psip_time_base({ev(at(2025, 12, 31, 20, 0), at(2025, 12, 31, 21, 0)),
                              ev(at(2025, 12, 31, 10, 0), at(2025, 12, 31, 11, 0))}, now),
              k2026 - 14 * 3600);
    // An empty list also gives the current second.
    EXPECT_EQ(psip_time_base({}, now), now);
    // An event that ended exactly now is over.
    EXPECT_EQ(psip_time_base({ev(at(2025, 12, 31, 23, 0), at(2026, 1, 1, 0, 10))}, now), k2026 - 3600);
}

// Yesterday's event moves the time base to its 19:00 start, so the blocks follow the schedule;
// tomorrow's event keeps the base at now, and four blocks from 00:00 end at 12:00, before 06:00 on
// Jan 2.
TEST_F(TableSet, OldScheduleStillFillsTheGuideAndFutureScheduleStartsNow) {
    const std::vector<ScheduleEvent> yesterday{
        event("Guide 1", at(2025, 12, 31, 19, 0), at(2025, 12, 31, 20, 0), "Yesterday")};
    PsipBuildResult r = build_psip_tables(station(), yesterday, false);
    auto d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_EQ(d.eits[0].events.size(), 1u);  // EIT-0 is the block 18:00-21:00 of Dec 31
    EXPECT_EQ(r.guide_event_count, 1u);

    const std::vector<ScheduleEvent> tomorrow{
        event("Guide 1", at(2026, 1, 2, 6, 0), at(2026, 1, 2, 7, 0), "Tomorrow")};
    r = build_psip_tables(station(), tomorrow, false);
    d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_EQ(d.eits.size(), 4u);
    for (const auto& eit : d.eits) EXPECT_TRUE(eit.events.empty());
    EXPECT_EQ(r.guide_event_count, 0u);
}

// 128 EITs take 0x1D00-0x1D7F and 128 ETTs 0x1E00-0x1E7F, so the ranges do not meet and none
// reaches the base PID 0x1FFB.
TEST_F(TableSet, DefaultSettingsHaveNoPidProblem) {
    AppConfig config = station();
    config.psip.eit_count = 128;
    EXPECT_TRUE(build_psip_tables(config, {}, true).problems.empty());
}

TEST_F(TableSet, GuidePidProblems) {
    struct Case {
        const char* name;
        std::uint16_t eit_start, ett_start;
        std::uint8_t eit_count;
        bool ett_enabled;
        std::vector<std::string> problems;
    };
    // Each PID yields one message: EIT-3 at 0x2000 reports the wrap, not the range. ETT-0 0x1FF9
    // and ETT-1 0x1FFA pass, ETT-2 0x1FFB hits the base PID. EIT 0x1D00-0x1D03 and ETT
    // 0x1D02-0x1D05 share two PIDs, each reported once from the EIT side. The channel's PCR and
    // video share 0x100, so one message names both.
    const Case cases[] = {
        {"EIT past 0x1FFF would wrap onto the PAT", 0x1FFD, 0x1E00, 4, false,
         {"EIT-0 PID 0x1FFD is outside 0x0010-0x1FFA",
          "EIT-1 PID 0x1FFE is outside 0x0010-0x1FFA",
          "EIT-2 PID 0x1FFF is outside 0x0010-0x1FFA",
          "EIT-3 PID 0x2000 is past 0x1FFF and would be sent on PID 0x0000; guide PIDs must lie in 0x0010-0x1FFA"}},
        {"ETT on the base PID (0x1FFA itself is allowed)", 0x1D00, 0x1FF9, 3, true,
         {"ETT-2 PID 0x1FFB collides with the base PID of the STT, MGT and TVCT"}},
        {"below 0x0010", 0x000F, 0x1E00, 1, true, {"EIT-0 PID 0x000F is outside 0x0010-0x1FFA"}},
        {"EIT and ETT ranges overlap", 0x1D00, 0x1D02, 4, true,
         {"EIT-2 PID 0x1D02 collides with ETT-0 on the same PID",
          "EIT-3 PID 0x1D03 collides with ETT-1 on the same PID"}},
        {"EIT on the channel's PCR/video and audio PIDs", 0x0100, 0x1E00, 2, true,
         {"EIT-0 PID 0x0100 collides with the PCR/video PID of channel Guide 1",
          "EIT-1 PID 0x0101 collides with the audio PID of channel Guide 1"}},
        {"ETT on the PMT PID", 0x1D00, 0x0030, 1, true,
         {"ETT-0 PID 0x0030 collides with the PMT PID of channel Guide 1"}},
        {"ETT PIDs unused when ETT is off", 0x1D00, 0x1FFB, 4, false, {}},
    };
    for (const Case& c : cases) {
        AppConfig config = station();
        config.psip.eit_start_pid = c.eit_start;
        config.psip.ett_start_pid = c.ett_start;
        config.psip.eit_count = c.eit_count;
        config.psip.ett_enabled = c.ett_enabled;
        const PsipBuildResult r = build_psip_tables(config, {}, false);
        // Sorting both lists compares only the set of messages, not their order.
        std::vector<std::string> sorted_expected = c.problems, sorted_actual = r.problems;
        std::sort(sorted_expected.begin(), sorted_expected.end());
        std::sort(sorted_actual.begin(), sorted_actual.end());
        EXPECT_EQ(sorted_actual, sorted_expected) << c.name;
    }
}

// The switch problem comes before the PID problem; with EIT off, and ETT already off, neither is
// checked and the list is empty.
TEST_F(TableSet, PidProblemsFollowTheSwitchProblemAndNeedEit) {
    AppConfig config = station();
    config.psip.send_mgt = false;
    config.psip.eit_start_pid = 0x1FFB;
    config.psip.eit_count = 1;
    config.psip.ett_enabled = false;
    EXPECT_EQ(build_psip_tables(config, {}, false).problems,
              (std::vector<std::string>{"EIT is enabled without MGT signaling",
                                        "EIT-0 PID 0x1FFB collides with the base PID of the STT, MGT and TVCT"}));
    config.psip.send_eit = false;
    EXPECT_TRUE(build_psip_tables(config, {}, false).problems.empty());
}

// Twenty-one channels with distinct minor numbers, programs, PMTs and source ids; each adds 49
// bytes to the TVCT, so 16 + 21 × 49 = 1045 passes the 1024-byte limit, while 16 + 20 × 49 = 996
// fits.
TEST_F(TableSet, TvctOfTwentyOneChannelsIsTooLong) {
    std::vector<ChannelProfile> channels;
    for (int i = 0; i < 21; ++i) {
        ChannelProfile c = default_channel();
        c.name = "Sub " + std::to_string(i);
        c.minor = static_cast<std::uint16_t>(i + 1);
        c.program_number = static_cast<std::uint16_t>(i + 1);
        c.pmt_pid = static_cast<std::uint16_t>(0x30 + i);
        c.source_id = static_cast<std::uint16_t>(i + 1);
        channels.push_back(c);
    }
    AppConfig config = station(channels);
    config.psip.send_tvct = true;
    config.psip.eit_count = 1;
    PsipBuildResult r = build_psip_tables(config, {}, false);
    // The oversize section is still built and listed, with the problem reported beside it.
    EXPECT_EQ(r.problems, std::vector<std::string>{"TVCT: section exceeds 1024 bytes"});
    // Index 1 because without the wrapper the MGT is first and the STT is off.
    EXPECT_EQ(r.table_summary[1], "TVCT  PID 0x1FFB  1045 bytes");

    config.channels.pop_back();  // twenty fit: 996 bytes
    r = build_psip_tables(config, {}, false);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.table_summary[1], "TVCT  PID 0x1FFB  996 bytes");
}

}  // namespace
}  // namespace tolvane::psip

namespace tolvane::psip {
namespace {

// The computer's zone decides the UTC instants; here Chicago's clock changes of 2026.
class ChicagoTableSet : public ::testing::Test {
protected:
    // Only the zone is fixed here; tests that build tables set their own clock, while the
    // psip_time_base tests pass now directly.
    testing::ScopedTimeZone zone_{"America/Chicago"};
};

TEST_F(ChicagoTableSet, SkippedEndIsReadWithTheOffsetBeforeTheChangeForTheRunningTest) {
    // 20:00 CST on the 7th is 02:00 UTC on the 8th; the end, 02:30 on the 8th, is skipped
    // by the clock and read as 02:30 CST = 08:30 UTC.
    const ScheduleEvent skipped_end = event("Guide 1", at(2026, 3, 7, 20, 0), at(2026, 3, 8, 2, 30), "Late");
    const ScheduleEvent earlier = event("Guide 1", at(2026, 3, 7, 10, 0), at(2026, 3, 7, 11, 0), "Earlier");
    // 08:00 UTC is before the 08:30 end, so the late event is still running; thirty minutes later
    // the end equals now, which counts as over, and 10:00 CST on the 7th, 16:00 UTC, is the
    // earliest start.
    const std::int64_t now = 1772956800;  // 2026-03-08 08:00 UTC (03:00 CDT)
    EXPECT_EQ(psip_time_base({skipped_end, earlier}, now), now);
    // At 08:30 UTC it is over: only past events, so the earliest start (16:00 UTC on the 7th).
    EXPECT_EQ(psip_time_base({skipped_end, earlier}, now + 1800), 1772899200);
}

TEST_F(ChicagoTableSet, DoubledEndTakesItsLaterInstantForTheRunningTest) {
    // 00:00 CDT on 2026-11-01 is 05:00 UTC; the end, 01:30, occurs at 06:30 and 07:30 UTC.
    const ScheduleEvent e = event("Guide 1", at(2026, 11, 1, 0, 0), at(2026, 11, 1, 1, 30), "Late");
    // At 07:00 the earlier 01:30 has passed, so only the later reading keeps the event running; at
    // 07:30 end equals now, and the base falls to the 05:00 UTC start.
    const std::int64_t now = 1793516400;  // 07:00 UTC: before the later 01:30, after the earlier
    EXPECT_EQ(psip_time_base({e}, now), now);
    EXPECT_EQ(psip_time_base({e}, now + 1800), 1793509200);  // 07:30 UTC: over, earliest start
}

TEST_F(ChicagoTableSet, SkippedEndIsReadWithTheOffsetBeforeTheChangeForTheBlocks) {
    // The clock at 06:10 UTC makes EIT-0 the block 06:00-09:00.
    testing::ScopedWallClock clock(1772950200);  // 2026-03-08 06:10 UTC, block 06:00-09:00
    AppConfig config = station();
    config.psip.eit_count = 2;
    // 19:00 CST on the 7th is 01:00 UTC; the end, 02:30 on the 8th, does not exist and is
    // read as 02:30 CST = 08:30 UTC: the event runs into this block and not the next.
    const std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 3, 7, 19, 0), at(2026, 3, 8, 2, 30), "Late Movie")};
    const PsipBuildResult r = build_psip_tables(config, events, false);
    ASSERT_TRUE(r.problems.empty());
    const auto d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_TRUE(d.errors.empty());
    ASSERT_EQ(d.eits.size(), 2u);
    ASSERT_EQ(d.eits[0].events.size(), 1u);
    // 1772931600 is 01:00 UTC on the 8th: the event began five hours before the block, yet it is
    // carried because it runs into it, and its start is sent as is.
    EXPECT_EQ(d.eits[0].events[0].start_time, utc_to_gps_seconds(1772931600));
    EXPECT_EQ(d.eits[0].events[0].length_seconds, 27000u);  // 01:00 to 08:30 UTC
    EXPECT_TRUE(d.eits[1].events.empty());
    // Guide time counts the full 27000 seconds, not just the 2.5 hours inside the block.
    EXPECT_EQ(r.channel_guide_seconds, std::vector<std::uint64_t>{27000});
}

TEST_F(ChicagoTableSet, EventsAtTheAutumnFoldAndInTheSpringGap) {
    testing::ScopedWallClock clock(1793512800);  // 2026-11-01 06:00 UTC, block 06:00-09:00
    AppConfig config = station();
    config.psip.eit_count = 1;
    const std::vector<ScheduleEvent> events{
        // 01:30 occurs at 06:30 UTC (CDT) and 07:30 UTC (CST): the start takes the first;
        // 02:30 CST is 08:30 UTC, so two hours pass.
        event("Guide 1", at(2026, 11, 1, 1, 30), at(2026, 11, 1, 2, 30), "Night Movie"),
    };
    PsipBuildResult r = build_psip_tables(config, events, false);
    auto d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_EQ(d.eits.size(), 1u);
    ASSERT_EQ(d.eits[0].events.size(), 1u);
    EXPECT_EQ(d.eits[0].events[0].start_time, utc_to_gps_seconds(1793514600));
    // The id is built from the chosen UTC start, so taking the earlier reading of 01:30 also fixes
    // the id.
    EXPECT_EQ(d.eits[0].events[0].event_id, event_id_for(1793514600, "Night Movie"));
    EXPECT_EQ(d.eits[0].events[0].length_seconds, 7200u);

    // 02:30 on 2026-03-08 does not exist in Chicago: it is read as 02:30 CST = 08:30 UTC,
    // and 04:00 CDT is 09:00 UTC.
    clock.set(1772956800);  // 2026-03-08 08:00 UTC, block 06:00-09:00
    // 02:30 read as CST gives 08:30 UTC = 1772958600, after the 08:00 clock, so the event is still
    // to come, the base stays at now, and the event falls in block 06:00-09:00.
    const std::vector<ScheduleEvent> gap{event("Guide 1", at(2026, 3, 8, 2, 30), at(2026, 3, 8, 4, 0), "Gap")};
    r = build_psip_tables(config, gap, false);
    d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_EQ(d.eits.size(), 1u);
    ASSERT_EQ(d.eits[0].events.size(), 1u);
    EXPECT_EQ(d.eits[0].events[0].start_time, utc_to_gps_seconds(1772958600));
    EXPECT_EQ(d.eits[0].events[0].length_seconds, 1800u);
}

// New York's spring-forward night of 2026 through the whole table set.
TEST(NewYorkTableSet, SpringForwardNightStartsAndLengths) {
    // Both the zone and the clock are held by locals for this single test instead of a fixture.
    testing::ScopedTimeZone zone("America/New_York");
    testing::ScopedWallClock clock(1772949600);  // 2026-03-08 06:00 UTC, block 06:00-09:00
    AppConfig config = station();
    config.psip.eit_count = 1;
    const std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 3, 8, 1, 0), at(2026, 3, 8, 4, 0), "Overnight"),
        event("Guide 1", at(2026, 3, 8, 2, 30), at(2026, 3, 8, 3, 30), "Skipped Start"),
    };
    const PsipBuildResult r = build_psip_tables(config, events, false);
    ASSERT_TRUE(r.problems.empty());
    const auto d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_TRUE(d.errors.empty()) << ::testing::PrintToString(d.errors);
    ASSERT_EQ(d.eits.size(), 1u);
    // Both events fall in block 06:00-09:00 and come out in list order.
    ASSERT_EQ(d.eits[0].events.size(), 2u);
    // 01:00 EST = 06:00 UTC to 04:00 EDT = 08:00 UTC.
    EXPECT_EQ(d.eits[0].events[0].start_time, utc_to_gps_seconds(1772949600));
    EXPECT_EQ(d.eits[0].events[0].length_seconds, 7200u);
    // 02:30 does not exist: 02:30 EST = 07:30 UTC, the instant clocks show 03:30 EDT, so
    // the event ends as it starts.
    EXPECT_EQ(d.eits[0].events[1].start_time, utc_to_gps_seconds(1772955000));
    // An event whose start and end read as the same instant is still sent, with length 0.
    EXPECT_EQ(d.eits[0].events[1].length_seconds, 0u);
}

}  // namespace
}  // namespace tolvane::psip
