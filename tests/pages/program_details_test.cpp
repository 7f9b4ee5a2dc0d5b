// The Program Details window as the operator uses it from the Schedule Builder: what it
// shows, what Save writes to both files, and what a failed write reports.

#include <gtest/gtest.h>

#include <filesystem>

#include "config/storage_paths.h"
#include "page_test_env.h"
#include "pages/operations/program_details.h"

namespace tolvane {
namespace {

class ProgramDetailsTest : public PageTest {
protected:
    void SetUp() override {
        // The base set-up runs first because state is null until it builds one from an empty
        // channel list.
        PageTest::SetUp();
        state->config.channels.push_back(test_channel("Station 1", 1));
        state->config.output_routes.push_back(test_route("Station 1", "239.1.1.1"));
        // The title is one letter off Evening News, so the tests can tell the stored original from
        // a saved correction.
        state->guide_events.push_back(
            test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 30), "Evening Newz", "Local news"));
        state->current_page = Page::ScheduleBuilder;
        // The selected day is the program's start date, because the day list shows only programs
        // that start on the chosen day.
        state->schedule_day = LocalDate{2026, 9, 1};
    }

    // Opens the window on the one program, as a click in the day list does.
    void open_program() {
        // One frame draws the page first, so the click can find the program's row.
        ui.frame(*state);
        ASSERT_TRUE(ui.click(*state, "Evening Newz", ItemKind::Selectable));
        // The click only records the event to edit; the window appears in later frames, which
        // settle draws.
        ASSERT_TRUE(state->program_details_event);
        settle();
        ASSERT_TRUE(ui.find("Program Details", ItemKind::Window));
    }
};

TEST_F(ProgramDetailsTest, ShowsTheProgramsTimesAndTexts) {
    open_program();
    // 08:00 PM to 09:30 PM gives 90 minutes; the header joins the station name and the event's
    // long date with a bullet.
    for (const char* text : {"Edit Program Information", "Station 1  •  Tuesday, September 01, 2026", "START",
                             "08:00 PM", "END", "09:30 PM", "DURATION", "90 minutes", "PROGRAM TITLE",
                             "DESCRIPTION"}) {
        EXPECT_TRUE(ui.find(text, ItemKind::Label)) << text;
    }
    EXPECT_EQ(ui.find("Station 1  •  Tuesday, September 01, 2026")->colour, rgb(255, 132, 0));
    EXPECT_EQ(ui.find("START")->colour, rgb(151, 178, 201));
    EXPECT_EQ(ui.find_id("##program_title")->value, "Evening Newz");
    EXPECT_EQ(ui.find_id("##program_description")->value, "Local news");
    EXPECT_TRUE(ui.find("Cancel", ItemKind::Button)->enabled);
    EXPECT_TRUE(ui.find("Save program changes", ItemKind::Button)->enabled);
}

TEST_F(ProgramDetailsTest, SaveWritesTheTrimmedTitleToBothFilesAndCloses) {
    open_program();
    // Blanks on both sides test the trimming: the window keeps the raw text between frames, and
    // only Save trims it.
    ASSERT_TRUE(ui.type_text(*state, "##program_title", "  Evening News  "));
    EXPECT_EQ(state->program_details_event->title, "  Evening News  ") << "the edit is kept between frames";
    ASSERT_TRUE(ui.click(*state, "Save program changes"));

    // A successful save closes the window by clearing program_details_event; the in-memory event
    // takes the trimmed title and keeps its description.
    EXPECT_FALSE(state->program_details_event);
    EXPECT_EQ(state->guide_events[0].title, "Evening News");
    EXPECT_EQ(state->guide_events[0].description, "Local news");
    EXPECT_EQ(state->status_message, "Updated program information for Evening News.");
    ASSERT_FALSE(state->recent_operations.empty());
    const std::string& last = state->recent_operations.back();
    // Only the end of the last operation entry is compared, so whatever the log puts before the
    // sentence is not checked.
    EXPECT_EQ(last.substr(last.size() - std::string("PROGRAM UPDATED — Station 1 — Evening News").size()),
              "PROGRAM UPDATED — Station 1 — Evening News");

    // Both files are read back from disk: the guide file holds the one event with its new title,
    // and settings gains a single library entry built from it.
    const auto events = read_schedule_events_json(read_text(guide_data_path()));
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].title, "Evening News");
    const auto config = read_app_config_json(read_text(settings_path()));
    ASSERT_TRUE(config);
    ASSERT_EQ(config->program_library.size(), 1u);
    EXPECT_EQ(config->program_library[0].title, "Evening News");
    EXPECT_EQ(config->program_library[0].description, "Local news");
    EXPECT_TRUE(std::filesystem::is_directory(automatic_backups_dir()));
    EXPECT_FALSE(ui.find("Program Details", ItemKind::Window));
}

TEST_F(ProgramDetailsTest, BlankTitleKeepsSaveDisabledAndCancelWritesNothing) {
    open_program();
    ASSERT_TRUE(ui.type_text(*state, "##program_title", "   "));
    // A title of blanks only counts as empty, so Save is disabled and clicking it leaves the
    // window open.
    EXPECT_FALSE(ui.find("Save program changes", ItemKind::Button)->enabled);
    ui.click(*state, "Save program changes");
    EXPECT_TRUE(state->program_details_event) << "a disabled Save does nothing";

    ASSERT_TRUE(ui.click(*state, "Cancel", ItemKind::Button));
    EXPECT_FALSE(state->program_details_event);
    EXPECT_EQ(state->guide_events[0].title, "Evening Newz");
    // Existence is checked rather than contents: any write from Cancel would have created these
    // files.
    EXPECT_FALSE(std::filesystem::exists(guide_data_path()));
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
    EXPECT_TRUE(state->config.program_library.empty());
}

// A folder where a file should be makes that write fail after start-up: the failure stays in
// the status line, never the success sentence, and the correction stays in memory.
TEST_F(ProgramDetailsTest, FailedWritesAreReported) {
    struct Case {
        const char* name;
        bool guide_blocked;
        bool settings_blocked;
        const char* status_start;
    };
    // With both files blocked, the settings failure comes first in the status line.
    const Case cases[] = {
        {"guide data", true, false, "Could not save guide data: "},
        {"settings", false, true, "Could not save settings: "},
        {"both", true, true, "Could not save settings: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the data folder removes the previous case's blocking folders before this case
        // makes its own.
        std::filesystem::remove_all(app_data_dir());
        if (c.guide_blocked) std::filesystem::create_directories(guide_data_path());
        if (c.settings_blocked) std::filesystem::create_directories(settings_path());
        // The event, library and window are reset because the previous case saved a corrected
        // title and closed the window.
        state->guide_events[0].title = "Evening Newz";
        state->config.program_library.clear();
        state->program_details_event.reset();
        open_program();
        ASSERT_TRUE(ui.type_text(*state, "##program_title", "Evening News"));
        ASSERT_TRUE(ui.click(*state, "Save program changes"));
        // rfind with position 0 is a starts-with test: it returns 0 only when the status begins
        // with the expected failure.
        EXPECT_EQ(state->status_message.rfind(c.status_start, 0), 0u) << state->status_message;
        EXPECT_NE(state->status_message.find("in memory only, not saved."), std::string::npos)
            << state->status_message;
        // The correction is kept in memory although writing it failed, and the window closes as
        // after a successful save.
        EXPECT_EQ(state->guide_events[0].title, "Evening News");
        EXPECT_FALSE(state->program_details_event);
    }
}

// save_program_changes is called directly on a bare state: it matches the guide event by channel,
// start and end, and the library entry by title regardless of case.
TEST(ProgramDetailsSave, UpdatesTheFirstMatchingEventAndLibraryEntry) {
    TempAppData appdata;
    AppState state;
    const ScheduleEvent a = test_event("Ch", at(2026, 9, 1, 8, 0), at(2026, 9, 1, 9, 0), "Morning");
    state.guide_events = {a, a, test_event("Other", a.start, a.end, "Morning")};
    state.config.program_library = {{"Weather", "", "News"}, {"MORNING show", "old", "Talk"}};

    ScheduleEvent edited = a;
    edited.title = "morning SHOW";
    edited.description = " Wake up ";
    state.program_details_event = edited;
    // Only the first of the equal events takes the edit; the matching library entry takes the new
    // title and trimmed description and keeps its third field, Talk.
    save_program_changes(state, edited);

    EXPECT_EQ(state.guide_events[0].title, "morning SHOW");
    EXPECT_EQ(state.guide_events[0].description, "Wake up");
    EXPECT_EQ(state.guide_events[1].title, "Morning") << "only the first of two equal events";
    EXPECT_EQ(state.guide_events[2].title, "Morning") << "another channel's event stays";
    ASSERT_EQ(state.config.program_library.size(), 2u) << "a case-insensitive match adds no entry";
    EXPECT_EQ(state.config.program_library[1], (ProgramMetadata{"morning SHOW", "Wake up", "Talk"}));

    // No event with that channel, start and end, and a title differing by a blank: the
    // library gains an entry at its end and no event changes.
    ScheduleEvent stray = edited;
    stray.start = at(2026, 9, 2, 8, 0);
    stray.title = "Weather ";
    // The test expects the library match to use the untrimmed title, so "Weather " misses the
    // existing Weather entry; the new entry stores the trimmed title and an empty third field,
    // taking the size from 2 to 3.
    save_program_changes(state, stray);
    EXPECT_EQ(state.guide_events[1].title, "Morning");
    ASSERT_EQ(state.config.program_library.size(), 3u);
    EXPECT_EQ(state.config.program_library[2], (ProgramMetadata{"Weather", "Wake up", ""}));
}

// Truncation is toward zero, not flooring: 21:00 to 20:29:30 is -30.5 minutes and gives -30, not
// -31; 20:00 to 21:30:30 is 90.5 and gives 90.
TEST(ProgramDetailsDuration, WholeMinutesTruncatedTowardZero) {
    struct Case {
        LocalDateTime start, end;
        std::int64_t minutes;
    };
    LocalDateTime fraction_start = at(2026, 9, 1, 8, 0, 0);
    // A start at 08:00:00.9 leaves 59.1 seconds to 08:01, which must still count as 0 minutes.
    fraction_start.nanosecond = 900'000'000;
    const Case cases[] = {
        {at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 30), 90},
        {at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 30, 30), 90},
        {at(2026, 9, 1, 20, 0), at(2026, 9, 1, 20, 0, 59), 0},
        {at(2026, 9, 1, 23, 30), at(2026, 9, 2, 0, 30), 60},
        {at(2026, 9, 1, 21, 0), at(2026, 9, 1, 20, 29, 30), -30},
        {fraction_start, at(2026, 9, 1, 8, 1, 0), 0},
        // 3,652,058 days apart: far past what nanoseconds in 64 bits can count (about 292 years).
        {at(1, 1, 1, 0, 0), at(9999, 12, 31, 0, 0), 5'258'963'520},
        {at(9999, 12, 31, 0, 0), at(1, 1, 1, 0, 0), -5'258'963'520},
    };
    // For the widest pair, 3,652,058 days times 1,440 minutes gives 5,258,963,520, with the sign
    // following the direction.
    for (const Case& c : cases) EXPECT_EQ(whole_minutes_between(c.start, c.end), c.minutes);
}

}  // namespace
}  // namespace tolvane
