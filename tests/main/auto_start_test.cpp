// Automatic start and the watchdog on the real storage and live output: a local-loop route
// set to start automatically goes on air on the first frame, and a sender that fails is
// reset, logged and restarted without any input.

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>

#include "config/app_config.h"
#include "config/load.h"
#include "config/storage_paths.h"
#include "headless_ui.h"
#include "live/station_fixture.h"
#include "live/udp_receiver.h"
#include "main/app_create.h"
#include "state/app_state.h"
#include "main/shell_services.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

// One second in the units of now and the monotonic clock, used to step the clock by whole seconds.
constexpr std::int64_t kSecond = 1'000'000'000;

bool any_line_contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// Each test gets a fresh TempAppData, a receiver on a free loopback port, and a clock that moves
// only when the test changes now.
class AutoStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shell_services();
        // The lambda captures this, so every frame reads the fixture's now, and the watchdog's
        // waits pass only when a test advances it.
        shell_services().monotonic_now = [this] { return now; };
    }
    // Resetting drops the lambda that points into this fixture.
    void TearDown() override { reset_shell_services(); }

    // settings.json with one local-loop route to the receiver's port.
    void write_settings(bool auto_start, bool auto_restart) {
        AppConfig config = testing::station_config();
        OutputRoute route = testing::loop_route(receiver.port);
        route.auto_start = auto_start;
        route.auto_restart = auto_restart;
        config.output_routes = {route};
        auto json = write_app_config_json(config);
        ASSERT_TRUE(json.ok()) << json.error();
        std::filesystem::create_directories(app_data_dir());
        // Must run before load_app_data, which reads this file.
        std::ofstream(settings_path()) << json.value();
    }

    std::uint64_t auto_route_index(const AppState& state) {
        for (std::uint64_t i = 0; i < state.config.output_routes.size(); ++i) {
            if (state.config.output_routes[i].auto_start) return i;
        }
        // All bits set stands for no automatic route; it is never below the route count, so
        // ASSERT_LT catches it.
        return ~0ull;
    }

    TempAppData appdata;
    testing::UdpReceiver receiver;
    std::int64_t now = 1000 * kSecond;
};

TEST_F(AutoStartTest, AutomaticRouteGoesOnAirOnTheFirstFrame) {
    ASSERT_GE(receiver.fd, 0);
    write_settings(true, true);
    auto state = app_state_from(load_app_data(), now);
    const std::uint64_t index = auto_route_index(*state);
    ASSERT_LT(index, state->config.output_routes.size());
    EXPECT_TRUE(state->running_outputs.empty()) << "nothing starts before the first frame";

    HeadlessUi ui;
    ui.frame(*state);
    ASSERT_TRUE(state->running_outputs.count(index)) << state->status_message;
    // Waits up to 30 s for the first datagram from the started route.
    EXPECT_TRUE(receiver.receive(30000)) << "the route sends datagrams";
    // A second frame draws the state that the first frame's start left behind.
    ui.frame(*state);
    EXPECT_TRUE(ui.find("● 1 ACTIVE"));
    EXPECT_TRUE(ui.find("LOCAL SENDER HEALTHY"));
    EXPECT_TRUE(ui.find("ON AIR"));
    EXPECT_TRUE(any_line_contains(state->recent_operations, "automatic startup"));
}

TEST_F(AutoStartTest, FailedSenderIsResetLoggedAndRestartedWithoutInput) {
    ASSERT_GE(receiver.fd, 0);
    write_settings(true, true);
    auto state = app_state_from(load_app_data(), now);
    const std::uint64_t index = auto_route_index(*state);
    HeadlessUi ui;
    ui.frame(*state);
    ASSERT_TRUE(state->running_outputs.count(index)) << state->status_message;

    // The sender reports that it has ended.
    state->running_outputs[index].handle.stats->running.store(false);
    // One second on, the frame's watchdog sees the ended sender and resets the route.
    now += 1 * kSecond;
    ui.frame(*state);
    EXPECT_FALSE(state->running_outputs.count(index));
    EXPECT_TRUE(any_line_contains(state->recent_operations,
                                  "WATCHDOG — station output " + std::to_string(index) +
                                      " reset after sender failure"));
    EXPECT_TRUE(ui.find("● INACTIVE"));
    // Still wanted, so the frames keep coming at least once a second.
    EXPECT_EQ(state->repaint_after_ms, 1000u);

    // Five seconds after the automatic start the next frame restarts it.
    now += 4 * kSecond;
    ui.frame(*state);
    ASSERT_TRUE(state->running_outputs.count(index)) << state->status_message;
    EXPECT_TRUE(any_line_contains(state->recent_operations, "watchdog restart"));
    // Reads until 50 ms pass with nothing, emptying datagrams queued before; the wait below then
    // needs a fresh one.
    while (receiver.receive(50)) {
    }
    EXPECT_TRUE(receiver.receive(30000)) << "the restarted route sends again";
}

TEST_F(AutoStartTest, RouteWithoutAutomaticRestartStaysStopped) {
    ASSERT_GE(receiver.fd, 0);
    write_settings(true, false);
    auto state = app_state_from(load_app_data(), now);
    const std::uint64_t index = auto_route_index(*state);
    HeadlessUi ui;
    ui.frame(*state);
    ASSERT_TRUE(state->running_outputs.count(index)) << state->status_message;
    // A high error count together with the ended flag; with auto_restart off, twenty seconds of
    // frames must still bring no restart.
    state->running_outputs[index].handle.stats->consecutive_send_errors.store(1000);
    state->running_outputs[index].handle.stats->running.store(false);
    now += 10 * kSecond;
    ui.frame(*state);
    now += 10 * kSecond;
    ui.frame(*state);
    EXPECT_TRUE(state->running_outputs.empty());
    // The route stays desired though stopped; only the restart is withheld.
    EXPECT_TRUE(state->desired_outputs.count(index));
    EXPECT_FALSE(any_line_contains(state->recent_operations, "watchdog restart"));
}

TEST_F(AutoStartTest, UnreadableGuideDataStaysInTheStatusLineAheadOfTheStartResult) {
    ASSERT_GE(receiver.fd, 0);
    write_settings(true, true);
    std::ofstream(guide_data_path()) << "[{\"channel\": \"WTLV-DT\", \"start\": ";  // cut short
    // The guide file fails to read while the settings stay valid, so loading succeeds and carries
    // the notice in status_message.
    auto state = app_state_from(load_app_data(), now);
    const std::uint64_t index = auto_route_index(*state);
    const std::string notice = state->status_message;
    ASSERT_NE(notice.find("guide-data.json could not be read"), std::string::npos) << notice;

    HeadlessUi ui;
    ui.frame(*state);
    ASSERT_TRUE(state->running_outputs.count(index)) << state->status_message;
    // The start result is appended after the notice, separated by a space, instead of replacing
    // it.
    EXPECT_EQ(state->status_message, notice + " Live output started on Local Loop Test.");
    ui.frame(*state);
    const auto footer = ui.find(state->status_message);
    ASSERT_TRUE(footer) << "the footer shows the whole status line";

    // The line is longer than the footer: the mouse over it shows it whole.
    ImGui::SetCurrentContext(ui.context());
    // Twenty pixels into the footer item, at its vertical middle.
    ImGui::GetIO().MousePos = ImVec2(footer->min.x + 20.0f, (footer->min.y + footer->max.y) * 0.5f);
    ui.frame(*state);
    // Frames run twice so the hover text is drawn and recorded.
    ui.frame(*state);
    std::size_t shown = 0;
    for (const DrawnItem& item : ui.items())
        if (item.kind == ItemKind::Label && item.label == state->status_message) ++shown;
    EXPECT_EQ(shown, 2u) << "footer and hover text";
    // -FLT_MAX is ImGui's value for no mouse, so later frames see no hover.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);

    // A watchdog restart keeps the notice in front; the operator's own action replaces it.
    state->running_outputs[index].handle.stats->running.store(false);
    // Six seconds is past the restart wait, so this one frame resets and restarts the route.
    now += 6 * kSecond;
    ui.frame(*state);
    ASSERT_TRUE(state->running_outputs.count(index)) << state->status_message;
    // rfind with position 0 checks that the line still begins with the notice.
    EXPECT_EQ(state->status_message.rfind(notice, 0), 0u) << state->status_message;
    ASSERT_TRUE(ui.click(*state, "Save"));
    EXPECT_EQ(state->status_message.find("guide-data.json"), std::string::npos) << state->status_message;
    state->running_outputs[index].handle.stats->running.store(false);
    now += 6 * kSecond;
    // The next restart writes only its own result, since the notice is gone.
    ui.frame(*state);
    EXPECT_EQ(state->status_message, "Live output started on Local Loop Test.");
}

}  // namespace
}  // namespace tolvane
