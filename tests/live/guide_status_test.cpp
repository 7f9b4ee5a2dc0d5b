// Guide status alerts of the Dashboard, and the route labels they use.

#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "importer/guide_status.h"
#include "station_fixture.h"

namespace tolvane {

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison of alert
// vectors prints each alert as its quoted text and severity.
void PrintTo(const StatusAlert& alert, std::ostream* os) {
    *os << "{\"" << alert.text << "\", " << (alert.critical ? "critical" : "warning") << "}";
}

namespace {

// The fixture's clock reads 2026-09-01 12:10:00 local time (UTC).
const LocalDateTime kNowLocal{2026, 9, 1, 12, 10, 0, 0};

// A half-hour event on the channel, its start 1800 s before the given end; the alerts tested here
// look at where the events end.
ScheduleEvent ending_at(std::string channel, LocalDateTime end) {
    ScheduleEvent e;
    e.channel = std::move(channel);
    e.end = end;
    e.start = add_seconds(end, -1800);
    e.title = "Show";
    return e;
}

// A test profile with its label and enabled flag replaced; the empty default label makes alerts
// and route names fall back to the channel name.
ChannelProfile channel(std::string name, std::string broadcast_name = "", bool enabled = true) {
    ChannelProfile c = testing::test_channel(std::move(name));
    c.broadcast_name = std::move(broadcast_name);
    c.enabled = enabled;
    return c;
}

class GuideStatusTest : public testing::AppStateTest {
protected:
    // A running output's record without a sender thread.
    void add_running(std::uint64_t index, bool running, std::uint64_t send_errors) {
        // Only the running flag and the send-error count of the shared stats are set; the map key
        // is the route's index in output_routes.
        RunningOutput r;
        r.handle.stats->running = running;
        r.handle.stats->send_errors = send_errors;
        state.running_outputs.emplace(index, std::move(r));
    }
};

// Thresholds traced by the cases: an end at or before now is expired (critical, with the end's
// date), under 86400 s left is critical, under 259200 s is a warning, and 259200 s or more gives
// nothing; the label ' News ' shows up trimmed.
TEST_F(GuideStatusTest, ChannelAlertsByHowLongTheGuideDataLasts) {
    struct Case {
        const char* name;
        std::function<LocalDateTime()> last_end;
        std::optional<StatusAlert> alert;
    } cases[] = {
        {"ends exactly now", [] { return kNowLocal; }, StatusAlert{"News guide data expired Sep 01 at 12:10 PM.", true}},
        {"ended in the past", [] { return LocalDateTime{2026, 3, 5, 21, 30, 0, 0}; },
         StatusAlert{"News guide data expired Mar 05 at 09:30 PM.", true}},
        {"86399.5 s left",
         [] {
             // 86399.5 s is half a second under a day, so it still gets the 24-hour alert.
             LocalDateTime t = add_seconds(kNowLocal, 86399);
             t.nanosecond = 500'000'000;
             return t;
         },
         StatusAlert{"News guide data expires in less than 24 hours.", true}},
        {"half a second left",
         [] {
             // Half a second ahead of now: the nanoseconds take part in the comparison, so equal
             // whole seconds do not count as expired.
             LocalDateTime t = kNowLocal;
             t.nanosecond = 500'000'000;
             return t;
         },
         StatusAlert{"News guide data expires in less than 24 hours.", true}},
        {"86400 s left", [] { return add_seconds(kNowLocal, 86400); },
         StatusAlert{"News guide data expires in less than 3 days.", false}},
        {"259199 s left", [] { return add_seconds(kNowLocal, 259199); },
         StatusAlert{"News guide data expires in less than 3 days.", false}},
        {"259200 s left", [] { return add_seconds(kNowLocal, 259200); }, std::nullopt},
        // Far dates: the difference in nanoseconds would overflow 64 bits.
        {"open end on 9999-12-31", [] { return LocalDateTime{9999, 12, 31, 23, 59, 59, 999'999'999}; }, std::nullopt},
        {"ended in 1700", [] { return LocalDateTime{1700, 1, 1, 6, 0, 0, 0}; },
         StatusAlert{"News guide data expired Jan 01 at 06:00 AM.", true}},
    };
    state.config.channels = {channel("WNEW-DT", " News ")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The latest end counts, whatever the order of the events.
        const LocalDateTime last = c.last_end();
        state.guide_events = {ending_at("WNEW-DT", add_seconds(last, -7200)), ending_at("WNEW-DT", last),
                              ending_at("WNEW-DT", add_seconds(last, -3600))};
        const auto alerts = guide_status_alerts(state);
        if (c.alert) EXPECT_EQ(alerts, std::vector<StatusAlert>{*c.alert});
        else EXPECT_TRUE(alerts.empty());
    }
}

TEST_F(GuideStatusTest, ChannelMatchIsExactAndDisabledChannelsAreQuiet) {
    // Two profiles share the name News and each gets its own alert; the events on "news" and "News
    // " match neither, since names are compared exactly, and the disabled Sports profile stays
    // quiet though its guide ended a minute ago.
    state.config.channels = {channel("News"), channel("Sports", "", false), channel("News")};
    state.guide_events = {ending_at("news", add_seconds(kNowLocal, 3600)),
                          ending_at("News ", add_seconds(kNowLocal, 3600)),
                          ending_at("Sports", add_seconds(kNowLocal, -60))};
    EXPECT_EQ(guide_status_alerts(state), (std::vector<StatusAlert>{{"News has no imported schedule.", false},
                                                                     {"News has no imported schedule.", false}}));
    // The comma expression clears the channels first: with no profiles there are no channel
    // alerts, whatever events remain.
    EXPECT_TRUE((state.config.channels.clear(), guide_status_alerts(state).empty()));
}

TEST_F(GuideStatusTest, OutputAlertsFollowTheChannelAlerts) {
    state.config.channels = {channel("WTLV-DT", "WTLV Prime")};
    OutputRoute loop = testing::loop_route(5000);
    OutputRoute multicast = testing::loop_route(5000);
    multicast.name = "Multiplexer feed";
    multicast.destination = "239.1.1.1";
    // A copy linked to a channel no profile has, so its alerts fall back to the route name.
    OutputRoute unlinked = multicast;
    unlinked.channel_name = "Nobody";
    state.config.output_routes = {loop, multicast, unlinked};
    // Index 3 is not desired and gets nothing; index 4 has no route and no record, so it is named
    // by its one-based number, Output 5.
    state.desired_outputs = {0, 1, 2, 4};
    add_running(0, true, 0);  // sending, no errors: nothing
    add_running(1, false, 1);  // ended with one error: both alerts
    add_running(2, true, 2);
    // Channel alerts come first, then the stopped outputs, then the send errors, each group in
    // index order; a single error is worded in the singular.
    EXPECT_EQ(guide_status_alerts(state),
              (std::vector<StatusAlert>{
                  {"WTLV Prime has no imported schedule.", false},
                  {"WTLV Prime should be running but is currently stopped.", true},
                  {"Output 5 should be running but is currently stopped.", true},
                  {"WTLV Prime has reported 1 send error.", true},
                  {"Multiplexer feed has reported 2 send errors.", true},
              }));
}

TEST(RouteDisplayName, LoopThenLinkedProfileThenRouteName) {
    const std::vector<ChannelProfile> channels = {channel("WTLV-DT", "  "), channel("WTLV-DT", "Second"),
                                                  channel("KOTH-DT", " KOTH ")};
    OutputRoute r;
    r.name = "Route name";
    r.channel_name = "KOTH-DT";
    r.destination = "127.0.0.1";
    // The exact loopback destination gives the fixed loop label ahead of any linked profile.
    EXPECT_EQ(route_display_name(r, channels), "Local Loop Test");
    // A trailing space is enough to lose the loop label, so the destination is compared untrimmed.
    r.destination = "127.0.0.1 ";
    EXPECT_EQ(route_display_name(r, channels), "KOTH");
    r.channel_name = "WTLV-DT";  // the first profile of that name, its blank label falls back to the name
    EXPECT_EQ(route_display_name(r, channels), "WTLV-DT");
    r.channel_name = "koth-dt";
    // Profile names match case-sensitively; with no match the route's own name is used.
    EXPECT_EQ(route_display_name(r, channels), "Route name");
}

}  // namespace
}  // namespace tolvane
