// The real program under Xvfb: Schedule Builder → a day → a program → a new title → Save,
// then both stored files are read back. The points clicked are found by drawing the same
// stored data in headless frames of the same size first.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "config/load.h"
#include "config/save.h"
#include "config/storage_paths.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "state/app_state.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

std::map<std::string, std::string> run_script(const std::string& command) {
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto eq = text.find('=');
        if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
    }
    pclose(pipe);
    return values;
}

std::string centre(const DrawnItem& item) {
    std::ostringstream out;
    out << static_cast<int>((item.min.x + item.max.x) * 0.5f) << ' ' << static_cast<int>((item.min.y + item.max.y) * 0.5f);
    return out.str();
}

TEST(ProgramEditSmoke, TitleCorrectedInTheRealWindowReachesBothFiles) {
    TempAppData appdata;
    {
        AppState setup;
        ChannelProfile channel;
        channel.output_group = "station:Station 1";
        channel.name = "Station 1";
        channel.major = 1;
        channel.minor = 1;
        channel.program_number = channel.source_id = 1;
        channel.pmt_pid = 48;
        channel.pcr_pid = channel.video_pid = 256;
        channel.audio_pid = 257;
        channel.enabled = true;
        setup.config.channels.push_back(channel);
        ScheduleEvent event;
        event.channel = "Station 1";
        event.weekday = Weekday::Tue;
        event.start = {2026, 9, 1, 20, 0, 0, 0};
        event.end = {2026, 9, 1, 21, 30, 0, 0};
        event.title = "Evening Newz";
        setup.guide_events.push_back(event);
        ASSERT_TRUE(save_settings(setup));
        ASSERT_TRUE(save_guide_data(setup).ok());
    }

    // The same frames headless, to find the points to click.
    std::string points;
    {
        HeadlessUi ui;
        auto state = app_state_from(load_app_data(), 0);
        ui.frame(*state);
        const auto nav = ui.find("Schedule Builder", ItemKind::NavEntry);
        ASSERT_TRUE(nav);
        ui.click_item(*state, *nav);
        const auto day = ui.find("1", ItemKind::Selectable);
        ASSERT_TRUE(day);
        ui.click_item(*state, *day);
        const auto program = ui.find("Evening Newz", ItemKind::Selectable);
        ASSERT_TRUE(program);
        ui.click_item(*state, *program);
        ui.frame(*state);
        const auto field = ui.find_id("##program_title", ItemKind::TextField);
        const auto save = ui.find("Save program changes", ItemKind::Button);
        ASSERT_TRUE(field && save);
        points = centre(*nav) + ' ' + centre(*day) + ' ' + centre(*program) + ' ' + centre(*field) + ' ' + centre(*save);
    }

    auto v = run_script(std::string("bash '") + TOLVANE_SOURCE_DIR + "/tests/main/program_edit_smoke.sh' '" +
                        TOLVANE_PROGRAM + "' '" + TOLVANE_CLOSE_WINDOW_TOOL + "' '" + appdata.dir().string() +
                        "' 'Evening News' " + points);
    if (v["xvfb"] == "missing") GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    ASSERT_EQ(v["window"], "found");
    EXPECT_EQ(v["saved"], "yes");
    EXPECT_EQ(v["exit_status"], "0");

    const auto loaded = load_app_data();
    ASSERT_EQ(loaded.guide_events.size(), 1u);
    EXPECT_EQ(loaded.guide_events[0].title, "Evening News");
    ASSERT_EQ(loaded.config.program_library.size(), 1u);
    EXPECT_EQ(loaded.config.program_library[0].title, "Evening News");
    bool logged = false;
    for (const std::string& line : loaded.recent_operations) {
        if (line.find("PROGRAM UPDATED — Station 1 — Evening News") != std::string::npos) logged = true;
    }
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace tolvane
