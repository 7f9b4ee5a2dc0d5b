// The Go Live page: its states, the route choice, the confirmation, the runtime table, the
// recent operations, and a real start and stop of the local loop to a receiver here.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../live/udp_receiver.h"
#include "config/load.h"
#include "fake_sender.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "main/shell_services.h"
#include "pages/operations/go_live_page.h"
#include "platform/clock.h"
#include "state/app_state.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

// Colours the assertions compare drawn items with: orange for kickers and warnings, green for
// healthy or live, grey-blue for headers and hints.
const ImU32 kOrange = rgb(255, 132, 0);
const ImU32 kGreen = rgb(90, 224, 160);
const ImU32 kGreyBlue = rgb(151, 178, 201);

// Exact texts used by several tests; kConfirm is the checkbox label that has to be ticked before
// Start is enabled.
const char* const kConfirm = "I verified the destination and understand this sends network packets.";
const char* const kHealthy =
    "LOCAL SEND HEALTH: HEALTHY — UDP writes are succeeding (receiver delivery is not confirmed)";
const char* const kWaiting = "LOCAL SEND HEALTH: WAITING OR DEGRADED";
const char* const kNoSchedule =
    "No schedule is loaded yet. Station identity output can still be started; import the guide later.";

// Send runtime is hh:mm:ss with hours not limited to two digits (3725 s is 1 h 2 min 5 s, and 100
// hours gives "100:00:00"). Guide runtime drops the seconds and pads only the minutes (12 h 1 min
// 1 s gives "12h 01m").
TEST(GoLiveTexts, RuntimesAndHealth) {
    EXPECT_EQ(format_send_runtime(0), "00:00:00");
    EXPECT_EQ(format_send_runtime(3725), "01:02:05");
    EXPECT_EQ(format_send_runtime(100 * 3600), "100:00:00");
    EXPECT_EQ(format_guide_runtime(300), "0h 05m");
    EXPECT_EQ(format_guide_runtime(3599), "0h 59m");
    EXPECT_EQ(format_guide_runtime(12 * 3600 + 61), "12h 01m");

    struct Case {
        std::uint64_t last;
        std::int64_t now;
        bool healthy;
    };
    // send_is_healthy: a last-send stamp of 0 is never healthy, an age below 2000 ms is healthy,
    // exactly 2000 ms is not, and a stamp later than now counts as age 0.
    const Case cases[] = {
        {0, 5000, false},          // nothing sent yet
        {10'000, 11'999, true},    // 1999 ms
        {10'000, 12'000, false},   // exactly 2000 ms
        {10'000, 9'000, true},     // stamped later than the clock: age 0
    };
    for (const Case& c : cases) EXPECT_EQ(send_is_healthy(c.last, c.now), c.healthy) << c.last << " " << c.now;
}

// appdata is declared before state, so the state is destroyed before the temporary data folder.
class GoLivePage : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shell_services();
        // The monotonic clock reads now_ns, so a test sets runtimes by moving started_at against
        // it.
        shell_services().monotonic_now = [this] { return now_ns; };
        state = app_state_from(load_app_data(), 0);
        state->current_page = Page::GoLive;
        state->recent_operations.clear();
        state->check_updates_on_start = false;  // no update job asking for faster frames
    }
    void TearDown() override {
        // Running outputs are cleared while the state still exists and before the shell services
        // are reset.
        state->running_outputs.clear();
        reset_shell_services();
    }

    TempAppData appdata;
    std::int64_t now_ns = 5'000'000'000'000;
    std::unique_ptr<AppState> state;
    HeadlessUi ui{ImVec2(1280.0f, 1400.0f)};
};

TEST_F(GoLivePage, WithoutRoutesOnlyTheKickerAndTheHint) {
    state->config.output_routes.clear();
    ui.frame(*state);
    EXPECT_EQ(ui.find("OUTPUT CONTROL")->colour, kOrange);
    EXPECT_EQ(ui.find("Add a UDP or RTP route under Output Routes first.")->colour, kOrange);
    EXPECT_FALSE(ui.find_id("##live_route"));
    EXPECT_FALSE(ui.find("Start selected output"));
    EXPECT_FALSE(ui.find("RECENT OPERATIONS"));
}

// Index 7 lies past the routes and is moved to 0; Stop is disabled because nothing runs, Start
// because the confirmation is not yet ticked.
TEST_F(GoLivePage, StartNeedsTheConfirmation) {
    state->go_live_route_index = 7;  // beyond the routes: the first is selected
    ui.frame(*state);
    EXPECT_EQ(state->go_live_route_index, 0u);
    EXPECT_EQ(ui.find_id("##live_route", ItemKind::Combo)->label, "Local Loop Test — 127.0.0.1:5000");
    EXPECT_FALSE(ui.find("Start selected output", ItemKind::Button)->enabled);
    EXPECT_FALSE(ui.find("Stop selected output", ItemKind::Button)->enabled);
    EXPECT_EQ(ui.find(kNoSchedule)->colour, kOrange);
    ASSERT_TRUE(ui.click(*state, kConfirm, ItemKind::Checkbox));
    EXPECT_TRUE(state->go_live_confirmed);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Start selected output", ItemKind::Button)->enabled);
}

// One choice writes both indexes, so the route chosen here is also the one used at startup.
TEST_F(GoLivePage, ChoosingARouteAlsoSetsTheStartupRoute) {
    ui.frame(*state);
    ASSERT_TRUE(ui.choose(*state, "##live_route", "CHANNEL — :1329"));
    EXPECT_EQ(state->go_live_route_index, 1u);
    EXPECT_EQ(state->config.startup_route_index, 1u);
}

TEST_F(GoLivePage, AutomaticStartOptionsEditTheRouteWithAWarning) {
    ui.frame(*state);
    // The warning appears only once automatic start is ticked.
    EXPECT_FALSE(ui.find("Automatic startup sends this station immediately after Tolvane opens. Save only after "
                         "validating its destination."));
    ASSERT_TRUE(ui.click(*state, "Start this station automatically when Tolvane opens", ItemKind::Checkbox));
    EXPECT_TRUE(state->config.output_routes[0].auto_start);
    // One click turns auto_restart off, so the loaded default had it on.
    ASSERT_TRUE(ui.click(*state, "Restart this station sender after a failure", ItemKind::Checkbox));
    EXPECT_FALSE(state->config.output_routes[0].auto_restart);
    EXPECT_EQ(ui.find("Automatic startup sends this station immediately after Tolvane opens. Save only after "
                      "validating its destination.")
                  ->colour,
              kOrange);
}

// started_at lies 3725 s before the clock, giving "01:02:05"; the guide seconds 200 + 100 = 300
// give "0h 05m"; the last send is stamped 60 s ahead, so its age is 0 and it shows as healthy.
TEST_F(GoLivePage, ARunningRouteHidesTheConfirmationAndShowsItsHealth) {
    FakeSender fake = make_fake_sender(true);
    RunningOutput& output = fake.output;
    output.started_at = now_ns - 3725 * 1'000'000'000LL;
    output.guide_event_count = 12;
    output.channel_guide_seconds = {200, 100};
    output.handle.stats->packets_sent = 70;
    output.handle.stats->datagrams_sent = 10;
    output.handle.stats->bytes_sent = 13160;
    output.handle.stats->send_errors = 1;
    output.handle.stats->last_send_unix_ms = static_cast<std::uint64_t>(platform::now_unix_ms()) + 60'000;
    state->running_outputs.emplace(0, std::move(fake.output));
    ui.frame(*state);
    EXPECT_FALSE(ui.find(kConfirm));
    EXPECT_FALSE(state->go_live_confirmed);  // kept as it was
    EXPECT_FALSE(ui.find("Start selected output", ItemKind::Button)->enabled);
    EXPECT_TRUE(ui.find("Stop selected output", ItemKind::Button)->enabled);
    EXPECT_TRUE(ui.find("RUNNING  Guide events: 12  Packets: 70  Datagrams: 10  Bytes: 13160  Send errors: 1"));
    EXPECT_EQ(ui.find(kHealthy)->colour, kGreen);
    EXPECT_FALSE(ui.find(kNoSchedule));
    EXPECT_FALSE(ui.find("DEMO DATA — temporary sample programs are being sent only to the local loop."));
    // A running output asks for a new frame every 250 ms so the counters keep moving.
    EXPECT_EQ(state->repaint_after_ms, 250u);

    EXPECT_EQ(ui.find("ACTIVE STATION OUTPUTS")->colour, kGreyBlue);
    for (const char* header : {"CHANNEL", "OUTPUT", "STATUS", "SEND RUNTIME", "EVENTS", "GUIDE RUNTIME"}) {
        EXPECT_EQ(ui.find(header)->colour, kGreyBlue) << header;
    }
    EXPECT_TRUE(ui.find("Local Loop Test", ItemKind::Label));
    EXPECT_TRUE(ui.find("LOCAL LOOP"));
    EXPECT_EQ(ui.find("LIVE")->colour, kGreen);
    EXPECT_TRUE(ui.find("01:02:05"));
    EXPECT_TRUE(ui.find("12"));
    EXPECT_TRUE(ui.find("0h 05m"));
    EXPECT_TRUE(ui.find("Every running station and linked output is shown here. Send runtime is per output; guide "
                        "runtime is the combined duration of its encoded events."));
}

// A sender that has ended still lists its counters, but counts as not running: the confirmation
// and an enabled Start come back, and health shows waiting.
TEST_F(GoLivePage, AnEndedSenderStillShowsItsCountersButNotAsRunning) {
    FakeSender fake = make_fake_sender(false);
    fake.output.demo_data = true;
    state->running_outputs.emplace(0, std::move(fake.output));
    state->go_live_confirmed = true;
    // The page alone: in a whole frame the watchdog resets an ended sender before the page.
    ui.use_drawing([this] {
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 1300.0f));
        ImGui::Begin("page");
        go_live_page(*state);
        ImGui::End();
    });
    ui.frame(*state);
    ASSERT_TRUE(ui.find(kWaiting));
    EXPECT_TRUE(ui.find(kConfirm));
    EXPECT_TRUE(ui.find("Start selected output", ItemKind::Button)->enabled);
    EXPECT_FALSE(ui.find("Stop selected output", ItemKind::Button)->enabled);
    EXPECT_TRUE(ui.find("RUNNING  Guide events: 0  Packets: 0  Datagrams: 0  Bytes: 0  Send errors: 0"));
    EXPECT_EQ(ui.find("DEMO DATA — temporary sample programs are being sent only to the local loop.")->colour,
              kOrange);
    EXPECT_EQ(ui.find(kWaiting)->colour, kOrange);
}

TEST_F(GoLivePage, RuntimeRowsInIndexOrderNamedAsTheirChannels) {
    // Route 2 is a copy of route 1 with a channel name no station uses; route 1 gets its own
    // destination.
    state->config.output_routes.push_back(state->config.output_routes[1]);
    state->config.output_routes[2].channel_name = "Nobody";
    state->config.output_routes[1].destination = "239.1.1.1";
    for (const std::uint64_t index : {2u, 1u, 7u}) {
        FakeSender fake = make_fake_sender(true);
        state->running_outputs.emplace(index, std::move(fake.output));
    }
    ui.frame(*state);
    // Index 7 names no route: no row.
    EXPECT_EQ(ui.count("LIVE STATION"), 2u);
    const auto first = ui.find_nth("LIVE STATION", ItemKind::Label, 0);
    // Rows follow the output index: index 1 ("CHANNEL  1.1") is drawn above index 2 ("Nobody"),
    // and the first LIVE STATION label stands on index 1's row, within a pixel.
    EXPECT_LT(ui.find("CHANNEL  1.1")->min.y, ui.find("Nobody")->min.y);
    EXPECT_NEAR(ui.find("CHANNEL  1.1")->min.y, first->min.y, 1.0f);
}

TEST_F(GoLivePage, TheNewestEightOperationsNewestFirst) {
    for (int i = 1; i <= 10; ++i) state->recent_operations.push_back("line " + std::to_string(i));
    ui.frame(*state);
    std::vector<std::string> shown;
    for (const auto& item : ui.items()) {
        if (item.label.rfind("line ", 0) == 0) shown.push_back(item.label);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"line 10", "line 9", "line 8", "line 7", "line 6", "line 5", "line 4",
                                               "line 3"}));
    EXPECT_EQ(ui.find("RECENT OPERATIONS")->colour, kGreyBlue);
    bool full_log = false;
    for (const auto& item : ui.items()) {
        // The full-log hint is a label that begins with a newline and contains the log file name.
        full_log = full_log || (item.label.rfind("\nFull log: ", 0) == 0 &&
                                item.label.find("operations.log") != std::string::npos && item.colour == kGreyBlue);
    }
    EXPECT_TRUE(full_log);
}

// Matches by suffix because each operation line has other text before its message.
bool has_line_ending(const std::vector<std::string>& lines, const std::string& message) {
    for (const auto& line : lines) {
        if (line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0) {
            return true;
        }
    }
    return false;
}

TEST_F(GoLivePage, StartsAndStopsTheLocalLoopToAReceiver) {
    // The real clock, so the started sender and the health check use actual time.
    reset_shell_services();  // the real clock for the runtimes
    testing::UdpReceiver receiver;
    ASSERT_GE(receiver.fd, 0);
    state->config.output_routes[0].port = receiver.port;
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, kConfirm, ItemKind::Checkbox));
    ASSERT_TRUE(ui.click(*state, "Start selected output", ItemKind::Button));
    EXPECT_TRUE(state->desired_outputs.count(0));
    ASSERT_TRUE(state->running_outputs.count(0)) << state->status_message;
    EXPECT_EQ(state->status_message, "Live output started on Local Loop Test.");
    EXPECT_TRUE(has_line_ending(state->recent_operations, "  STARTED — Local Loop Test — operator start"));

    const auto datagram = receiver.receive(30000);  // at once, unless the machine is loaded
    ASSERT_TRUE(datagram);
    // Each datagram holds whole 188-byte transport stream packets and begins with the 0x47 sync
    // byte.
    EXPECT_EQ(datagram->size() % 188, 0u);
    EXPECT_EQ((*datagram)[0], 0x47);
    // The health line reads the time of the last send: on a loaded machine the sender may
    // wait its turn for a while, so frames are drawn until a recent send shows it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        ui.frame(*state);
        if (ui.find(kHealthy)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(ui.find("DEMO DATA — temporary sample programs are being sent only to the local loop."));
    EXPECT_TRUE(ui.find(kHealthy));
    EXPECT_TRUE(ui.find("Local Loop Test", ItemKind::Label));
    EXPECT_TRUE(ui.find("LOCAL LOOP"));
    EXPECT_TRUE(ui.find("LIVE"));
    EXPECT_FALSE(ui.find(kConfirm));

    // After Stop, the receiver is drained with 100 ms waits, then 500 ms of silence shows the
    // sender has really stopped.
    ASSERT_TRUE(ui.click(*state, "Stop selected output", ItemKind::Button));
    EXPECT_TRUE(state->running_outputs.empty());
    EXPECT_TRUE(has_line_ending(state->recent_operations, "  STOPPED — Local Loop Test — operator stop"));
    while (receiver.receive(100)) {
    }
    EXPECT_FALSE(receiver.receive(500));
    ui.frame(*state);
    EXPECT_TRUE(ui.find(kConfirm));
    EXPECT_TRUE(state->go_live_confirmed);  // stays ticked across starts and stops
}

}  // namespace
}  // namespace tolvane
