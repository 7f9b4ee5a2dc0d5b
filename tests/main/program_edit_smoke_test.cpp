// The real program under Xvfb: Schedule Builder → a day → a program → a new title → Save,
// then both stored files are read back. The points clicked are found by drawing the same
// stored data in headless frames of the same size first; each step waits until the window
// shows what it clicks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/load.h"
#include "config/save.h"
#include "config/storage_paths.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "smoke_run.h"
#include "state/app_state.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

// Every stored file lives under appdata's directory, and the same directory is handed to the
// driver and read back at the end.
TEST(ProgramEditSmoke, TitleCorrectedInTheRealWindowReachesBothFiles) {
    TempAppData appdata;
    {
        // Seeds one enabled channel and one Tuesday event with a misspelled title. Both go through
        // the real settings and guide-data writers, so the program under test starts from these
        // files.
        AppState setup;
        ChannelProfile channel;
        channel.output_group = "station:Station 1";
        channel.name = "Station 1";
        channel.major = 1;
        channel.minor = 1;
        // Program number and source id share one value, as do the PCR and video PIDs.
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
    std::vector<testing::DriveStep> steps;
    {
        // The headless UI loads the same stored data and draws at the same size, so each item's
        // recorded position can be turned into a click point for the real window.
        HeadlessUi ui;
        auto state = app_state_from(load_app_data(), 0);
        ui.frame(*state);
        const auto nav = ui.find("Schedule Builder", ItemKind::NavEntry);
        ASSERT_TRUE(nav);
        steps.push_back(testing::step_on("schedule_builder", nav));
        // Each click_item advances the headless state as the real click will, so the next item can
        // be found on the page that follows.
        ui.click_item(*state, *nav);
        const auto day = ui.find("1", ItemKind::Selectable);
        ASSERT_TRUE(day);
        steps.push_back(testing::step_on("day", day));
        ui.click_item(*state, *day);
        const auto program = ui.find("Evening Newz", ItemKind::Selectable);
        ASSERT_TRUE(program);
        steps.push_back(testing::step_on("program", program));
        ui.click_item(*state, *program);
        // Another frame is drawn after selecting the program before the title field is looked up
        // by its ID.
        ui.frame(*state);
        const auto field = ui.find_id("##program_title", ItemKind::TextField);
        ASSERT_TRUE(field);
        // The step carries the text to type after "type=".
        steps.push_back(testing::step_on("title", field, "type=Evening News"));
        // The title is also typed headlessly, so the Save button found next reflects an edited
        // program; the test requires it to be enabled.
        ASSERT_TRUE(ui.type_text(*state, "##program_title", "Evening News"));
        const auto save = ui.find("Save program changes", ItemKind::Button);
        ASSERT_TRUE(save && save->enabled);
        steps.push_back(testing::step_on("save", save, "click>Updated program information for Evening News."));
    }

    // The driver gets the app data directory, the guide-data.json path after --until-file with the
    // quoted new title, and the recorded steps. Its results come back as named string values.
    auto v = testing::script_values(testing::drive_command(
        appdata.dir().string(), {"--until-file", (appdata.dir() / "Tolvane" / "guide-data.json").string(),
                                 "\"Evening News\""},
        steps));
    // A machine without Xvfb skips the test instead of failing it.
    if (v["xvfb"] == "missing") GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    // Attaches the driver's report to every later failure message.
    SCOPED_TRACE(v["report"]);
    ASSERT_EQ(v["window"], "found");
    // "save" as the step value means the run reached the last recorded step.
    EXPECT_EQ(v["step"], "save");
    EXPECT_EQ(v["until"], "yes");
    EXPECT_EQ(v["exit_status"], "0");

    // The read-back covers both stores: the guide event and the program-library entry carry the
    // corrected title, and the recent operations contain the update line.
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
