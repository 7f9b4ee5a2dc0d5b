// The time-zone seam: local wall-clock times to UTC instants, and the zone's offset changes.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/tz_and_clock.h"

namespace tolvane::platform {
namespace {

constexpr std::int64_t kMar8 = 1772928000;  // 2026-03-08 00:00 UTC (as a wall time: the same count)
constexpr std::int64_t kNov1 = 1793491200;  // 2026-11-01 00:00 UTC

struct LocalCase {
    const char* zone;
    std::int64_t local;  // wall time counted as if UTC
    LocalTimeKind kind;
    std::int64_t earliest;
    std::int64_t latest;
};

class LocalToUtcCases : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalToUtcCases, KindAndInstants) {
    const LocalCase& c = GetParam();
    testing::ScopedTimeZone zone(c.zone);
    const LocalToUtc r = local_to_utc(c.local);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.earliest, c.earliest);
    EXPECT_EQ(r.latest, c.latest);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalToUtcCases,
    ::testing::Values(
        // 01:30 EST is 06:30 UTC.
        LocalCase{"America/New_York", kMar8 + 5400, LocalTimeKind::Unique, kMar8 + 6 * 3600 + 1800,
                  kMar8 + 6 * 3600 + 1800},
        // 02:30 is skipped: read with the offset before the change, 02:30 EST = 07:30 UTC.
        LocalCase{"America/New_York", kMar8 + 9000, LocalTimeKind::Nonexistent, kMar8 + 7 * 3600 + 1800,
                  kMar8 + 7 * 3600 + 1800},
        // 03:00 EDT is 07:00 UTC.
        LocalCase{"America/New_York", kMar8 + 3 * 3600, LocalTimeKind::Unique, kMar8 + 7 * 3600, kMar8 + 7 * 3600},
        // 01:30 occurs twice: 05:30 UTC (EDT) and 06:30 UTC (EST).
        LocalCase{"America/New_York", kNov1 + 5400, LocalTimeKind::Ambiguous, kNov1 + 5 * 3600 + 1800,
                  kNov1 + 6 * 3600 + 1800},
        LocalCase{"America/Chicago", kMar8 + 9000, LocalTimeKind::Nonexistent, kMar8 + 8 * 3600 + 1800,
                  kMar8 + 8 * 3600 + 1800},
        LocalCase{"UTC", kMar8 + 9000, LocalTimeKind::Unique, kMar8 + 9000, kMar8 + 9000}));

TEST(OffsetChanges, NextChangeWithinTheWindowAndDaylightTime) {
    testing::ScopedTimeZone zone("America/New_York");
    EXPECT_EQ(next_utc_offset_change(kMar8 - 16 * 86400, 32 * 86400), kMar8 + 7 * 3600);
    EXPECT_EQ(next_utc_offset_change(kMar8 - 40 * 86400, 32 * 86400), std::nullopt);
    EXPECT_EQ(next_utc_offset_change(kMar8 + 7 * 3600 - 1, 1), kMar8 + 7 * 3600);
    EXPECT_EQ(next_utc_offset_change(kNov1, 86400), kNov1 + 6 * 3600);
    EXPECT_FALSE(daylight_saving_in_effect(kMar8 + 7 * 3600 - 1));
    EXPECT_TRUE(daylight_saving_in_effect(kMar8 + 7 * 3600));
    testing::ScopedTimeZone phoenix("America/Phoenix");
    EXPECT_EQ(next_utc_offset_change(kMar8 - 16 * 86400, 32 * 86400), std::nullopt);
    EXPECT_FALSE(daylight_saving_in_effect(kMar8 + 120 * 86400));
}

}  // namespace
}  // namespace tolvane::platform
