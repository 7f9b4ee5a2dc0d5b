// The real program under Xvfb: window name, size and minimum size, an idle window that does
// not draw, a clean close that leaves the data folder empty, and the failure without a display.
// The screenshot stays in the build folder as an artefact (build/artefacts). And a route
// set to start automatically goes on air with nobody touching the window.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "config/app_config.h"
#include "live/station_fixture.h"
#include "live/udp_receiver.h"
#include "smoke_run.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

std::map<std::string, std::string> run_smoke(const std::string& screenshot) {
    return testing::script_values(
        testing::script_command("tests/main/window_smoke.sh", {TOLVANE_PROGRAM, TOLVANE_CLOSE_WINDOW_TOOL, screenshot}));
}

TEST(WindowSmoke, RealProgramUnderXvfb) {
    const std::string screenshot =
        (std::filesystem::path(TOLVANE_ARTEFACT_DIR) / "tolvane-first-start.png").string();
    std::filesystem::remove(screenshot);
    auto v = run_smoke(screenshot);
    SCOPED_TRACE(v["report"]);

    EXPECT_EQ(v["no_display_status"], "1");
    EXPECT_EQ(v["no_display_stderr"].rfind("Error: ", 0), 0u) << v["no_display_stderr"];

    if (v["xvfb"] == "missing") GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    ASSERT_EQ(v["window"], "found");
    EXPECT_EQ(v["name"], "Tolvane");
    EXPECT_EQ(v["geometry"], "1280x820");
    EXPECT_EQ(v["min_size"], "1000 by 650");
    EXPECT_EQ(v["screenshot"], screenshot);
    EXPECT_TRUE(std::filesystem::exists(screenshot));
    // An untouched window with nothing running draws no frames: it uses (almost) no CPU.
    // Drawing continuously under Xvfb's software renderer would use a whole core.
    const long ticks_per_second = std::stol(v["clock_ticks_per_second"].empty() ? "100" : v["clock_ticks_per_second"]);
    EXPECT_LT(std::stol(v["idle_cpu_ticks"].empty() ? "999999" : v["idle_cpu_ticks"]), ticks_per_second / 2);
    // Nothing was written at start-up; Save writes the settings and an automatic backup.
    EXPECT_EQ(v["appdata_before_save"], "0");
    EXPECT_EQ(v["settings_saved"], "yes");
    EXPECT_EQ(v["automatic_backups"], "1");
    EXPECT_EQ(v["exit_status"], "0");
    // Nothing is saved at close: the data folder stays empty.
    EXPECT_EQ(v["appdata_entries"], "0");
}

TEST(WindowSmoke, AutomaticRouteGoesOnAirWithoutInputAndStopsSilentlyAtClose) {
    TempAppData appdata;
    testing::UdpReceiver receiver;
    ASSERT_GE(receiver.fd, 0);
    AppConfig config = testing::station_config();
    OutputRoute route = testing::loop_route(receiver.port);
    route.auto_start = true;
    config.output_routes = {route};
    const auto json = write_app_config_json(config);
    ASSERT_TRUE(json.ok()) << json.error();
    std::filesystem::create_directories(appdata.dir() / "Tolvane");
    std::ofstream(appdata.dir() / "Tolvane" / "settings.json") << json.value();

    // The first log line (the start's) shows the first frame has run; the window then stands
    // untouched for 2 more seconds.
    const std::filesystem::path log_path = appdata.dir() / "Tolvane" / "operations.log";
    auto v = testing::script_values(testing::script_command(
        "tests/main/run_under_xvfb.sh",
        {TOLVANE_PROGRAM, TOLVANE_CLOSE_WINDOW_TOOL, appdata.dir().string(), "2", log_path.string()}));
    if (v["xvfb"] == "missing") GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    ASSERT_EQ(v["window"], "found");
    EXPECT_EQ(v["waited"], "yes") << "no operations-log line within 60 s of the window showing";
    EXPECT_EQ(v["exit_status"], "0");
    // The datagrams sent while the window stood untouched wait in the receiver's buffer.
    EXPECT_TRUE(receiver.receive(0)) << "the route set to start automatically sent nothing";

    std::ifstream log(log_path);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("automatic startup"), std::string::npos) << text.str();
    // Closing the window stops the sender without a log line.
    EXPECT_EQ(text.str().find("STOPPED"), std::string::npos) << text.str();
}

TEST(WindowSmoke, SettingsShowsTheFailedStartUpCheckWithNothingListening) {
    // The program built with its web service at 127.0.0.1, where nothing listens: the
    // start-up check fails at once, its result is applied without input (the window then
    // stops drawing), and Settings shows it.
    TempAppData work;
    const std::filesystem::path data = work.dir() / "appdata";
    std::filesystem::create_directories(data);
    auto v = testing::script_values(testing::script_command(
        "tests/main/settings_smoke.sh", {TOLVANE_LOCALHOST_PROGRAM, TOLVANE_CLOSE_WINDOW_TOOL, data.string()}));
    if (v["xvfb"] == "missing") GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    SCOPED_TRACE(v["report"]);
    ASSERT_EQ(v["window"], "found");
    EXPECT_EQ(v["settings"], "shown");
    EXPECT_EQ(v["update_status"].rfind("Could not check for updates: Update check failed: ", 0), 0u)
        << v["update_status"];
    EXPECT_EQ(v["exit_status"], "0");
    const long ticks_per_second = std::stol(v["clock_ticks_per_second"].empty() ? "100" : v["clock_ticks_per_second"]);
    EXPECT_LT(std::stol(v["idle_cpu_ticks"].empty() ? "999999" : v["idle_cpu_ticks"]), ticks_per_second / 2);
    // Every label the frames drew, as the program lists them when it ends.
    std::ifstream in(work.dir() / "frame-labels.txt");
    std::string line;
    bool settings_drawn = false;
    while (std::getline(in, line)) settings_drawn = settings_drawn || line == "SOFTWARE UPDATE";
    EXPECT_TRUE(settings_drawn);
}

}  // namespace
}  // namespace tolvane
