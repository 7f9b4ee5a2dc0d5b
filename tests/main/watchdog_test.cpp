// Automatic start and the output watchdog, with a fake monotonic clock, fake senders and a
// fake start operation.

#include <gtest/gtest.h>

#include "fake_sender.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "state/app_state.h"
#include "main/background.h"
#include "main/shell_services.h"

namespace tolvane {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

OutputRoute route(bool auto_start, bool auto_restart = true) {
    OutputRoute r;
    r.name = "Route";
    r.destination = "127.0.0.1";
    r.auto_start = auto_start;
    r.auto_restart = auto_restart;
    return r;
}

class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shell_services();
        shell_services().monotonic_now = [this] { return now; };
        shell_services().log_operation = [this](AppState&, std::string_view m) { logs.emplace_back(m); };
        // A start that succeeds unless the route is listed in refuse: a new fake sender.
        shell_services().start_station_output = [this](AppState& s, std::uint64_t i, std::string_view r) {
            starts.emplace_back(i, std::string(r));
            if (refuse.count(i)) return;
            s.running_outputs[i] = std::move(make_fake_sender().output);
            s.desired_outputs.insert(i);
        };
    }
    void TearDown() override { reset_shell_services(); }

    std::unique_ptr<AppState> make_state(std::vector<OutputRoute> routes) {
        LoadedAppData data;
        data.config.output_routes = std::move(routes);
        return app_state_from(std::move(data), now);
    }

    // Puts a fake sender under the index; returns its exit flag.
    std::shared_ptr<std::atomic<bool>> running(AppState& s, std::uint64_t index, bool sending = true,
                                               std::uint64_t errors = 0) {
        FakeSender fake = make_fake_sender(sending, errors);
        s.running_outputs[index] = std::move(fake.output);
        return fake.exited;
    }

    std::int64_t now = 500 * kSecond;
    std::vector<std::string> logs;
    std::vector<std::pair<std::uint64_t, std::string>> starts;
    std::set<std::uint64_t> refuse;
};

TEST_F(WatchdogTest, StartUpMarksAutomaticRoutesWithoutStartingThem) {
    auto state = make_state({route(false), route(true), route(true)});
    EXPECT_EQ(state->desired_outputs, (std::set<std::uint64_t>{1, 2}));
    EXPECT_TRUE(state->auto_start_pending);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(state->last_watchdog_restart_ns, now - 10 * kSecond);
    EXPECT_EQ(auto_start_route_indices(state->config.output_routes), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(WatchdogTest, FirstPollStartsAutomaticRoutesOnceInOrder) {
    auto state = make_state({route(true), route(false), route(true)});
    refuse = {2};
    poll_background_tasks(*state);
    EXPECT_FALSE(state->auto_start_pending);
    EXPECT_EQ(starts, (std::vector<std::pair<std::uint64_t, std::string>>{{0, "automatic startup"},
                                                                         {2, "automatic startup"}}));
    // A route that failed to start stays wanted.
    EXPECT_TRUE(state->desired_outputs.count(2));
    EXPECT_EQ(state->last_watchdog_restart_ns, now);
    now += 30 * kSecond;
    poll_background_tasks(*state);
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(WatchdogTest, ResetsFailedSendersAndLogsThem) {
    auto state = make_state({route(false), route(false), route(false), route(false)});
    state->auto_start_pending = false;
    state->last_watchdog_restart_ns = now;  // no restart pass in this call
    auto healthy = running(*state, 0, true, 0);
    auto nearly = running(*state, 1, true, WATCHDOG_ERROR_LIMIT - 1);
    auto failing = running(*state, 2, true, WATCHDOG_ERROR_LIMIT);
    auto ended = running(*state, 3, false, 0);

    EXPECT_EQ(failed_output_indices(state->running_outputs), (std::vector<std::uint64_t>{2, 3}));
    watchdog_check(*state);

    EXPECT_EQ(state->running_outputs.size(), 2u);
    EXPECT_TRUE(state->running_outputs.count(0));
    EXPECT_TRUE(state->running_outputs.count(1));
    // The reset senders were stopped and waited for; the others keep running.
    EXPECT_TRUE(failing->load());
    EXPECT_TRUE(ended->load());
    EXPECT_FALSE(healthy->load());
    EXPECT_FALSE(nearly->load());
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs, (std::vector<std::string>{"WATCHDOG — station output 2 reset after sender failure",
                                              "WATCHDOG — station output 3 reset after sender failure"}));
    EXPECT_TRUE(starts.empty());
}

TEST_F(WatchdogTest, RestartsOnlyWantedRoutesThatAllowIt) {
    // 0: wanted, restart allowed; 1: restart off; 2: not wanted; 3: route removed meanwhile.
    auto state = make_state({route(false, true), route(false, false), route(false, true)});
    state->auto_start_pending = false;
    state->desired_outputs = {0, 1, 3};
    running(*state, 0, false);
    running(*state, 1, false);
    running(*state, 2, false);
    running(*state, 3, false);
    EXPECT_EQ(restartable_outputs({3, 2, 1, 0}, state->desired_outputs, state->config.output_routes),
              (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(restartable_outputs({0}, {}, state->config.output_routes).empty());

    watchdog_check(*state);  // the start value lies 10 s back: a pass runs at once
    EXPECT_EQ(logs.size(), 4u);
    EXPECT_EQ(starts, (std::vector<std::pair<std::uint64_t, std::string>>{{0, "watchdog restart"}}));
    EXPECT_EQ(state->last_watchdog_restart_ns, now);
    EXPECT_EQ(state->desired_outputs, (std::set<std::uint64_t>{0, 1, 3}));
}

TEST_F(WatchdogTest, AtMostOneRestartPassEveryFiveSeconds) {
    auto state = make_state({route(true), route(false)});
    state->desired_outputs.insert(1);
    poll_background_tasks(*state);  // starts route 0, holds restarts back for 5 s
    ASSERT_EQ(starts.size(), 1u);
    running(*state, 1, false);
    state->running_outputs[0].handle.stats->consecutive_send_errors = 30;

    now += 4 * kSecond + kSecond / 2;  // 4.5 s: whole seconds elapsed are 4
    poll_background_tasks(*state);
    EXPECT_EQ(logs.size(), 2u);
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_TRUE(state->running_outputs.empty());

    // The outputs reset while the interval ran are restarted by the next pass, in reset order.
    now += kSecond / 2;
    poll_background_tasks(*state);
    EXPECT_EQ(starts, (std::vector<std::pair<std::uint64_t, std::string>>{
                          {0, "automatic startup"}, {0, "watchdog restart"}, {1, "watchdog restart"}}));
    EXPECT_EQ(state->running_outputs.size(), 2u);

    // A pass just ran: a sender failing again now waits for the next one.
    state->running_outputs[1].handle.stats->running = false;
    now += kSecond;
    poll_background_tasks(*state);
    EXPECT_EQ(starts.size(), 3u);
    EXPECT_FALSE(state->running_outputs.count(1));
    now += 4 * kSecond;
    poll_background_tasks(*state);
    EXPECT_EQ(starts.back(), (std::pair<std::uint64_t, std::string>{1, "watchdog restart"}));
}

TEST_F(WatchdogTest, OperatorRestartOrStopDuringTheIntervalIsRespected) {
    auto state = make_state({route(false), route(false)});
    state->auto_start_pending = false;
    state->last_watchdog_restart_ns = now;
    state->desired_outputs = {0, 1};
    running(*state, 0, false);
    running(*state, 1, false);
    watchdog_check(*state);
    // The operator starts 0 again and stops 1 before the next pass.
    running(*state, 0, true);
    state->desired_outputs.erase(1);
    now += 5 * kSecond;
    watchdog_check(*state);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(state->watchdog_restart_candidates.empty());
}

TEST_F(WatchdogTest, AResetOutputWhoseWishWasDroppedIsNotRestartedLater) {
    // A restore or a station removal empties desired_outputs (and a removal renumbers the
    // routes); an index the operator then asks for again is the operator's start, not a
    // reset output still waiting for the watchdog.
    auto state = make_state({route(false), route(false), route(false)});
    state->auto_start_pending = false;
    state->last_watchdog_restart_ns = now;
    state->desired_outputs = {1};
    running(*state, 1, false);
    watchdog_check(*state);  // reset 1 second into the interval: no pass yet
    ASSERT_EQ(logs.size(), 1u);

    now += kSecond;
    state->desired_outputs.clear();
    watchdog_check(*state);
    now += kSecond;
    state->desired_outputs.insert(1);  // the operator's start of route 1 failed: still wanted
    watchdog_check(*state);
    now += 5 * kSecond;
    watchdog_check(*state);
    EXPECT_TRUE(starts.empty());
}

TEST_F(WatchdogTest, FramesRunTheWatchdogWithoutInput) {
    auto state = make_state({route(false)});
    state->auto_start_pending = false;
    state->check_updates_on_start = false;  // no update job: only the watchdog asks for frames
    state->desired_outputs = {0};
    auto exited = running(*state, 0, true, WATCHDOG_ERROR_LIMIT);
    HeadlessUi ui;
    ui.frame(*state);
    EXPECT_TRUE(exited->load());
    EXPECT_EQ(logs, (std::vector<std::string>{"WATCHDOG — station output 0 reset after sender failure"}));
    EXPECT_EQ(starts, (std::vector<std::pair<std::uint64_t, std::string>>{{0, "watchdog restart"}}));
    // Still watched: the next frame comes within a second even if nobody touches the screen.
    EXPECT_EQ(state->repaint_after_ms, 1000u);
    EXPECT_TRUE(ui.find("● 1 ACTIVE"));
}

TEST_F(WatchdogTest, ReleasingTheStateStopsEverySenderWithoutALogLine) {
    auto state = make_state({route(false), route(false)});
    auto a = running(*state, 0);
    auto b = running(*state, 1);
    state.reset();
    EXPECT_TRUE(a->load());
    EXPECT_TRUE(b->load());
    EXPECT_TRUE(logs.empty());
}

}  // namespace
}  // namespace tolvane
