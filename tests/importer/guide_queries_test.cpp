/*
 * Tests guide_queries and full_lower_case on small hand-built guides. t, ev and profile build
 * times in one fixed month, events and channel profiles. The tests cover exact channel matching in
 * guide order, pointers back into the guide, the coverage range across channels, and gap and
 * overlap counts between start-ordered neighbours for each profile. They also cover sorts that
 * keep equal starts in input order, Unicode full lower-casing and the program library's order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "importer/guide_queries.h"
#include "config/unicode_case.h"

namespace tolvane {
namespace {

// Day, hour and minute are narrowed to uint8, so callers pass small in-range values.
LocalDateTime t(int day, int h, int mi) {
    LocalDateTime dt;
    dt.year = 2026;
    dt.month = 9;
    dt.day = static_cast<std::uint8_t>(day);
    dt.hour = static_cast<std::uint8_t>(h);
    dt.minute = static_cast<std::uint8_t>(mi);
    return dt;
}

// The title defaults to empty for cases that only look at times.
ScheduleEvent ev(const char* channel, LocalDateTime start, LocalDateTime end, const char* title = "") {
    ScheduleEvent e;
    e.channel = channel;
    e.start = start;
    e.end = end;
    e.title = title;
    return e;
}

// Profiles are enabled unless told otherwise.
ChannelProfile profile(const char* name, bool enabled = true) {
    ChannelProfile p;
    p.name = name;
    p.enabled = enabled;
    return p;
}

// The match is byte-exact: "news" and "News " (with a trailing space) are not "News".
TEST(GuideQueries, ChannelMatchIsExact) {
    const std::vector<ScheduleEvent> guide = {
        ev("News", t(1, 8, 0), t(1, 9, 0), "a"), ev("news", t(1, 8, 0), t(1, 9, 0), "b"),
        ev("News ", t(1, 8, 0), t(1, 9, 0), "c"), ev("Sports", t(1, 7, 0), t(1, 8, 0), "d"),
        ev("News", t(1, 6, 0), t(1, 7, 0), "e"),
    };
    const auto news = events_for_channel(guide, "News");
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].title, "a");
    EXPECT_EQ(news[1].title, "e");  // guide order, not time order

    // The refs are addresses into guide, so guide must outlive them. The check compares pointers,
    // not copies.
    const auto refs = event_refs_for_channel(guide, profile("News"));
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0], &guide[0]);
    EXPECT_EQ(refs[1], &guide[4]);

    // The result keeps guide order, not the order of the names: "c" at index 2 comes before "d" at
    // index 3, though Sports is listed first.
    const auto both = events_for_channels(guide, {"Sports", "News "});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].title, "c");
    EXPECT_EQ(both[1].title, "d");
    EXPECT_TRUE(events_for_channels(guide, {}).empty());
    EXPECT_TRUE(events_for_channels(guide, {"Weather"}).empty());
}

TEST(GuideQueries, EmptyGuide) {
    const std::vector<ScheduleEvent> guide;
    EXPECT_TRUE(events_for_channel(guide, "x").empty());
    EXPECT_TRUE(event_refs_for_channel(guide, profile("x")).empty());
    // An empty guide gives no range at all rather than a zeroed one.
    EXPECT_FALSE(guide_coverage_range(guide).has_value());
    const auto totals = count_gaps_and_overlaps({profile("x")}, guide);
    EXPECT_EQ(totals.gaps, 0u);
    EXPECT_EQ(totals.overlaps, 0u);
}

TEST(GuideQueries, CoverageSpansAllChannels) {
    const std::vector<ScheduleEvent> guide = {
        ev("A", t(2, 8, 0), t(5, 9, 0)), ev("B", t(1, 20, 0), t(1, 21, 0)), ev("C", t(3, 8, 0), t(3, 9, 0)),
    };
    // The two ends can come from different events: the earliest start is B's and the latest end is
    // A's.
    const auto range = guide_coverage_range(guide);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->earliest_start, t(1, 20, 0));
    EXPECT_EQ(range->latest_end, t(5, 9, 0));
}

// Events of a channel are ordered by start and each is compared with the next one only. In the
// third case the order becomes 18:00-22:00, 18:30-19:00, 19:30-20:00. The first pair overlaps and
// the second leaves a gap from 19:00 to 19:30, giving 1 and 1, though the long event also covers
// the last one.
TEST(GuideQueries, GapsAndOverlapsCompareNeighboursOnly) {
    struct Case {
        std::vector<ScheduleEvent> events;
        std::uint64_t gaps, overlaps;
    } cases[] = {
        {{ev("X", t(1, 18, 0), t(1, 20, 0)), ev("X", t(1, 20, 0), t(1, 21, 0))}, 0, 0},
        {{ev("X", t(1, 18, 0), t(1, 20, 0)), ev("X", t(1, 20, 30), t(1, 21, 0))}, 1, 0},
        {{ev("X", t(1, 18, 0), t(1, 20, 0)), ev("X", t(1, 19, 30), t(1, 21, 0))}, 0, 1},
        // A covers C, but C is compared with B only.
        {{ev("X", t(1, 19, 30), t(1, 20, 0)), ev("X", t(1, 18, 0), t(1, 22, 0)),
          ev("X", t(1, 18, 30), t(1, 19, 0))},
         1, 1},
        // Unknown channels are not counted.
        {{ev("Y", t(1, 18, 0), t(1, 20, 0)), ev("Y", t(1, 21, 0), t(1, 22, 0))}, 0, 0},
    };
    for (const auto& c : cases) {
        // The profile is disabled, yet its channel is still counted.
        const auto totals = count_gaps_and_overlaps({profile("X", false)}, c.events);
        EXPECT_EQ(totals.gaps, c.gaps);
        EXPECT_EQ(totals.overlaps, c.overlaps);
    }
    // A name shared by two profiles counts once for each.
    const std::vector<ScheduleEvent> gap = {ev("X", t(1, 18, 0), t(1, 19, 0)), ev("X", t(1, 20, 0), t(1, 21, 0))};
    // Each of the two X profiles counts the single 19:00-20:00 gap, giving 2.
    EXPECT_EQ(count_gaps_and_overlaps({profile("X"), profile("X")}, gap).gaps, 2u);
}

// Both sorts must keep equal starts in input order: a8 stays ahead of a8bis, and b9 ahead of c9.
TEST(GuideQueries, SortsAreStable) {
    std::vector<ScheduleEvent> events = {
        ev("B", t(1, 9, 0), t(1, 10, 0), "b9"), ev("A", t(1, 8, 0), t(1, 9, 0), "a8"),
        ev("C", t(1, 9, 0), t(1, 9, 30), "c9"), ev("A", t(1, 8, 0), t(1, 8, 30), "a8bis"),
    };
    std::vector<const ScheduleEvent*> refs;
    for (const auto& e : events) refs.push_back(&e);
    sort_event_refs_by_start(refs);
    EXPECT_EQ(refs[0]->title, "a8");
    EXPECT_EQ(refs[1]->title, "a8bis");
    EXPECT_EQ(refs[2]->title, "b9");
    EXPECT_EQ(refs[3]->title, "c9");

    sort_events_by_start(events);
    std::vector<std::string> titles;
    for (const auto& e : events) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"a8", "a8bis", "b9", "c9"}));
}

// A long list in no order at all, with many equal starts: the result is the
// standard stable sort's, event for event.
TEST(GuideQueries, LongListSortsLikeAStableSort) {
    std::vector<ScheduleEvent> events;
    // A fixed-seed linear congruential sequence gives the same list on each run. Days 1 to 28 and
    // hours 0 to 23 over 5000 events force many equal starts.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int day = 1 + static_cast<int>((seed >> 8) % 28);
        const int hour = static_cast<int>((seed >> 16) % 24);
        const std::string channel = "C" + std::to_string(i % 7), title = "p" + std::to_string(i);
        events.push_back(ev(channel.c_str(), t(day, hour, 0), t(day, hour, 30), title.c_str()));
    }
    std::vector<ScheduleEvent> expected = events;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ScheduleEvent& a, const ScheduleEvent& b) { return a.start < b.start; });
    sort_events_by_start(events);
    // The whole vectors must be equal, so each run of equal starts must keep stable_sort's order.
    EXPECT_TRUE(events == expected);
}

// Full lower-casing can change the length and depends on context. Capital sigma becomes final
// sigma only after a cased letter and at a word's end, with an apostrophe skipped as
// case-ignorable.
TEST(FullLowerCase, UnicodeMapping) {
    struct Case {
        const char* text;
        const char* lower;
    } cases[] = {
        {"ABC xyz", "abc xyz"},
        {"\u00c9COLE", "\u00e9cole"},                              // ÉCOLE
        {"\u0130stanbul", "i\u0307stanbul"},                       // İ becomes two code points
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // ΟΔΟΣ: final sigma
        {"\u03a3\u0391", "\u03c3\u03b1"},                          // ΣΑ: not final
        {"\u0391\u03a3 \u0392", "\u03b1\u03c2 \u03b2"},            // end of a word
        {"\u03a3", "\u03c3"},                                      // alone: no cased letter before
        {"\u0391\u03a3'\u0392", "\u03b1\u03c3'\u03b2"},            // apostrophe is case-ignorable
        {"\u0410\u0411\u0412", "\u0430\u0431\u0432"},              // Cyrillic
        {"\u1E9E", "\u00df"},                                      // capital sharp s
        {"\U00010400", "\U00010428"},                              // Deseret
        {"\u2160", "\u2170"},                                      // Roman numeral one
    };
    for (const auto& c : cases) EXPECT_EQ(full_lower_case(c.text), c.lower) << c.text;
}

// Titles are compared without case, and equal ones keep input order: alpha, ALPHA, Alpha. A prefix
// sorts first, so al comes before alpha. The accented title comes after every ASCII one, so this
// is not a locale's alphabet.
TEST(GuideQueries, ProgramLibraryOrder) {
    std::vector<ProgramMetadata> library;
    for (const char* title : {"alpha", "\u00c9cole", "Zebra", "ALPHA", "beta", "Alpha", "al", "zz"})
        library.push_back({title, "", ""});
    sort_program_library(library);
    std::vector<std::string> titles;
    for (const auto& p : library) titles.push_back(p.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"al", "alpha", "ALPHA", "Alpha", "beta", "Zebra", "zz",
                                                "\u00c9cole"}));
}

}  // namespace
}  // namespace tolvane
