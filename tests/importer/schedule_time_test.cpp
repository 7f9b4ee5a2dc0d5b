/*
 * Tests the two pieces beneath file import. `parse_schedule_time` turns one time text into a local
 * wall-clock time, and `rows_to_events` turns raw text records into validated, sorted events. Time
 * texts with an offset are converted to the clock of the zone set by `ScopedTimeZone`, while texts
 * without one are kept as written. The row tests pin the order of the per-row checks, the wording
 * and row numbers of the warnings, which fields are trimmed, and the failure when nothing valid
 * remains.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "importer/schedule_time.h"
#include "support/tz_and_clock.h"

namespace tolvane {
namespace {

// Builds a `LocalDateTime` field by field. The narrowing casts assume callers pass values already
// in range.
LocalDateTime at(int y, int mo, int d, int h, int mi, int s = 0, std::uint32_t ns = 0) {
    LocalDateTime dt;
    dt.year = y;
    dt.month = static_cast<std::uint8_t>(mo);
    dt.day = static_cast<std::uint8_t>(d);
    dt.hour = static_cast<std::uint8_t>(h);
    dt.minute = static_cast<std::uint8_t>(mi);
    dt.second = static_cast<std::uint8_t>(s);
    dt.nanosecond = ns;
    return dt;
}

TEST(ParseScheduleTime, AcceptedForms) {
    struct Case {
        const char* text;
        LocalDateTime expected;
    } cases[] = {
        // RFC 3339 and XMLTV in the computer's own zone (Central, -05:00 in September).
        {"2026-09-01T18:00:00-05:00", at(2026, 9, 1, 18, 0)},
        {"2026-09-01T18:00:00.25-05:00", at(2026, 9, 1, 18, 0, 0, 250'000'000)},
        {"20260901180000 -0500", at(2026, 9, 1, 18, 0)},
        // Compact forms.
        {"20260901183015", at(2026, 9, 1, 18, 30, 15)},
        {"202609011830", at(2026, 9, 1, 18, 30)},
        // Dashed forms, with a blank; one-digit fields read.
        {"2026-09-01 18:00:00", at(2026, 9, 1, 18, 0)},
        {"2026-09-01 18:00", at(2026, 9, 1, 18, 0)},
        {"2026-9-1 8:05", at(2026, 9, 1, 8, 5)},
        // Month first, 12- and 24-hour.
        {"09/01/2026 6:00 PM", at(2026, 9, 1, 18, 0)},
        {"09/01/2026 6:00 pm", at(2026, 9, 1, 18, 0)},
        {"09/01/2026 12:00 AM", at(2026, 9, 1, 0, 0)},
        {"09/01/2026 12:30 PM", at(2026, 9, 1, 12, 30)},
        {"09/01/2026 18:00", at(2026, 9, 1, 18, 0)},
        {"09/01/2026 6:00", at(2026, 9, 1, 6, 0)},
        // Blanks around the text, including Unicode white space.
        {"  2026-09-01 18:00 \t", at(2026, 9, 1, 18, 0)},
        {"\u00a02026-09-01 18:00\u3000", at(2026, 9, 1, 18, 0)},
    };
    // Chicago is -05:00 in September, so the cases written with that offset keep their clock time.
    testing::ScopedTimeZone zone("America/Chicago");
    for (const auto& c : cases) {
        const auto got = parse_schedule_time(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        // Equality covers every field, including the nanoseconds from ".25".
        EXPECT_EQ(*got, c.expected) << c.text;
    }
}

TEST(ParseScheduleTime, TimesWithAnOffsetReadAsTheLocalClockOfThatInstant) {
    struct Case {
        const char* text;
        LocalDateTime expected;
    } cases[] = {
        {"20260901220000 +0000", at(2026, 9, 1, 18, 0)},
        {"20260901180000 -0400", at(2026, 9, 1, 18, 0)},  // written in the computer's own zone
        {"20260901180000 -0500", at(2026, 9, 1, 19, 0)},
        {"2026-09-01T18:00:00Z", at(2026, 9, 1, 14, 0)},
        {"2026-09-01t18:00:00+02:00", at(2026, 9, 1, 12, 0)},
        {"2026-09-01T18:00:00.25+00:00", at(2026, 9, 1, 14, 0, 0, 250'000'000)},
        {"2026-09-02T01:30:00+00:00", at(2026, 9, 1, 21, 30)},  // the local date before
        {"20260115120000 +0000", at(2026, 1, 15, 7, 0)},      // standard time in winter
        // Across the autumn change: the programme runs 01:00 EDT to 01:30 EST.
        {"20261101050000 +0000", at(2026, 11, 1, 1, 0)},
        {"20261101063000 +0000", at(2026, 11, 1, 1, 30)},
        // No offset: the wall-clock time as written.
        {"20260901220000", at(2026, 9, 1, 22, 0)},
        {"2026-09-01 22:00", at(2026, 9, 1, 22, 0)},
    };
    // New York is -04:00 in September and -05:00 in January, which the cases below rely on.
    testing::ScopedTimeZone zone("America/New_York");
    for (const auto& c : cases) {
        const auto got = parse_schedule_time(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.expected) << c.text;
    }
}

TEST(ParseScheduleTime, RejectedTexts) {
    const char* bad[] = {
        "2026-09-01T18:00:00",        // T without an offset
        "202609011800 +0000",         // compact minutes with an offset
        "2026-13-01 10:00",           // month 13
        "2026-02-30 10:00",           // 30 February
        "2026-09-01 25:00",           // 25 o'clock
        "2026-09-01 10:60",
        "09/01/2026 13:00 PM",        // 12-hour clock out of range
        "09/01/2026 0:30 AM",
        "01/09/2026",                 // a date alone
        "2026-09-01",
        "2026-09-01 18:00 extra",
        "",
        "   ",
        "tomorrow",
        "2026-09-01T18:00:00.+00:00",  // a point without digits
    };
    // Each text must give no value at all, not a partly parsed one.
    for (const char* text : bad) EXPECT_FALSE(parse_schedule_time(text).has_value()) << text;
}

// Fields are given in the record's order: start, end, title, description.
EventRecord row(const char* start, const char* end, const char* title, const char* description = "") {
    return EventRecord{start, end, title, description};
}

// Checks run in the order start, end, end after start, title, and only the first failure is
// reported. Records are numbered from row 2.
TEST(RowsToEvents, WarningsNameTheFirstFailingCheck) {
    const std::vector<EventRecord> rows = {
        row("bad", "2026-09-01 19:00", ""),                      // row 2: start first, title not reported
        row("2026-09-01 18:00", "later", "News"),                // row 3
        row("2026-09-01 18:00", "2026-09-01 18:00", "Equal"),    // row 4
        row("2026-09-01 18:00", "2026-09-01 17:00", "Backwards"),// row 5
        row("2026-09-01 18:00", "2026-09-01 19:00", "  \t "),    // row 6
        row("2026-09-01 22:00", "2026-09-02 01:00", "  Late Show ", "  \n "),
    };
    // The channel is passed with blanks on purpose, to show that it is kept untrimmed.
    auto result = rows_to_events(rows, " Ch 5 ", "file.csv");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->warnings, (std::vector<std::string>{
                                    "Row 2 has an invalid start time.",
                                    "Row 3 has an invalid end time.",
                                    "Row 4 ends before it starts.",
                                    "Row 5 ends before it starts.",
                                    "Row 6 has no program title.",
                                }));
    EXPECT_EQ(result->source, "file.csv");
    ASSERT_EQ(result->events.size(), 1u);
    const ScheduleEvent& e = result->events[0];
    EXPECT_EQ(e.channel, " Ch 5 ");
    // The title is trimmed; the description made only of white space becomes empty.
    EXPECT_EQ(e.title, "Late Show");
    EXPECT_EQ(e.description, "");
    // The weekday comes from the start, even though the show runs into 2 September.
    EXPECT_EQ(e.weekday, Weekday::Tue);  // the start's date, 2026-09-01
    EXPECT_EQ(e.start, at(2026, 9, 1, 22, 0));
    EXPECT_EQ(e.end, at(2026, 9, 2, 1, 0));
}

// Only the third row is valid, so the two warnings carry row numbers 2 and 3.
TEST(RowsToEvents, OnlyTheThirdOfThreeRowsValid) {
    const std::vector<EventRecord> rows = {
        row("x", "y", "A"),
        row("2026-09-01 18:00", "2026-09-01 17:00", "B"),
        row("2026-09-01 18:00", "2026-09-01 19:00", "C", " About C "),
    };
    auto result = rows_to_events(rows, "News", "s");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{"Row 2 has an invalid start time.", "Row 3 ends before it starts."}));
    ASSERT_EQ(result->events.size(), 1u);
    // The description is trimmed like the title.
    EXPECT_EQ(result->events[0].description, "About C");
}

// "First" and "Second" share the 08:00 start; their input order is kept even though "Second" ends
// earlier, so the sort is stable and looks only at the start.
TEST(RowsToEvents, SortedByStartKeepingRowOrderForTies) {
    const std::vector<EventRecord> rows = {
        row("2026-09-02 08:00", "2026-09-02 09:00", "Late"),
        row("2026-09-01 08:00", "2026-09-01 09:00", "First"),
        row("2026-09-01 08:00", "2026-09-01 08:30", "Second"),
    };
    auto result = rows_to_events(rows, "c", "s");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result->events.size(), 3u);
    EXPECT_EQ(result->events[0].title, "First");
    EXPECT_EQ(result->events[1].title, "Second");
    EXPECT_EQ(result->events[2].title, "Late");
}

TEST(RowsToEvents, NothingValidFailsWithoutWarnings) {
    // Covers both an empty input and one whose only row fails. In both cases the result is the
    // error alone, with no warnings returned.
    for (const auto& rows : {std::vector<EventRecord>{}, std::vector<EventRecord>{row("x", "y", "z")}}) {
        auto result = rows_to_events(rows, "c", "s");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "No valid schedule events were found in this file.");
    }
}

}  // namespace
}  // namespace tolvane
