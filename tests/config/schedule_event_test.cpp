/*
 * Tests the text form of LocalDateTime and Weekday and the guide-data JSON list built from them.
 * format_local_datetime writes a fixed, zero-padded form with the shortest exact fraction.
 * parse_local_datetime accepts a looser form and returns the reader's error texts.
 * write_schedule_events_json and read_schedule_events_json turn a vector of ScheduleEvent into
 * pretty JSON and back, with errors that give a line and column.
 */
#include <gtest/gtest.h>

#include "config/schedule_event.h"

namespace tolvane {
namespace {

// The nanoseconds may reach 1'000'000'000 or more, which stands for a leap second shown as second
// 60.
LocalDateTime at(int y, int mo, int d, int h, int mi, int s, std::uint32_t ns = 0) {
    return LocalDateTime{y, static_cast<std::uint8_t>(mo), static_cast<std::uint8_t>(d),
                         static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(mi),
                         static_cast<std::uint8_t>(s), ns};
}

TEST(LocalDateTimeText, WritesTheShortestExactFraction) {
    struct Case {
        LocalDateTime dt;
        const char* text;
    } cases[] = {
        {at(2026, 9, 1, 8, 0, 0), "2026-09-01T08:00:00"},
        {at(2026, 9, 1, 8, 0, 0, 250'000'000), "2026-09-01T08:00:00.250"},
        {at(2026, 9, 1, 8, 0, 0, 1'000), "2026-09-01T08:00:00.000001"},
        {at(2026, 9, 1, 8, 0, 0, 7), "2026-09-01T08:00:00.000000007"},
        {at(2016, 12, 31, 23, 59, 59, 1'000'000'000), "2016-12-31T23:59:60"},
        {at(2016, 12, 31, 23, 59, 59, 1'500'000'000), "2016-12-31T23:59:60.500"},
        {at(-1, 1, 1, 0, 0, 0), "-0001-01-01T00:00:00"},
        {at(12345, 1, 1, 0, 0, 0), "+12345-01-01T00:00:00"},
        {at(33, 3, 4, 5, 6, 7), "0033-03-04T05:06:07"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_local_datetime(c.dt), c.text);
}

// Fields need no padding, spaces may surround the separators, and trailing Unicode white space is
// skipped. Fractions shorter than 9 digits are scaled, longer ones are cut without rounding
// (1234567891 keeps 123456789), and second 60 becomes 59 plus 1'000'000'000 ns.
TEST(LocalDateTimeText, ReadsTheLenientStoredForm) {
    struct Case {
        const char* text;
        LocalDateTime dt;
    } cases[] = {
        {"2026-9-1T8:0:0", at(2026, 9, 1, 8, 0, 0)},
        {"2026-09-01T08:00:00.25", at(2026, 9, 1, 8, 0, 0, 250'000'000)},
        {"2026-09-01T08:00:00.1234567891", at(2026, 9, 1, 8, 0, 0, 123'456'789)},
        {" 2026 - 09 -01 T 08: 00 :00 ", at(2026, 9, 1, 8, 0, 0)},
        {"2026-09-01T08:00:00\xE3\x80\x80", at(2026, 9, 1, 8, 0, 0)},  // ideographic space
        {"+2026-09-01T08:00:00", at(2026, 9, 1, 8, 0, 0)},
        {"-44-03-15T12:00:00", at(-44, 3, 15, 12, 0, 0)},
        {"2016-12-31T23:59:60", at(2016, 12, 31, 23, 59, 59, 1'000'000'000)},
        {"2024-02-29T23:59:59", at(2024, 2, 29, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        const Result<LocalDateTime> r = parse_local_datetime(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(*r, c.dt) << c.text;
    }
    EXPECT_EQ(format_local_datetime(*parse_local_datetime("2026-9-1T8:0:0")), "2026-09-01T08:00:00");
    EXPECT_EQ(format_local_datetime(*parse_local_datetime("2026-09-01T08:00:00.1234567891")),
              "2026-09-01T08:00:00.123456789");
}

// Only an uppercase T separates date from time, and any zone suffix counts as trailing input.
// Dates and times are range-checked, leap days included, and a dot needs digits after it. An
// unsigned five-digit year counts as invalid characters.
TEST(LocalDateTimeText, RejectsWithTheReadersTexts) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"2026-09-01 08:00:00", "input contains invalid characters"},
        {"2026-09-01t08:00:00", "input contains invalid characters"},
        {"2026-09-01T08:00:00Z", "trailing input"},
        {"2026-09-01T08:00:00-05:00", "trailing input"},
        {"2026-02-30T08:00:00", "input is out of range"},
        {"2025-02-29T08:00:00", "input is out of range"},
        {"2026-13-01T08:00:00", "input is out of range"},
        {"2026-09-01T24:00:00", "input is out of range"},
        {"2026-09-01T08:60:00", "input is out of range"},
        {"2026-09-01T08:00:61", "input is out of range"},
        {"2026-09-01T08:00", "premature end of input"},
        {"2026-09-01", "premature end of input"},
        {"2026-09-01T08:00:00.", "premature end of input"},
        {"2026-09-01T08:00:00.x", "input contains invalid characters"},
        {"", "premature end of input"},
        {"20260-09-01T08:00:00", "input contains invalid characters"},
        {"+99999999999-01-01T00:00:00", "input is out of range"},
    };
    for (const Case& c : cases) {
        const Result<LocalDateTime> r = parse_local_datetime(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Only the exact three-letter or full English name is accepted, in any ASCII case and with no
// surrounding spaces. Writing gives the three-letter name.
TEST(WeekdayText, ShortOrLongNamesInAnyAsciiCase) {
    struct Case {
        const char* text;
        Weekday day;
    } good[] = {{"Mon", Weekday::Mon},    {"mon", Weekday::Mon},      {"MONDAY", Weekday::Mon},
                {"monDay", Weekday::Mon}, {"tuesday", Weekday::Tue},  {"Wednesday", Weekday::Wed},
                {"THURSDAY", Weekday::Thu}, {"fri", Weekday::Fri},    {"Saturday", Weekday::Sat},
                {"Sunday", Weekday::Sun}, {"SUN", Weekday::Sun}};
    for (const Case& c : good) {
        const Result<Weekday> r = parse_weekday(c.text);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(*r, c.day) << c.text;
    }
    for (const char* bad : {"Tues", "Thur", " Mon", "Mon ", "Monday ", "Mo", "", "Mondays", "Sonntag"}) {
        const Result<Weekday> r = parse_weekday(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error(), "short or long weekday names expected");
    }
    EXPECT_EQ(weekday_text(*parse_weekday("Sunday")), "Sun");
}

// The quote in the title and the tab in the description exercise escaping, and the end's 250 ms
// fraction exercises the shortest-fraction writer.
ScheduleEvent sample_event() {
    return ScheduleEvent{"Guide 1", Weekday::Tue, at(2026, 9, 1, 8, 0, 0), at(2026, 9, 1, 8, 30, 0, 250'000'000),
                         "Morning \"News\"", "Local news\tand weather"};
}

// Keys come out in field order, not sorted. Objects inside the array are indented by two spaces
// and their keys by four, and an empty list is written as [].
TEST(GuideDataJson, OneEventIsWrittenInThePrettyForm) {
    const std::string expected =
        "[\n"
        "  {\n"
        "    \"channel\": \"Guide 1\",\n"
        "    \"weekday\": \"Tue\",\n"
        "    \"start\": \"2026-09-01T08:00:00\",\n"
        "    \"end\": \"2026-09-01T08:30:00.250\",\n"
        "    \"title\": \"Morning \\\"News\\\"\",\n"
        "    \"description\": \"Local news\\tand weather\"\n"
        "  }\n"
        "]";
    EXPECT_EQ(write_schedule_events_json({sample_event()}), expected);
    EXPECT_EQ(write_schedule_events_json({}), "[]");
}

// A weekday that disagrees with the start date, a 7 ns fraction and an empty description all
// survive the round trip unchanged.
TEST(GuideDataJson, WriteThenReadGivesTheSameList) {
    std::vector<ScheduleEvent> events{sample_event(), sample_event(), sample_event()};
    events[1].weekday = Weekday::Sat;  // not the weekday of its start: kept as stored
    events[2].start = at(2026, 9, 1, 8, 0, 0, 7);
    events[2].description = "";
    const Result<std::vector<ScheduleEvent>> back = read_schedule_events_json(write_schedule_events_json(events));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, events);

    const Result<std::vector<ScheduleEvent>> empty = read_schedule_events_json(" [ ] ");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(GuideDataJson, ExtraKeysAndArrayFormRead) {
    const Result<std::vector<ScheduleEvent>> r = read_schedule_events_json(
        R"([{"id": 7, "channel": "Guide 1", "weekday": "Tuesday", "start": "2026-9-1T8:0:0",
            "end": "2026-09-01T08:30:00.25", "title": "Morning \"News\"", "description": "Local news\tand weather"},
           ["Guide 1", "tue", "2026-09-01T08:00:00", "2026-09-01T08:30:00.250", "Morning \"News\"",
            "Local news\u0009and weather"]])");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0], sample_event());
    EXPECT_EQ((*r)[1], sample_event());
    EXPECT_EQ(write_schedule_events_json(*r).find("\"id\""), std::string::npos);
}

// A value's type or format error is reported where the value is read, before the missing-field
// check at the object's end. In the last three cases the column lands on the closing bracket, on
// the x, and on the last character of the text.
TEST(GuideDataJson, ReadFailures) {
    const std::string good = R"({"channel": "C", "weekday": "Mon", "start": "2026-09-07T08:00:00", )"
                             R"("end": "2026-09-07T09:00:00", "title": "T", "description": ""})";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"([{"channel": "C", "weekday": 1}])", "invalid type: integer `1`, expected Weekday at line 1 column 30"},
        {R"([{"channel": "C", "weekday": "Tues"}])", "short or long weekday names expected at line 1 column 35"},
        {R"([{"start": null}])", "invalid type: null, expected a formatted date and time string at line 1 column 15"},
        {R"([{"end": "2026-09-01T08:00:00Z"}])", "trailing input at line 1 column 31"},
        {R"([{"end": "2026-02-30T08:00:00"}])", "input is out of range at line 1 column 30"},
        {R"([{"title": 5}])", "invalid type: integer `5`, expected a string at line 1 column 12"},
        {R"([{"channel": "C", "weekday": "Mon", "start": "2026-09-07T08:00:00", "end": "2026-09-07T09:00:00", "title": "T"}])",
         "missing field `description` at line 1 column 111"},
        {R"([{"title": "T", "title": "U"}])", "duplicate field `title` at line 1 column 23"},
        {R"([["C", "Mon", "2026-09-07T08:00:00"]])",
         "invalid length 3, expected struct ScheduleEvent with 6 elements at line 1 column 36"},
        {"[" + good + ", ]", "trailing comma at line 1 column " + std::to_string(good.size() + 4)},
        {"[" + good + "] x", "trailing characters at line 1 column " + std::to_string(good.size() + 4)},
        {"[" + good, "EOF while parsing a list at line 1 column " + std::to_string(good.size() + 1)},
    };
    for (const Case& c : cases) {
        const Result<std::vector<ScheduleEvent>> r = read_schedule_events_json(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(GuideDataJson, OneBadEventRejectsTheWholeList) {
    std::vector<ScheduleEvent> events(500, sample_event());
    std::string text = write_schedule_events_json(events);
    // Remove the description of the 300th event.
    std::size_t pos = 0;
    // Each search starts one byte past the last hit, so after 300 rounds pos is the comma before
    // the 300th description key. The erase runs to the end of that line, which leaves well-formed
    // JSON that lacks only that one field.
    for (int i = 0; i < 300; ++i) pos = text.find(",\n    \"description\"", pos + 1);
    const std::size_t end = text.find('\n', pos + 2);
    text.erase(pos, end - pos);
    const Result<std::vector<ScheduleEvent>> r = read_schedule_events_json(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("missing field `description` at line ", 0), 0u) << r.error();
}

}  // namespace
}  // namespace tolvane
