// Event times, ids, texts, and the EIT and ETT layouts.
#include <gtest/gtest.h>

#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/system_tables.h"
#include "psip_fixtures.h"
#include "support/tz_and_clock.h"

namespace tolvane::psip {
namespace {

using test::at;
using test::default_channel;
using test::event;
using test::with_crc;

constexpr std::int64_t k2026 = 1767225600;  // 2026-01-01 00:00:00 UTC

// "eng" multiple string structure of ASCII text.
Bytes mss(const std::string& text) {
    Bytes b{0x01, 'e', 'n', 'g', 0x01, 0x00, 0x00, static_cast<std::uint8_t>(text.size())};
    for (char c : text) b.push_back(static_cast<std::uint8_t>(c));
    return b;
}

class UtcZone : public ::testing::Test {
    testing::ScopedTimeZone zone_{"UTC"};
};

TEST_F(UtcZone, NewsAtNewYearGetsEventId0x10BD) {
    const ScheduleEvent news = event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 0, 30), "News");
    EXPECT_EQ(event_start_utc_seconds(news), k2026);
    EXPECT_EQ(event_id_for(news), 0x10BD);
}

TEST(EventId, ZeroBecomesOne) {
    // Start minute 0 and an empty title hash to 0.
    EXPECT_EQ(event_id_for(0, ""), 1);
    EXPECT_EQ(event_id_for(59, ""), 1);
}

TEST_F(UtcZone, EitOfOneThirtyMinuteEvent) {
    const ScheduleEvent news = event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 0, 30), "News");
    Bytes expected{0xCB, 0xF0, 0x23, 0x00, 0x01, 0xC1, 0x00, 0x00,  // source_id 1
                   0x00, 0x01,                                      // protocol, one event
                   0xD0, 0xBD,                                      // event_id 0x10BD
                   0x56, 0x80, 0x7B, 0x92,                          // start_time
                   0xC0, 0x07, 0x08,                                // no ETT, 1800 seconds
                   0x0C};
    const Bytes title = mss("News");
    expected.insert(expected.end(), title.begin(), title.end());
    expected.push_back(0xF0);
    expected.push_back(0x00);
    EXPECT_EQ(build_eit_section(default_channel(), {&news}, false), with_crc(expected));
    // The event entry is 12 + T bytes: section = 12 header/CRC + 2 + (12 + 12).
    EXPECT_EQ(build_eit_section(default_channel(), {&news}, false).size(), 38u);

    const Bytes with_ett = build_eit_section(default_channel(), {&news}, true);
    EXPECT_EQ(Bytes(with_ett.begin() + 16, with_ett.begin() + 19), (Bytes{0xD0, 0x07, 0x08}));
}

TEST_F(UtcZone, EmptyEitBlock) {
    EXPECT_EQ(build_eit_section(default_channel(), {}, true),
              with_crc({0xCB, 0xF0, 0x0B, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(UtcZone, LengthBytes) {
    struct Case {
        LocalDateTime start, end;
        Bytes bytes;  // with ETT off
    };
    const Case cases[] = {
        {at(2026, 1, 1, 0, 0), at(2026, 1, 1, 0, 0), {0xC0, 0x00, 0x00}},      // end == start
        {at(2026, 1, 1, 1, 0), at(2026, 1, 1, 0, 0), {0xC0, 0x00, 0x00}},      // end before start
        {at(2026, 1, 1, 0, 0), at(2026, 1, 14, 0, 0), {0xC1, 0x23, 0x80}},     // 1123200 s, low 20 bits
        {at(2026, 1, 1, 0, 0), at(2026, 1, 1, 0, 0, 1), {0xC0, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        const ScheduleEvent e = event("Guide 1", c.start, c.end, "X");
        const Bytes eit = build_eit_section(default_channel(), {&e}, false);
        EXPECT_EQ(Bytes(eit.begin() + 16, eit.begin() + 19), c.bytes);
    }
    const ScheduleEvent long_one = event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 14, 0, 0), "X");
    EXPECT_EQ(event_length_seconds(long_one), 1123200u);  // full width for the guide figures
}

TEST(MultipleStringStructure, CutsAt247Bytes) {
    EXPECT_EQ(multiple_string_structure(""), mss(""));
    EXPECT_EQ(multiple_string_structure("Movie"), mss("Movie"));
    const std::string long_title(300, 'a');
    const Bytes b = multiple_string_structure(long_title);
    ASSERT_EQ(b.size(), 255u);
    EXPECT_EQ(b[7], 247);
    EXPECT_EQ(b, mss(std::string(247, 'a')));
}

TEST(MultipleStringStructure, TextBeyondAsciiIsOneBytePerCharacter) {
    // Mode 0x00 holds U+0000..U+00FF; other characters become '?'.
    EXPECT_EQ(multiple_string_structure("Caf\xC3\xA9"), (Bytes{0x01, 'e', 'n', 'g', 0x01, 0x00, 0x00, 4, 'C', 'a', 'f', 0xE9}));
    EXPECT_EQ(multiple_string_structure("\xE6\x97\xA5\xE6\x9C\xAC"), mss("??"));
    // 246 ASCII bytes and then a two-byte character: the cut keeps whole characters.
    const Bytes b = multiple_string_structure(std::string(246, 'a') + "\xC3\xA9" + "zz");
    ASSERT_EQ(b.size(), 255u);
    EXPECT_EQ(b[8 + 246], 0xE9);
}

TEST_F(UtcZone, TitleLengthInEit) {
    const ScheduleEvent long_title = event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), std::string(300, 'T'));
    const Bytes eit = build_eit_section(default_channel(), {&long_title}, false);
    EXPECT_EQ(eit[19], 255);  // title_length
    EXPECT_EQ(eit[27], 247);  // number_bytes
    const ScheduleEvent empty = event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "");
    const Bytes eit2 = build_eit_section(default_channel(), {&empty}, false);
    EXPECT_EQ(eit2[19], 8);
    EXPECT_EQ(eit2[27], 0);
}

TEST(ExtendedText, ChoiceOfText) {
    struct Case {
        const char* name;
        std::vector<ProgramMetadata> library;
        std::string description;
        std::string expected;
    };
    const Case cases[] = {
        {"library description wins", {{"news", "Library text", ""}}, "Own text", "Library text"},
        {"white space alone is a library description", {{"NEWS", "  ", ""}}, "Own text", "  "},
        {"only the first case-insensitive match counts",
         {{"nEwS", "", ""}, {"News", "Second entry", ""}}, "Own text", "Own text"},
        {"first match empty, blank own text gives the title",
         {{"nEwS", "", ""}, {"News", "Second entry", ""}}, "", "News"},
        {"own text is kept untrimmed", {}, "  Own text ", "  Own text "},
        {"three spaces count as blank", {}, "   ", "News"},
        {"no match by other titles", {{"Newsroom", "Other", ""}}, "", "News"},
    };
    for (const Case& c : cases) {
        const ScheduleEvent e = event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "News", c.description);
        EXPECT_EQ(extended_text_for(e, c.library), c.expected) << c.name;
    }
}

TEST(ExtendedText, CaseFoldingIsAsciiOnly) {
    const ScheduleEvent e = event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "\xC3\x89t\xC3\xA9");
    // "ÉTÉ" differs from "Été" beyond A-Z, so it is not a match.
    EXPECT_EQ(extended_text_for(e, {{"\xC3\x89T\xC3\x89", "Other", ""}}), e.title);
}

TEST_F(UtcZone, EttLayoutAndEtmId) {
    const ScheduleEvent news =
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 0, 30), "News", "Evening headlines");
    ChannelProfile ch = default_channel();
    ch.source_id = 3;
    Bytes expected{0xCC, 0xF0, 0x27, 0x00, 0x03, 0xC1, 0x00, 0x00,  // source_id 3
                   0x00,                                            // protocol
                   0x00, 0x03, 0x42, 0xF6};                         // (3 << 16) | (0x10BD << 2) | 2
    const Bytes text = mss("Evening headlines");
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(build_ett_section(ch, news, {}), with_crc(expected));

    const Bytes direct = detail::encode_ett(0x0777, 3, 0x1234, "x");
    EXPECT_EQ(Bytes(direct.begin() + 3, direct.begin() + 5), (Bytes{0x07, 0x77}));  // table_id_extension
    EXPECT_EQ(Bytes(direct.begin() + 9, direct.begin() + 13), (Bytes{0x00, 0x03, 0x48, 0xD2}));
}

// Local times are read with the computer's zone rules, here Chicago's.
class ChicagoZone : public ::testing::Test {
    testing::ScopedTimeZone zone_{"America/Chicago"};
};

TEST_F(ChicagoZone, UniqueTimes) {
    const ScheduleEvent winter = event("G", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "W");
    EXPECT_EQ(event_start_utc_seconds(winter), k2026 + 6 * 3600);
    EXPECT_EQ(event_end_utc_seconds(winter), k2026 + 7 * 3600);
    const ScheduleEvent summer = event("G", at(2026, 7, 1, 12, 0), at(2026, 7, 1, 13, 0), "S");
    EXPECT_EQ(event_start_utc_seconds(summer), 1782925200);  // 17:00 UTC
}

TEST_F(ChicagoZone, AutumnFoldTakesEarlierStartAndLaterEnd) {
    // 2026-11-01 01:30 happens at 06:30 UTC (CDT) and again at 07:30 UTC (CST).
    const ScheduleEvent e = event("G", at(2026, 11, 1, 1, 30), at(2026, 11, 1, 1, 30), "Night Movie");
    EXPECT_EQ(event_start_utc_seconds(e), 1793514600);
    EXPECT_EQ(event_end_utc_seconds(e), 1793518200);
    EXPECT_EQ(event_id_for(e), event_id_for(1793514600, "Night Movie"));
    const Bytes eit = build_eit_section(default_channel(), {&e}, false);
    const std::uint32_t gps = utc_to_gps_seconds(1793514600);
    EXPECT_EQ(Bytes(eit.begin() + 12, eit.begin() + 16),
              (Bytes{static_cast<std::uint8_t>(gps >> 24), static_cast<std::uint8_t>(gps >> 16),
                     static_cast<std::uint8_t>(gps >> 8), static_cast<std::uint8_t>(gps)}));
    // The length is the time that really passes: 00:30 CDT to 03:30 CST is 4 hours.
    const ScheduleEvent across = event("G", at(2026, 11, 1, 0, 30), at(2026, 11, 1, 3, 30), "Late");
    EXPECT_EQ(event_length_seconds(across), 14400u);
}

// Clock-change nights: a skipped local time is read with the offset in force before the
// change, a doubled one takes the earlier instant for a start and the later for an end,
// and the length is the difference of the two UTC instants.
struct ClockChangeCase {
    const char* zone;
    LocalDateTime start;
    LocalDateTime end;
    std::int64_t start_utc;
    std::int64_t end_utc;
    std::uint64_t length;
};

constexpr std::int64_t kMarch8 = 1772928000;     // 2026-03-08 00:00:00 UTC
constexpr std::int64_t kNovember1 = 1793491200;  // 2026-11-01 00:00:00 UTC

class ClockChangeNights : public ::testing::TestWithParam<ClockChangeCase> {};

TEST_P(ClockChangeNights, UtcInstantsAndLength) {
    const ClockChangeCase& c = GetParam();
    testing::ScopedTimeZone zone(c.zone);
    const ScheduleEvent e = event("G", c.start, c.end, "Night");
    EXPECT_EQ(event_start_utc_seconds(e), c.start_utc);
    EXPECT_EQ(event_end_utc_seconds(e), c.end_utc);
    EXPECT_EQ(event_length_seconds(e), c.length);
    // The EIT carries the same start and length.
    const Bytes eit = build_eit_section(default_channel(), {&e}, false);
    const std::uint32_t gps = utc_to_gps_seconds(c.start_utc);
    EXPECT_EQ(Bytes(eit.begin() + 12, eit.begin() + 16),
              (Bytes{static_cast<std::uint8_t>(gps >> 24), static_cast<std::uint8_t>(gps >> 16),
                     static_cast<std::uint8_t>(gps >> 8), static_cast<std::uint8_t>(gps)}));
    EXPECT_EQ(((eit[16] & 0x0Fu) << 16) | (eit[17] << 8) | eit[18], c.length);
}

INSTANTIATE_TEST_SUITE_P(
    NewYorkAndChicago, ClockChangeNights,
    ::testing::Values(
        // 02:30 does not exist in New York on 2026-03-08: 02:30 EST is 07:30 UTC.
        ClockChangeCase{"America/New_York", at(2026, 3, 8, 2, 30), at(2026, 3, 8, 2, 45),
                        kMarch8 + 7 * 3600 + 1800, kMarch8 + 7 * 3600 + 2700, 900},
        // 01:00 EST to 04:00 EDT: two hours pass.
        ClockChangeCase{"America/New_York", at(2026, 3, 8, 1, 0), at(2026, 3, 8, 4, 0),
                        kMarch8 + 6 * 3600, kMarch8 + 8 * 3600, 7200},
        // Ends in the skipped hour: 01:00 EST to 02:30 EST.
        ClockChangeCase{"America/New_York", at(2026, 3, 8, 1, 0), at(2026, 3, 8, 2, 30),
                        kMarch8 + 6 * 3600, kMarch8 + 7 * 3600 + 1800, 5400},
        // 01:30 occurs twice on 2026-11-01: the start takes the first (EDT), the end 03:00 EST.
        ClockChangeCase{"America/New_York", at(2026, 11, 1, 1, 30), at(2026, 11, 1, 3, 0),
                        kNovember1 + 5 * 3600 + 1800, kNovember1 + 8 * 3600, 9000},
        // An end in the doubled hour takes its later instant.
        ClockChangeCase{"America/New_York", at(2026, 11, 1, 0, 0), at(2026, 11, 1, 1, 30),
                        kNovember1 + 4 * 3600, kNovember1 + 6 * 3600 + 1800, 9000},
        ClockChangeCase{"America/Chicago", at(2026, 3, 8, 2, 30), at(2026, 3, 8, 2, 45),
                        kMarch8 + 8 * 3600 + 1800, kMarch8 + 8 * 3600 + 2700, 900},
        ClockChangeCase{"America/Chicago", at(2026, 3, 8, 1, 0), at(2026, 3, 8, 4, 0),
                        kMarch8 + 7 * 3600, kMarch8 + 9 * 3600, 7200},
        ClockChangeCase{"America/Chicago", at(2026, 11, 1, 1, 30), at(2026, 11, 1, 3, 0),
                        kNovember1 + 6 * 3600 + 1800, kNovember1 + 9 * 3600, 9000}));

}  // namespace
}  // namespace tolvane::psip
