// The real program under Xvfb, driven with xdotool at positions read off headless frames of
// the same size (each step waits until the window shows what it clicks): Home's "+ Add a
// station" through the five steps of the guided setup with the local loop adapter, then
// settings.json is read back.

#include <gtest/gtest.h>

#include <imgui.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/defaults.h"
#include "config/load.h"
#include "config/normalize.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "main/shell_services.h"
#include "smoke_run.h"
#include "state/app_state.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Labels are compared whole, arrow included, so these must match the drawn text exactly.
const char* const kContinue = "Save and continue →";
const char* const kLoopbackAdapter = "lo — 127.0.0.1 — Local test";

// Where the wheel is turned: inside the page, clear of the navigation and of any field.
constexpr int kScrollX = 1100;
// scroll_to_end records this point as a step and also puts the headless mouse here, so both runs
// turn the wheel over the same spot.
constexpr int kScrollY = 400;

void write_settings(const fs::path& appdata, const AppConfig& config) {
    fs::create_directories(appdata / "Tolvane");
    // Writes settings.json at the path the test reads back after the run.
    std::ofstream(appdata / "Tolvane" / "settings.json") << *write_app_config_json(config);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The steps of the run, found by going through the same screens headless from the same
// settings (in a data folder of its own, with the machine's own adapter list).
std::vector<testing::DriveStep> plan_steps(const AppConfig& config, std::string& failure) {
    // A data folder of its own keeps this pass from changing the settings the real window will
    // load.
    TempAppData headless_data;
    write_settings(headless_data.dir(), config);
    reset_shell_services();
    auto state = app_state_from(load_app_data(), 0);
    HeadlessUi ui;
    std::vector<testing::DriveStep> steps;
    // Records where the item lies as a step; an item that was not drawn sets failure and returns
    // false, which ends the chain below.
    auto at = [&](const std::string& name, const std::optional<DrawnItem>& item) {
        if (!item) {
            failure = name + " was not drawn headless";
            return false;
        }
        steps.push_back(testing::step_on(name, item));
        return true;
    };
    auto click = [&](const std::string& name, const std::optional<DrawnItem>& item) {
        if (!at(name, item)) return false;
        ui.click_item(*state, *item);
        // Two more frames so the next lookup sees the screen the click led to.
        ui.frame(*state);
        ui.frame(*state);
        return true;
    };
    auto type = [&](const std::string& name, const std::string& id, const std::string& text) {
        if (!at(name, ui.find_id(id, ItemKind::TextField))) return false;
        // Marks the step with the text the real run types.
        steps.back().action = "type=" + text;
        if (!ui.type_text(*state, id, text)) {
            failure = "could not type into " + id;
            return false;
        }
        ui.frame(*state);
        return true;
    };
    // The footer of a long step lies below the window's edge, as in the real window.
    auto scroll_to_end = [&](const std::string& name) {
        steps.push_back({name, kScrollX, kScrollY, "-", "scroll"});
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(kScrollX, kScrollY);
        // Forty single-notch events, one per frame, since ImGui takes the wheel value once per
        // frame.
        for (int notch = 0; notch < 40; ++notch) {
            io.MouseWheel = -1.0f;
            ui.frame(*state);
        }
        ui.frame(*state);
        // The mouse leaves so no hover state carries into the next lookup.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        ui.frame(*state);
        return true;
    };
    auto proceed = [&](const std::string& name) {
        scroll_to_end(name + "_scroll");
        const auto button = ui.find(kContinue, ItemKind::Button);
        // 820 is the headless window height, the same as the real one, so a button ending lower
        // would be out of reach there.
        if (button && button->max.y > 820.0f) {
            failure = name + ": \"Save and continue →\" lies below the window";
            return false;
        }
        if (button && !button->enabled) {
            failure = name + ": \"Save and continue →\" is disabled";
            return false;
        }
        return click(name, button);
    };
    ui.frame(*state);
    ui.frame(*state);
    // && stops at the first failing step, so steps ends with the last one found and failure names
    // what went wrong.
    const bool planned =
        click("add_station", ui.find("+ Add a station", ItemKind::Button)) &&
        type("call_sign", "##guided_call_sign", "KTLV") &&
        type("service_provider", "##guided_service_provider", "Tolvane Broadcasting") &&
        proceed("station_done") && proceed("schedule_done") &&
        click("open_adapters", ui.find_id("##guided_interface", ItemKind::Combo)) &&
        click("loopback_adapter", ui.find(kLoopbackAdapter, ItemKind::ComboEntry)) &&
        type("destination", "##guided_destination", "127.0.0.1") && proceed("equipment_done") &&
        proceed("test_done") && scroll_to_end("go_live_scroll") && click("go_live", ui.find("Go to Start Station Output", ItemKind::Button));
    // A chain that succeeded can still end on another page; that also counts as failure.
    if (planned && state->current_page != Page::GoLive) failure = "the headless run did not reach Go Live";
    return steps;
}

TEST(GuidedSetupSmoke, AddAStationAndGoThroughTheFiveStepsInTheRealWindow) {
    TempAppData appdata;
    AppConfig config = default_app_config();
    normalize_config(config);
    // Counts taken before the run, from the config after normalize_config, to compare with what
    // was saved.
    const std::size_t routes_before = config.output_routes.size();
    const std::size_t channels_before = config.channels.size();

    std::string failure;
    // Planning reads this config headless before the real data folder gets it.
    const std::vector<testing::DriveStep> steps = plan_steps(config, failure);
    ASSERT_TRUE(failure.empty()) << failure;
    write_settings(appdata.dir(), config);

    // The run waits until settings.json contains the setup_completed text; script_values turns the
    // driver's output into named values.
    auto v = testing::script_values(testing::drive_command(
        appdata.dir().string(),
        {"--until-file", (appdata.dir() / "Tolvane" / "settings.json").string(), "\"setup_completed\": true"}, steps));
    // Without Xvfb the real window cannot open, so the test is skipped rather than failed.
    if (v["xvfb"] == "missing") GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    SCOPED_TRACE(v["report"]);
    ASSERT_EQ(v["window"], "found");
    EXPECT_EQ(v["step"], "go_live");
    // An empty step_failed means every planned step found its item in the real window.
    EXPECT_EQ(v["step_failed"], "");
    EXPECT_EQ(v["until"], "yes");
    EXPECT_EQ(v["exit_status"], "0");

    const std::string text = read_text(appdata.dir() / "Tolvane" / "settings.json");
    EXPECT_NE(text.find("\"setup_completed\": true"), std::string::npos) << text;
    const auto stored = read_app_config_json(text);
    ASSERT_TRUE(stored) << text;
    // Exactly one channel and one route are added by the guided setup.
    ASSERT_EQ(stored->channels.size(), channels_before + 1) << text;
    ASSERT_EQ(stored->output_routes.size(), routes_before + 1) << text;
    const ChannelProfile& station = stored->channels.back();
    EXPECT_EQ(station.broadcast_name, "KTLV");
    EXPECT_EQ(station.service_provider, "Tolvane Broadcasting");
    const OutputRoute& route = stored->output_routes.back();
    // The route is named after the new station, and the loopback adapter's address becomes its
    // interface.
    EXPECT_EQ(route.name, station.name + " Output");
    EXPECT_EQ(route.destination, "127.0.0.1");
    EXPECT_EQ(route.network_interface, "127.0.0.1");
    EXPECT_TRUE(route.enabled);
    EXPECT_EQ(route.channel_name, station.name);
}

}  // namespace
}  // namespace tolvane
