// The analyzer report of one output route.

#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "importer/guide_status_datetime.h"
#include "psip/analyzer.h"
#include "station_fixture.h"

namespace tolvane {
namespace {

// Builds one guide event whose end is `minutes * 60` seconds after its start through
// `add_seconds`, with the weekday taken from the start date. The default description keeps events
// from counting as missing a description unless a test passes an empty or blank one.
ScheduleEvent event(std::string channel, LocalDateTime start, std::int64_t minutes, std::string title,
                    std::string description = "About it") {
    ScheduleEvent e;
    e.channel = std::move(channel);
    e.start = start;
    e.end = add_seconds(start, minutes * 60);
    e.weekday = weekday_of(start.date());
    e.title = std::move(title);
    e.description = std::move(description);
    return e;
}

// Every test date falls in September 2026; day, hour and minute are narrowed to `std::uint8_t`,
// and the remaining fields are zero.
LocalDateTime at(int day, int hour, int minute) {
    return LocalDateTime{2026, 9, static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(hour),
                         static_cast<std::uint8_t>(minute), 0, 0};
}

// Back-to-back programs of `minutes` each from 2026-09-01 12:00.
std::vector<ScheduleEvent> programs(const std::string& channel, int count, int minutes) {
    std::vector<ScheduleEvent> out;
    // Event i starts at 12:00 plus `i * minutes` minutes; `std::int64_t{i}` makes the product
    // 64-bit. For count 3 and minutes 30 the starts are 12:00, 12:30 and 13:00, and the last ends
    // at 13:30, which is the coverage line the passing test expects.
    for (int i = 0; i < count; ++i)
        out.push_back(event(channel, add_seconds(at(1, 12, 0), std::int64_t{i} * minutes * 60), minutes,
                            "Program " + std::to_string(i + 1)));
    return out;
}

class AnalyzerTest : public testing::AppStateTest {
protected:
    // Route 0 serves the station with WTLV-DT and WTLV-D2, so its schedule has 2 services. Route 1
    // points at the disabled KLNE-DT in its own output group, route 2 at a channel name no profile
    // has, and index 3 is past the end; the early-failure test relies on each of these.
    void SetUp() override {
        AppStateTest::SetUp();
        ChannelProfile main = testing::test_channel("WTLV-DT");
        // The padding is trimmed in the report's station line, which reads "WTLV Prime".
        main.broadcast_name = "  WTLV Prime  ";
        ChannelProfile second = testing::test_channel("WTLV-D2");
        // A distinct minor number, program number, PIDs and source id make the second channel a
        // separate service of the same station.
        second.minor = 2;
        second.program_number = 2;
        second.pmt_pid = 0x40;
        second.pcr_pid = 0x41;
        second.video_pid = 0x41;
        second.audio_pid = 0x44;
        second.source_id = 2;
        ChannelProfile lone = testing::test_channel("KLNE-DT");
        lone.output_group = "KLNE";
        lone.enabled = false;
        state.config.channels = {main, second, lone};
        OutputRoute route = testing::loop_route(5000);
        // With four EITs the PID line spans 0x1D00–0x1D03, and two services give the eight EIT
        // sections the report counts.
        route.psip.eit_count = 4;
        route.include_psi_test_wrapper = false;
        // The copies differ from `route` only in `channel_name`, so each early failure comes from
        // the channel link alone.
        OutputRoute lone_route = route;
        lone_route.channel_name = "KLNE-DT";
        OutputRoute unlinked = route;
        unlinked.channel_name = "Nobody";
        state.config.output_routes = {route, lone_route, unlinked};
    }

    std::vector<std::string> lines_starting(const std::string& prefix) const {
        // `rfind(prefix, 0) == 0` is a prefix test: it matches only at position 0.
        std::vector<std::string> out;
        for (const auto& l : state.analyzer_report)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
};

TEST_F(AnalyzerTest, PassingReportLinesInOrder) {
    state.guide_events = programs("WTLV-DT", 3, 30);
    run_psip_analyzer(state, 0);
    const auto& r = state.analyzer_report;
    // Eleven lines: five summary lines, the preview header, three event rows, PASS and NOTE.
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[0], "Station: WTLV Prime  24.1  •  TSID 2748");
    EXPECT_EQ(r[1], "Schedule: 2 services  •  3 total events");
    EXPECT_EQ(r[2], "Coverage: Sep 01, 2026 12:00 PM through Sep 01, 2026 01:30 PM");
    // The packet count is not fixed here; only the text before it and the suffix after it are
    // checked.
    EXPECT_EQ(r[3].rfind("Generated: 8 EIT sections  •  3 ETT sections  •  ", 0), 0u) << r[3];
    EXPECT_EQ(r[3].substr(r[3].size() - 16), " MPEG-TS packets");
    EXPECT_EQ(r[4], "PIDs: PSIP 0x1FFB  •  EIT 0x1D00–0x1D03  •  ETT 0x1E00–0x1E03");
    EXPECT_EQ(r[5], "EVENT PREVIEW — start → end • duration • title");
    EXPECT_EQ(r[6], "Sep 01 12:00 PM → 12:30 PM  •  30 min  •  Program 1");
    EXPECT_EQ(r[8], "Sep 01 01:00 PM → 01:30 PM  •  30 min  •  Program 3");
    EXPECT_EQ(r[9], "PASS: EIT/ETT structure, table sizes, MPEG sync bytes, and CRC values verified.");
    EXPECT_EQ(r[10],
              "NOTE: This validates Tolvane output locally; external equipment and over-the-air delivery are not "
              "verified.");
    EXPECT_TRUE(state.analyzer_passed);
    EXPECT_EQ(state.analyzer_route, std::optional<std::uint64_t>(0));
    EXPECT_EQ(last_log(), "PSIP ANALYZER — PASS — WTLV Prime");
    EXPECT_EQ(state.status_message, "");  // the footer is left alone
}

TEST_F(AnalyzerTest, EarlyFailuresEndTheReportWithoutALogLine) {
    struct Case {
        std::uint64_t index;
        std::string line;
    } cases[] = {
        {3, "FAIL: Station output was not found."},
        {2, "FAIL: No station profile is assigned to this output."},
        {1, "FAIL: No imported events match the selected schedule '0 services'."},
    };
    // Events exist only for KLNE-DT, whose channel is disabled, so route 1's schedule still counts
    // 0 services.
    state.guide_events = programs("KLNE-DT", 2, 30);
    for (const auto& c : cases) {
        // Setting the flag to true first proves that each early failure clears it.
        state.analyzer_passed = true;
        run_psip_analyzer(state, c.index);
        EXPECT_EQ(state.analyzer_report, std::vector<std::string>{c.line});
        EXPECT_FALSE(state.analyzer_passed);
        EXPECT_EQ(state.analyzer_route, std::optional<std::uint64_t>(c.index));
    }
    // None of the early failures adds an operation log entry.
    EXPECT_TRUE(state.recent_operations.empty());
    state.guide_events.clear();
    run_psip_analyzer(state, 0);
    EXPECT_EQ(state.analyzer_report,
              std::vector<std::string>{"FAIL: No imported events match the selected schedule '2 services'."});
}

TEST_F(AnalyzerTest, PreviewStopsAtTwentyRows) {
    // 25 events give 20 preview rows and one "…and 5 additional events" line, with no warning for
    // the cut.
    state.guide_events = programs("WTLV-DT", 25, 30);
    run_psip_analyzer(state, 0);
    EXPECT_EQ(lines_starting("Sep ").size(), 20u);
    EXPECT_EQ(lines_starting("…and ").size(), 1u);
    EXPECT_EQ(lines_starting("…and ").front(), "…and 5 additional events");
    EXPECT_TRUE(lines_starting("WARN:").empty());
}

TEST_F(AnalyzerTest, EventsBeyondTwelveInOneBlockAreWarnedAbout) {
    // Both channels start a program every ten minutes from 12:00, so 13 starts coincide and count
    // as 13 overlaps. 14 and 13 events against the limit of 12 leave 2 and 1 out of EIT-0.
    auto events = programs("WTLV-DT", 14, 10);  // 12:00 to 14:20, all in one three-hour block
    auto second = programs("WTLV-D2", 13, 10);
    events.insert(events.end(), second.begin(), second.end());
    state.guide_events = events;
    run_psip_analyzer(state, 0);
    EXPECT_EQ(lines_starting("WARN:"),
              (std::vector<std::string>{
                  "WARN: 13 schedule overlap(s) were found.",  // each pair of equal starts
                  "WARN: 2 event(s) in EIT-0 for WTLV-DT exceed the 12 events an EIT carries and are left out of it.",
                  "WARN: 1 event(s) in EIT-0 for WTLV-D2 exceed the 12 events an EIT carries and are left out of it.",
              }));
    EXPECT_TRUE(state.analyzer_passed);  // a warning, not a failure
}

TEST_F(AnalyzerTest, GapsOverlapsAndMissingDescriptionsAcrossTheStationsChannels) {
    // The channels are checked as one timeline. Weather (18:30–19:30) overlaps News (18:00–19:00),
    // Sports at 19:45 leaves the one gap, and Movie at 20:00 adjoins Sports. Of the three blank
    // descriptions only two are reported, consistent with News taking its text from the "NEWS"
    // library entry despite the case difference, while "sports" has only blank text.
    state.guide_events = {
        event("WTLV-DT", at(1, 18, 0), 60, "News", ""),
        event("WTLV-D2", at(1, 18, 30), 60, "Weather", "   "),
        event("WTLV-DT", at(1, 19, 45), 15, "Sports", ""),  // a gap after 19:30
        event("WTLV-DT", at(1, 20, 0), 60, "Movie"),       // back to back
    };
    state.config.program_library = {{"NEWS", "Local news at six", ""}, {"sports", "  ", ""}};
    run_psip_analyzer(state, 0);
    EXPECT_EQ(lines_starting("WARN:"),
              (std::vector<std::string>{
                  "WARN: 1 gap(s) exist between scheduled programs.",
                  "WARN: 1 schedule overlap(s) were found.",
                  "WARN: 2 event(s) have no extended description; ETT will use the program title.",
              }));
}

TEST_F(AnalyzerTest, DurationsAreWholeMinutesTowardZero) {
    // The end is set 90 seconds before the start. −1.5 minutes truncates toward zero and shows as
    // −1 min. Coverage still ends at this 09:58 end, although the event starts at 10:00.
    ScheduleEvent backwards = event("WTLV-DT", at(2, 10, 0), 0, "Backwards");
    backwards.end = add_seconds(backwards.start, -90);
    state.guide_events = {event("WTLV-DT", at(1, 23, 30), 60, "Late Show"), backwards};
    run_psip_analyzer(state, 0);
    EXPECT_EQ(lines_starting("Sep ").at(0), "Sep 01 11:30 PM → 12:30 AM  •  60 min  •  Late Show");
    EXPECT_EQ(lines_starting("Sep ").at(1), "Sep 02 10:00 AM → 09:58 AM  •  -1 min  •  Backwards");
    EXPECT_EQ(lines_starting("Coverage: ").at(0), "Coverage: Sep 01, 2026 11:30 PM through Sep 02, 2026 09:58 AM");
}

TEST_F(AnalyzerTest, FarDatesShowTheirTrueDuration) {
    // Spans of centuries must not be cut short. 4193565810 minutes is more than a 32-bit signed
    // integer holds.
    ScheduleEvent archive = event("WTLV-DT", LocalDateTime{1700, 1, 1, 0, 0, 0, 0}, 0, "Archive");
    archive.end = at(1, 12, 30);
    ScheduleEvent open_end = event("WTLV-DT", at(1, 12, 30), 0, "Open End");
    open_end.end = LocalDateTime{9999, 12, 31, 0, 0, 0, 0};
    state.guide_events = {archive, open_end};
    run_psip_analyzer(state, 0);
    EXPECT_EQ(lines_starting("Jan ").at(0), "Jan 01 12:00 AM → 12:30 PM  •  171810030 min  •  Archive");
    EXPECT_EQ(lines_starting("Sep ").at(0), "Sep 01 12:30 PM → 12:00 AM  •  4193565810 min  •  Open End");
}

TEST_F(AnalyzerTest, SettingsProblemFailsTheRunAfterTheFullReport) {
    state.guide_events = programs("WTLV-DT", 2, 30);
    // ETT with EIT disabled is a settings conflict. The report is still built in full and ends
    // with FAIL. With an EIT count of 0 the PID line still shows the single PID 0x1D00.
    auto& psip = state.config.output_routes[0].psip;
    psip.send_eit = false;
    psip.ett_enabled = true;
    psip.eit_count = 0;
    run_psip_analyzer(state, 0);
    EXPECT_EQ(state.analyzer_report.back(), "FAIL: ETT is enabled while EIT is disabled");
    EXPECT_EQ(lines_starting("PIDs: ").at(0), "PIDs: PSIP 0x1FFB  •  EIT 0x1D00–0x1D00  •  ETT 0x1E00–0x1E00");
    EXPECT_FALSE(state.analyzer_passed);
    EXPECT_EQ(last_log(), "PSIP ANALYZER — FAIL — WTLV Prime");
}

TEST(EnglishDateTimeText, TwelveHourClockAndMonthNames) {
    // Midnight and noon both show as 12 in the 12-hour clock, and 11:59:59 shows as 11:59 AM
    // because seconds are dropped, not rounded.
    struct Case {
        LocalDateTime dt;
        const char* pattern;
        const char* text;
    } cases[] = {
        {{2026, 3, 5, 21, 30, 0, 0}, "%b %d at %I:%M %p", "Mar 05 at 09:30 PM"},
        {{2026, 12, 31, 0, 5, 0, 0}, "%b %d, %Y %I:%M %p", "Dec 31, 2026 12:05 AM"},
        {{2026, 1, 1, 12, 0, 0, 0}, "%I:%M %p", "12:00 PM"},
        {{2026, 1, 1, 11, 59, 59, 0}, "%I:%M %p", "11:59 AM"},
        {{2026, 9, 1, 20, 0, 0, 0}, "%A, %B %d", "Tuesday, September 01"},
        {{2026, 9, 6, 0, 0, 0, 0}, "%A, %B %d, %Y", "Sunday, September 06, 2026"},
        {{2027, 2, 1, 0, 0, 0, 0}, "%A %B", "Monday February"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_local_datetime_english(c.dt, c.pattern), c.text);
}

}  // namespace
}  // namespace tolvane
