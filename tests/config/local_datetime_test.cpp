/*
 * Checks the calendar helpers against fixed dates. days_from_civil counts days from 1970-01-01,
 * which is day 0 and a Thursday, and earlier dates are negative; civil_from_days turns the count
 * back into a date, and weekday_of names the day. is_valid_date applies the leap-year rules, and
 * the text helpers trim and test Unicode white space, not only ASCII.
 */
#include <gtest/gtest.h>

#include "config/local_datetime.h"
#include "config/text.h"

namespace tolvane {
namespace {

TEST(Calendar, DaysRoundTripAndWeekdays) {
    struct Case {
        int y, m, d;
        std::int64_t days;
        Weekday wd;
    } cases[] = {
        {1970, 1, 1, 0, Weekday::Thu},
        {1980, 1, 6, 3657, Weekday::Sun},    // GPS epoch
        {2000, 2, 29, 11016, Weekday::Tue},
        {2026, 9, 1, 20697, Weekday::Tue},
        {1969, 12, 31, -1, Weekday::Wed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(days_from_civil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        const LocalDate back = civil_from_days(c.days);
        EXPECT_EQ(back, (LocalDate{c.y, static_cast<std::uint8_t>(c.m), static_cast<std::uint8_t>(c.d)}));
        EXPECT_EQ(weekday_of(back), c.wd);
    }
    EXPECT_TRUE(is_valid_date(2024, 2, 29));
    EXPECT_FALSE(is_valid_date(2026, 2, 29));
    EXPECT_FALSE(is_valid_date(2026, 2, 30));
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2024 does.
    EXPECT_FALSE(is_valid_date(1900, 2, 29));
}

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_white_space("  KXYZ  "), "KXYZ");
    EXPECT_EQ(trim_white_space("\xE3\x80\x80" "KXYZ" "\xC2\xA0"), "KXYZ");  // U+3000, U+00A0
    EXPECT_EQ(trim_white_space("\t\n"), "");
    EXPECT_TRUE(is_blank("\xE2\x80\x83 "));  // U+2003
    EXPECT_FALSE(is_blank("\xE2\x80\x8B"));  // U+200B is not White_Space
}

}  // namespace
}  // namespace tolvane
