// A running output's rebuild, which keeps texts, memory and the spent stream from one
// build to the next, gives what a build from nothing gives with the same version record.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "psip/psip_tables.h"
#include "psip/rebuild_state.h"
#include "psip/table_versions.h"
#include "psip_fixtures.h"
#include "support/dvbpsi_decode.h"
#include "support/tz_and_clock.h"

namespace tolvane::psip {
namespace {

using test::at;
using test::default_channel;
using test::event;

constexpr std::int64_t k2026 = 1767225600;  // 2026-01-01 00:00:00 UTC

ChannelProfile second_channel() {
    ChannelProfile c = default_channel();
    c.name = "Guide 2";
    c.broadcast_name = "KÉTV";
    c.minor = 2;
    c.program_number = 2;
    c.pmt_pid = 0x40;
    c.pcr_pid = c.video_pid = 0x200;
    c.audio_pid = 0x201;
    c.source_id = 2;
    return c;
}

// Texts the encoders treat differently: converted (Latin-1 and beyond), cut at 247 bytes,
// blank descriptions, library matches in other letter case; an event over a block
// boundary, and more than twelve events in one block.
std::vector<ScheduleEvent> varied_schedule() {
    std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 30), "News", "Local headlines"),
        event("Guide 1", at(2026, 1, 1, 1, 30), at(2026, 1, 1, 3, 30), "Café Société ☕", "   "),
        event("Guide 1", at(2026, 1, 1, 3, 30), at(2026, 1, 1, 5, 0), std::string(300, 'T'), std::string(260, 'd')),
        event("Guide 2", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 2, 0), "morning show"),
        event("Guide 2", at(2026, 1, 1, 2, 0), at(2026, 1, 1, 2, 0), "Zero length", "Ünïcödé 😀 text"),
    };
    for (int i = 0; i < 14; ++i)
        events.push_back(event("Guide 2", at(2026, 1, 1, 6, i * 10), at(2026, 1, 1, 6, i * 10 + 10),
                               "Short " + std::to_string(i)));
    return events;
}

AppConfig varied_station() {
    AppConfig config;
    config.psip = test::guide_injection_settings();
    config.psip.send_stt = true;
    config.psip.send_tvct = true;
    config.psip.eit_count = 4;
    config.channels = {default_channel(), second_channel()};
    config.program_library = {{"MORNING SHOW", "Coffee and talk.", ""}, {"news", "", ""}};
    return config;
}

TEST(RebuildPsipTables, GivesTheStreamOfABuildWithTheSameVersionRecordAsTheClockMovesOn) {
    testing::ScopedTimeZone zone("America/New_York");
    testing::ScopedWallClock clock(k2026 + 600);
    struct Case {
        const char* name;
        AppConfig config;
        bool wrapper;
    } cases[] = {
        {"full station with the test wrapper", varied_station(), true},
        {"guide injection", [] {
             AppConfig c = varied_station();
             c.psip = test::guide_injection_settings();
             return c;
         }(), false},
        {"settings problems", [] {
             AppConfig c = varied_station();
             c.psip.send_eit = false;  // ETT without EIT
             for (int i = 0; i < 30; ++i) {  // a TVCT over its 1024-byte limit
                 ChannelProfile extra = default_channel();
                 extra.name = "Extra " + std::to_string(i);
                 extra.source_id = static_cast<std::uint16_t>(10 + i);
                 c.channels.push_back(extra);
             }
             return c;
         }(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ScheduleEvent> events = varied_schedule();
        TableVersions versions;
        RebuildState state(c.config, events, c.wrapper);
        // The clock over a block boundary and a day on; between rebuilds the spent stream
        // comes back, once larger than the next one and full of other bytes.
        const std::int64_t seconds[] = {k2026 + 600, k2026 + 601, k2026 + 3 * 3600 + 5, k2026 + 3 * 3600 + 6,
                                        k2026 + 86400};
        for (std::size_t step = 0; step < std::size(seconds); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            clock.set(seconds[step]);
            if (step == 2) state.spare_stream.assign(state.spare_stream.size() + 5000, 0x47);
            const PsipBuildResult expected = build_psip_tables(c.config, events, c.wrapper, &versions);
            PsipBuildResult rebuilt = rebuild_psip_tables(state);
            EXPECT_EQ(rebuilt.transport_stream, expected.transport_stream);
            EXPECT_EQ(rebuilt.problems, expected.problems);
            EXPECT_EQ(rebuilt.packet_count, expected.packet_count);
            EXPECT_EQ(rebuilt.channel_guide_seconds, expected.channel_guide_seconds);
            EXPECT_EQ(rebuilt.guide_event_count, expected.guide_event_count);
            EXPECT_TRUE(rebuilt.table_summary.empty());
            if (expected.problems.empty()) {
                const auto decoded = testing::decode_with_dvbpsi(rebuilt.transport_stream);
                EXPECT_TRUE(decoded.errors.empty()) << ::testing::PrintToString(decoded.errors);
                EXPECT_EQ(decoded.section_count, expected.table_summary.size());
            }
            state.spare_stream = std::move(rebuilt.transport_stream);
        }
    }
}

// What receivers read of the texts: one byte per character (Latin-1, '?' beyond it), at
// most 247 bytes, the ETT's text from the first library entry of the same title in any
// letter case when its description is not empty, else the event's own when not blank,
// else the title. The same in a first build and in a rebuild that kept the texts.
TEST(RebuildPsipTables, StreamCarriesTheTextsOfEveryEventAsReceiversReadThem) {
    testing::ScopedTimeZone zone("UTC");
    testing::ScopedWallClock clock(k2026 + 600);
    const AppConfig config = varied_station();
    RebuildState state(config, varied_schedule(), false);
    const std::set<std::string> titles{"News", "Caf\xE9 Soci\xE9t\xE9 ?", std::string(247, 'T'), "morning show",
                                       "Zero length"};
    const std::set<std::string> texts{"Local headlines", "Caf\xE9 Soci\xE9t\xE9 ?", std::string(247, 'd'),
                                      "Coffee and talk.", "\xDCn\xEF" "c\xF6" "d\xE9 ? text"};
    for (int build = 0; build < 3; ++build) {
        SCOPED_TRACE("build " + std::to_string(build));
        PsipBuildResult r = build == 0 ? build_psip_tables(config, state.events, false) : rebuild_psip_tables(state);
        const auto decoded = testing::decode_with_dvbpsi(r.transport_stream);
        ASSERT_TRUE(decoded.errors.empty()) << ::testing::PrintToString(decoded.errors);
        std::set<std::string> seen_titles, seen_texts;
        for (const auto& eit : decoded.eits)
            for (const auto& e : eit.events)
                if (e.title.rfind("Short", 0) != 0) seen_titles.insert(e.title);
        for (const auto& ett : decoded.etts)
            if (ett.text.rfind("Short", 0) != 0) seen_texts.insert(ett.text);
        EXPECT_EQ(seen_titles, titles);
        EXPECT_EQ(seen_texts, texts);
        state.spare_stream = std::move(r.transport_stream);
    }
}

// Rebuilds keep the events' UTC times, yet a change of the computer's zone reaches the
// next rebuild, as it did when every build converted every time.
TEST(RebuildPsipTables, AChangeOfTheComputersZoneReachesTheNextRebuild) {
    testing::ScopedWallClock clock(k2026 + 600);
    const AppConfig config = varied_station();
    const std::vector<ScheduleEvent> events = varied_schedule();
    TableVersions versions;
    std::optional<RebuildState> state;
    for (const char* zone : {"America/New_York", "America/New_York", "Europe/Berlin", "America/Chicago"}) {
        SCOPED_TRACE(zone);
        testing::ScopedTimeZone in(zone);
        if (!state) state.emplace(config, events, false);
        const PsipBuildResult expected = build_psip_tables(config, events, false, &versions);
        EXPECT_EQ(rebuild_psip_tables(*state).transport_stream, expected.transport_stream);
    }
}

// The stream with its STT packets blanked out.
Bytes without_stt(Bytes stream) {
    for (std::size_t at = 0; at + 188 <= stream.size(); at += 188) {
        std::uint8_t* p = stream.data() + at;
        if ((((p[1] & 0x1F) << 8) | p[2]) == PSIP_BASE_PID && (p[1] & 0x40) && p[4] == 0 && p[5] == 0xCD)
            std::fill(p + 4, p + 188, 0);
    }
    return stream;
}

// A rebuild may be left out when it would give the stream being sent but for its STT:
// that holds until EIT-0 moves to another block or the zone changes, and never after a
// failed build.
TEST(RebuildPsipTables, ARebuildThatWouldRepeatTheLastStreamIsToldApart) {
    testing::ScopedTimeZone zone("America/New_York");
    testing::ScopedWallClock clock(k2026 + 600);
    const AppConfig config = varied_station();
    TableVersions versions;
    const PsipBuildResult first = build_psip_tables(config, varied_schedule(), false, &versions);
    RebuildState state(config, varied_schedule(), false, std::move(versions));
    EXPECT_FALSE(rebuild_would_repeat(state));  // no rebuild yet

    PsipBuildResult r = rebuild_psip_tables(state);
    EXPECT_TRUE(state.unchanged);  // the same second's tables as the first build
    EXPECT_EQ(r.transport_stream, first.transport_stream);
    Bytes last = r.transport_stream;
    struct Step {
        std::int64_t second;
        bool would_repeat;  // told before the rebuild
        bool unchanged;     // found by the rebuild
    } steps[] = {
        {k2026 + 601, true, true},
        {k2026 + 3000, true, true},
        {k2026 + 3 * 3600 - 1, false, true},   // the same blocks, but the times are an hour old
        {k2026 + 3 * 3600 + 5, false, false},  // EIT-0 moves on
        {k2026 + 3 * 3600 + 6, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.second - k2026);
        clock.set(step.second);
        EXPECT_EQ(rebuild_would_repeat(state), step.would_repeat);
        r = rebuild_psip_tables(state);
        EXPECT_EQ(state.unchanged, step.unchanged);
        EXPECT_EQ(without_stt(r.transport_stream) == without_stt(last), step.unchanged);
        EXPECT_NE(r.transport_stream, last);  // the STT always carries its second
        last = r.transport_stream;
    }
    {
        testing::ScopedTimeZone other("Europe/Berlin");
        EXPECT_FALSE(rebuild_would_repeat(state));
    }
    EXPECT_TRUE(rebuild_would_repeat(state));

    AppConfig broken = config;
    broken.psip.send_eit = false;  // ETT without EIT: every build has a problem
    RebuildState failing(broken, varied_schedule(), false);
    rebuild_psip_tables(failing);
    EXPECT_FALSE(rebuild_would_repeat(failing));
    EXPECT_FALSE(failing.unchanged);
}

TEST(RebuildPsipTables, ProblemsNameTheSectionAsTheBuildDoes) {
    testing::ScopedTimeZone zone("UTC");
    testing::ScopedWallClock clock(k2026 + 600);
    AppConfig config = varied_station();
    for (int i = 0; i < 30; ++i) {
        ChannelProfile extra = default_channel();
        extra.name = "Extra " + std::to_string(i);
        extra.source_id = static_cast<std::uint16_t>(10 + i);
        config.channels.push_back(extra);
    }
    RebuildState state(config, varied_schedule(), false);
    const PsipBuildResult r = rebuild_psip_tables(state);
    EXPECT_EQ(r.problems, (std::vector<std::string>{"TVCT: section exceeds 1024 bytes"}));
}

}  // namespace
}  // namespace tolvane::psip
