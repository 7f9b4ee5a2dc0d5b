// The real program under Xvfb, driven with xdotool at positions read off a headless frame of
// the same size (each step waits until the window shows what it clicks): add a station and
// remove it again, then start and stop the local loop to a receiver here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/load.h"
#include "config/normalize.h"
#include "fake_sender.h"
#include "headless_ui.h"
#include "live/udp_receiver.h"
#include "main/app_create.h"
#include "main/shell_services.h"
#include "smoke_run.h"
#include "state/app_state.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

void write_settings(const fs::path& appdata, const AppConfig& config) {
    fs::create_directories(appdata / "Tolvane");
    std::ofstream(appdata / "Tolvane" / "settings.json") << *write_app_config_json(config);
}

// The clicks of the run, found by driving the same screens headless from the same settings
// (in a data folder of its own, and without starting anything).
std::vector<testing::DriveStep> plan_steps(const AppConfig& config) {
    TempAppData headless_data;
    write_settings(headless_data.dir(), config);
    reset_shell_services();
    auto state = app_state_from(load_app_data(), 0);
    HeadlessUi ui;
    std::vector<testing::DriveStep> steps;
    // A step whose click shows a text waits for it (the status line, a window's question).
    auto take = [&](const std::string& name, const std::optional<DrawnItem>& item, const std::string& shows = "") {
        steps.push_back(testing::step_on(name, item, shows.empty() ? "click" : "click>" + shows));
        // An item not drawn gives a step at -1,-1, which the test reports by name.
        if (!item) return;
        ui.click_item(*state, *item);
        ui.frame(*state);
        ui.frame(*state);
    };
    ui.frame(*state);
    take("add_station", ui.find("+ Add a station", ItemKind::Button));
    take("home", ui.find("Home", ItemKind::NavEntry));
    take("remove_card", ui.find_nth("Remove station", ItemKind::Button, 1), "Remove Station 1 from Tolvane?");
    take("confirm_removal", ui.find_nth("Remove station", ItemKind::Button, 2),
         "Removed Station 1 from this Tolvane installation.");
    take("go_live", ui.find("Go Live", ItemKind::NavEntry));
    take("confirm", ui.find("I verified the destination and understand this sends network packets.",
                            ItemKind::Checkbox));
    steps.push_back(testing::step_on("start", ui.find("Start selected output", ItemKind::Button),
                                     "click>Live output started on Local Loop Test."));
    // While the route runs the confirmation is hidden and the buttons move up.
    FakeSender fake = make_fake_sender(true);
    state->running_outputs.emplace(0, std::move(fake.output));
    ui.frame(*state);
    steps.push_back(
        testing::step_on("stop", ui.find("Stop selected output", ItemKind::Button), "click>Local Loop Test stopped."));
    state->running_outputs.clear();
    return steps;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StationSmoke, AddAndRemoveAStationThenStartAndStopTheLocalLoop) {
    TempAppData appdata;
    testing::UdpReceiver receiver;
    ASSERT_GE(receiver.fd, 0);
    AppConfig config = default_app_config();
    normalize_config(config);
    ASSERT_EQ(config.output_routes[0].destination, "127.0.0.1");
    config.output_routes[0].port = receiver.port;

    const std::vector<testing::DriveStep> steps = plan_steps(config);
    for (const auto& step : steps) ASSERT_GE(step.x, 0) << step.name << " was not drawn headless";
    write_settings(appdata.dir(), config);

    // The program stays open after the last step until the checks below made while it
    // runs are done.
    const fs::path checked = appdata.dir() / "checks-done";
    const std::string command =
        testing::drive_command(appdata.dir().string(), {"--hold-until", checked.string()}, steps);
    std::string report;
    bool missing = false;
    bool sent_while_running = false;
    bool silent_after_stop = false;
    std::string exit_status;
    testing::run_script_lines(command, [&](const std::string& text) {
        report += text + "\n";
        if (text == "xvfb=missing") missing = true;
        // The step counts as done once a frame has seen the click: the sender has started.
        if (text == "step=start") sent_while_running = receiver.receive(30000).has_value();
        if (text == "step=stop") {
            while (receiver.receive(200)) {
            }
            silent_after_stop = !receiver.receive(1000).has_value();
        }
        if (text == "step=stop" || text.rfind("step_failed=", 0) == 0) std::ofstream(checked) << "done\n";
        if (text.rfind("exit_status=", 0) == 0) exit_status = text.substr(12);
    });
    if (missing) GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    SCOPED_TRACE(report);
    ASSERT_NE(report.find("window=found"), std::string::npos);
    EXPECT_NE(report.find("step=stop"), std::string::npos);
    EXPECT_TRUE(sent_while_running) << "no datagram arrived after Start";
    EXPECT_TRUE(silent_after_stop) << "datagrams kept coming after Stop";
    EXPECT_EQ(exit_status, "0");

    const std::string log = read_text(appdata.dir() / "Tolvane" / "operations.log");
    EXPECT_NE(log.find("  STATION REMOVED — Station 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  STARTED — Local Loop Test — operator start\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  STOPPED — Local Loop Test — operator stop\n"), std::string::npos) << log;
    const std::string settings = read_text(appdata.dir() / "Tolvane" / "settings.json");
    EXPECT_NE(settings.find("\"Guide 1\""), std::string::npos);
    EXPECT_EQ(settings.find("Station 1"), std::string::npos) << settings;
}

}  // namespace
}  // namespace tolvane
