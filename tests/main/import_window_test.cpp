// "Import Broadcast Schedule": the window as an operator uses it (format, channel, month,
// file through a stand-in dialog, buttons) and the import action with real files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/load.h"
#include "config/storage_paths.h"
#include "headless_ui.h"
#include "importer/schedule_workbooks.h"
#include "main/app_create.h"
#include "main/import_window.h"
#include "main/shell_services.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "state/app_state.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Colour the window uses for its hint line and for the "No file selected" text; both are checked
// against this exact value.
const ImU32 kGreyBlue = rgb(151, 178, 201);

// Shown only while an event-list format (CSV, JSON or XMLTV) is chosen and hidden for the Excel
// weekly grid, as the format test checks after each choice.
const char* const kEventListNote =
    "Event-list files provide their own dates and times. Channel may be omitted to use the selected Tolvane channel.";

// A file that cannot be read gives the same empty string as an empty file, so callers that need to
// tell them apart check existence separately.
std::string file_text(const fs::path& path) {
    auto bytes = platform::read_file_bytes(path);
    return bytes ? *bytes : std::string();
}

// Builds a one-hour event on 2 September 2026 starting at the given hour, for example 6 gives
// 06:00 to 07:00; callers here pass hours 4 to 7.
ScheduleEvent stored_event(const std::string& channel, const std::string& title, int hour) {
    ScheduleEvent e;
    e.channel = channel;
    e.start = {2026, 9, 2, static_cast<std::uint8_t>(hour), 0, 0, 0};
    e.end = {2026, 9, 2, static_cast<std::uint8_t>(hour + 1), 0, 0, 0};
    e.title = title;
    return e;
}

// Each test starts from freshly loaded app data and an empty operations list, with file dialogs
// answered by the fixture. Each dialog request is recorded in dialogs and answered with whatever
// picked holds at the moment of the call.
class ImportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before building the state so no services left by an earlier test affect loading;
        // TearDown resets again after unhooking the dialog.
        reset_shell_services();
        state = app_state_from(load_app_data(), 0);
        // Cleared so that last_log and the empty-log checks only see entries this test produces.
        state->recent_operations.clear();
        // The lambda captures this rather than a copy of picked, so a test can change picked
        // between clicks, as the cancel test does.
        platform::set_file_dialog_for_tests([this](const platform::FileDialogRequest& request) {
            dialogs.push_back(request);
            return picked;
        });
    }
    void TearDown() override {
        // Unhooked before the fixture goes away, because the hook holds a pointer to this fixture.
        platform::set_file_dialog_for_tests(nullptr);
        reset_shell_services();
    }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = appdata.dir() / name;
        // Binary mode keeps the text byte for byte with no newline translation; the temporary
        // stream closes at the end of the statement, so the file is complete before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void open_window() {
        state->import_dialog_open = true;
        ui.frame(*state);
        ui.frame(*state);  // placed once the toolkit has measured it
    }
    std::string last_log() const {
        // Drops the first 21 characters of the newest entry and compares the rest; with nothing
        // logged it returns an empty string instead of throwing.
        return state->recent_operations.empty() ? std::string() : state->recent_operations.back().substr(21);
    }

    TempAppData appdata;
    std::unique_ptr<AppState> state;
    HeadlessUi ui{ImVec2(1280.0f, 1400.0f)};
    std::vector<platform::FileDialogRequest> dialogs;
    // Left empty, the dialog returns nothing, which the window treats as a cancelled pick.
    std::optional<fs::path> picked;
};

// Defaults after loading: the weekly-grid format, the first channel selected, month 9 of 2026, and
// Import disabled until a file has been chosen.
TEST_F(ImportWindow, ShowsItsRowsForAWeeklyGrid) {
    open_window();
    EXPECT_TRUE(ui.find("Import Broadcast Schedule", ItemKind::Window));
    EXPECT_EQ(ui.find("Choose a schedule format, destination channel, and source file.")->colour, kGreyBlue);
    EXPECT_EQ(ui.find_id("##schedule_import_format", ItemKind::Combo)->label, "Excel weekly grid");
    EXPECT_TRUE(ui.find("Station", ItemKind::Label));
    const auto channel = ui.find("CHANNEL  1.1", ItemKind::Selectable);
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->selected);
    EXPECT_TRUE(ui.find("Guide month", ItemKind::Label));
    EXPECT_EQ(ui.find_id("##import_month", ItemKind::DragValue)->value, "9");
    EXPECT_EQ(ui.find_id("##import_year", ItemKind::DragValue)->value, "2026");
    EXPECT_FALSE(ui.find(kEventListNote));
    EXPECT_TRUE(ui.find("Choose schedule file", ItemKind::Button));
    EXPECT_EQ(ui.find("No file selected")->colour, kGreyBlue);
    EXPECT_TRUE(ui.find("Cancel", ItemKind::Button)->enabled);
    EXPECT_FALSE(ui.find("Import and validate", ItemKind::Button)->enabled);
}

TEST_F(ImportWindow, FormatDecidesTheRowAndTheFileFilter) {
    struct Case {
        const char* format;
        const char* filter;
        std::vector<std::string> extensions;
    };
    const Case cases[] = {
        {"CSV event list", "CSV schedule", {"csv"}},
        {"JSON event list", "JSON schedule", {"json"}},
        {"XMLTV", "XMLTV schedule", {"xml", "xmltv"}},
        {"Excel weekly grid", "Excel schedule", {"xlsx", "xls"}},
    };
    open_window();
    for (const Case& c : cases) {
        // choose opens the combo and clicks the entry, and the format is stored at once; the extra
        // frame then redraws the window so the note reflects the new format.
        ASSERT_TRUE(ui.choose(*state, "##schedule_import_format", c.format)) << c.format;
        EXPECT_EQ(state->import_format, c.format);
        ui.frame(*state);
        EXPECT_EQ(ui.find(kEventListNote).has_value(), std::string(c.format) != "Excel weekly grid") << c.format;
        // Cleared so each click is checked to raise exactly one Open request, holding one filter
        // and an empty title.
        dialogs.clear();
        ASSERT_TRUE(ui.click(*state, "Choose schedule file", ItemKind::Button));
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].kind, platform::FileDialogKind::Open);
        ASSERT_EQ(dialogs[0].filters.size(), 1u);
        EXPECT_EQ(dialogs[0].filters[0].name, c.filter);
        EXPECT_EQ(dialogs[0].filters[0].extensions, c.extensions);
        EXPECT_TRUE(dialogs[0].title.empty());
    }
    // Any format name outside the four choices falls back to the Excel filter.
    EXPECT_EQ(import_file_filter("anything else").name, "Excel schedule");
    EXPECT_EQ(import_format_choices(),
              (std::vector<std::string>{"Excel weekly grid", "CSV event list", "JSON event list", "XMLTV"}));
}

TEST_F(ImportWindow, APickedFileIsShownAndCancelKeepsTheChoices) {
    open_window();
    // The path need not exist: picking only stores it, and nothing is read until Import is
    // pressed.
    picked = appdata.dir() / "guide" / "week.csv";
    ASSERT_TRUE(ui.click(*state, "Choose schedule file", ItemKind::Button));
    ui.frame(*state);
    EXPECT_TRUE(ui.find("week.csv"));
    EXPECT_TRUE(ui.find("Import and validate", ItemKind::Button)->enabled);
    // A cancelled dialog keeps the file.
    picked.reset();
    ASSERT_TRUE(ui.click(*state, "Choose schedule file", ItemKind::Button));
    EXPECT_EQ(state->import_file, (appdata.dir() / "guide" / "week.csv").string());

    ASSERT_TRUE(ui.choose(*state, "##schedule_import_format", "CSV event list"));
    // Cancel closes the window and resets the status line, but keeps the chosen format and file;
    // reopening shows both again.
    ASSERT_TRUE(ui.click(*state, "Cancel", ItemKind::Button));
    EXPECT_FALSE(state->import_dialog_open);
    EXPECT_EQ(state->status_message, "Import a schedule to begin.");
    open_window();
    EXPECT_EQ(ui.find_id("##schedule_import_format", ItemKind::Combo)->label, "CSV event list");
    EXPECT_TRUE(ui.find("week.csv"));
}

// Out-of-range values are clamped, not rejected: month to 1 to 12, year to 2020 to 2100, for
// example 13 becomes 12 and 2019 becomes 2020.
TEST_F(ImportWindow, MonthAndYearStayInTheirRanges) {
    open_window();
    ASSERT_TRUE(ui.set_drag_value(*state, "##import_month", 13));
    EXPECT_EQ(state->import_month, 12u);
    ASSERT_TRUE(ui.set_drag_value(*state, "##import_month", 0));
    EXPECT_EQ(state->import_month, 1u);
    ASSERT_TRUE(ui.set_drag_value(*state, "##import_year", 2019));
    EXPECT_EQ(state->import_year, 2020);
    ASSERT_TRUE(ui.set_drag_value(*state, "##import_year", 2101));
    EXPECT_EQ(state->import_year, 2100);
}

// The calendar's arrows move the stored year past the window's 2020-2100 (December 2019 is one
// step back from January 2020): the window shows the year it will import into, drawing stores
// nothing, and the import lays the grid onto that month and year and keeps them.
TEST_F(ImportWindow, AWeeklyGridGoesIntoTheMonthAndYearTheWindowShows) {
    picked = appdata.dir() / "demo.xlsx";
    // The workbook is saved to demo.xlsx, the path the fixture's dialog answers with; the
    // existence check is what confirms the save went there.
    save_demo_schedule_workbook(*state);
    ASSERT_TRUE(fs::exists(*picked)) << state->status_message;
    state->import_file = picked->string();
    state->import_format = "Excel weekly grid";
    state->import_year = 2019;
    state->import_month = 12;
    open_window();
    // The window shows the clamped year 2020, while the stored 2019 is left untouched until the
    // import runs.
    EXPECT_EQ(ui.find_id("##import_year", ItemKind::DragValue)->value, "2020");
    EXPECT_EQ(ui.find_id("##import_month", ItemKind::DragValue)->value, "12");
    EXPECT_EQ(state->import_year, 2019) << "drawing the window stores nothing";

    ASSERT_TRUE(ui.click(*state, "Import and validate", ItemKind::Button));
    EXPECT_EQ(state->status_message.rfind("Imported ", 0), 0u) << state->status_message;
    ASSERT_FALSE(state->guide_events.empty());
    for (const ScheduleEvent& event : state->guide_events) {
        EXPECT_EQ(event.start.year, 2020);
        EXPECT_EQ(event.start.month, 12);
    }
    EXPECT_EQ(state->import_year, 2020);
    EXPECT_EQ(state->import_month, 12u);
    // A successful grid import stores the clamped month and year and moves the calendar to the
    // first day of that month.
    EXPECT_EQ(state->schedule_day, (LocalDate{2020, 12, 1}));

    // Past the other end, and a month the arrows never give: the window's bounds again.
    state->import_year = 2101;
    state->import_month = 0;
    // With no file set the action stops at its first guard, yet it still clamps month 0 to 1 and
    // year 2101 to 2100 and moves the calendar.
    state->import_file.reset();
    open_window();
    EXPECT_EQ(ui.find_id("##import_year", ItemKind::DragValue)->value, "2100");
    EXPECT_EQ(ui.find_id("##import_month", ItemKind::DragValue)->value, "1");
    import_schedule_action(*state);
    EXPECT_EQ(state->import_year, 2100);
    EXPECT_EQ(state->import_month, 1u);
    EXPECT_EQ(state->schedule_day, (LocalDate{2100, 1, 1}));
}

TEST_F(ImportWindow, EveryChannelCanBePickedWithinTheWindow) {
    std::vector<ChannelProfile> channels;
    for (int i = 0; i < 14; ++i) {
        // Each copy starts from the first channel so its other settings stay valid; only the names
        // and the minor number 1 to 14 differ, which gives labels ending in 1.1 to 1.14.
        ChannelProfile c = state->config.channels[0];
        c.name = "Long station name number " + std::to_string(i);
        c.broadcast_name = c.name;
        c.minor = static_cast<std::uint16_t>(i + 1);
        channels.push_back(c);
    }
    state->config.channels = channels;
    open_window();
    const auto window = ui.find("Import Broadcast Schedule", ItemKind::Window);
    // The window keeps a 520-pixel width even with long names, and every entry's right edge must
    // stay inside it.
    EXPECT_NEAR(window->max.x - window->min.x, 520.0f, 0.5f);
    for (int i = 0; i < 14; ++i) {
        const auto item = ui.find("Long station name number " + std::to_string(i) + "  1." + std::to_string(i + 1),
                                  ItemKind::Selectable);
        ASSERT_TRUE(item) << i;
        EXPECT_LE(item->max.x, window->max.x) << i;
    }
    ASSERT_TRUE(ui.click(*state, "Long station name number 13  1.14", ItemKind::Selectable));
    EXPECT_EQ(state->selected_channel_index, 13u);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Long station name number 13  1.14", ItemKind::Selectable)->selected);
    EXPECT_FALSE(ui.find("Long station name number 0  1.1", ItemKind::Selectable)->selected);
}

TEST_F(ImportWindow, ImportingACsvReplacesTheChannelsGuideAndSavesBoth) {
    // Only the exact channel "Guide 1" is replaced: "guide 1", differing only in letter case, is
    // kept. The result comes out grouped by channel name in byte order (uppercase first), and by
    // start time within each channel.
    state->guide_events = {stored_event("Guide 1", "Old show", 6), stored_event("guide 1", "Other case", 7),
                           stored_event("Other", "ZZ Top Hits", 5),
                           stored_event("Other", "news ", 4)};
    // The library ends up with every title in the resulting guide, sorted ignoring case; a title
    // equal to an existing one ignoring case, such as NEWS against news, adds nothing, while "Old
    // show" leaves with its replaced event.
    state->config.program_library = {{"news", "kept", "News"}};
    // A successful import clears earlier warnings; after the failed import in the next test they
    // are kept.
    state->import_warnings = {"Row 9 has an invalid start time."};
    const fs::path csv = write("week.csv",
                               "Start,End,Title,Description\n"
                               "2026-09-01 20:00,2026-09-01 21:00,Late Film,\n"
                               "2026-09-01 18:00,2026-09-01 19:00,NEWS,\n"
                               "2026-09-01 19:00,2026-09-01 20:00,Quiz,\n");
    picked = csv;
    state->import_format = "CSV event list";
    open_window();
    ASSERT_TRUE(ui.click(*state, "Choose schedule file", ItemKind::Button));
    ASSERT_TRUE(ui.click(*state, "Import and validate", ItemKind::Button));

    EXPECT_EQ(state->status_message, "Imported 3 events for Guide 1 from week.csv.");
    EXPECT_EQ(last_log(), "GUIDE IMPORTED — Guide 1 — 3 events — week.csv");
    EXPECT_FALSE(state->import_dialog_open);
    EXPECT_TRUE(state->import_warnings.empty());
    // The channel remembers the imported file, and this is written to the settings file too.
    EXPECT_EQ(state->config.channels[0].schedule_sheet, csv.string());
    EXPECT_EQ(state->schedule_day, (LocalDate{2026, 9, 1}));

    std::vector<std::string> titles;
    for (const auto& e : state->guide_events) titles.push_back(e.channel + "/" + e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Guide 1/NEWS", "Guide 1/Quiz", "Guide 1/Late Film", "Other/news ",
                                                "Other/ZZ Top Hits", "guide 1/Other case"}));
    std::vector<std::string> library;
    for (const auto& p : state->config.program_library) library.push_back(p.title);
    // "NEWS" matches "news" but ignoring only letter case: "news " is a title of its own.
    EXPECT_EQ(library,
              (std::vector<std::string>{"Late Film", "news", "news ", "Other case", "Quiz", "ZZ Top Hits"}));

    // The guide file on disk must hold exactly the in-memory list, and the settings file must hold
    // all 6 library titles.
    const auto saved = read_schedule_events_json(file_text(guide_data_path()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, state->guide_events);
    const auto settings = read_app_config_json(file_text(settings_path()));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->channels[0].schedule_sheet, csv.string());
    EXPECT_EQ(settings->program_library.size(), 6u);
}

TEST_F(ImportWindow, ABrokenFileChangesNoFileButMovesTheCalendar) {
    state->guide_events = {stored_event("Guide 1", "Old show", 6)};
    // Content a save would never produce, so any rewrite of the guide file shows up in the
    // comparison below.
    ASSERT_TRUE(write_stored_file(guide_data_path(), "[\n]"));  // not what a save would write
    state->import_warnings = {"Row 2 has an invalid start time."};
    state->import_format = "CSV event list";
    state->import_file = write("broken.csv", "Title,Notes\nx,y\n").string();
    state->import_month = 2;
    state->import_year = 2027;
    open_window();
    ASSERT_TRUE(ui.click(*state, "Import and validate", ItemKind::Button));
    // The failure is reported in both the status line and the log. Guide, warnings and files stay
    // as they were, but the calendar still moves to the month and year set in the window, and the
    // window closes.
    EXPECT_EQ(state->status_message, "CSV requires a Start column");
    EXPECT_EQ(last_log(), "GUIDE IMPORT FAILED — CSV requires a Start column");
    EXPECT_EQ(file_text(guide_data_path()), "[\n]");
    EXPECT_FALSE(fs::exists(settings_path()));
    EXPECT_EQ(state->guide_events.size(), 1u);
    EXPECT_EQ(state->import_warnings.size(), 1u);
    EXPECT_EQ(state->schedule_day, (LocalDate{2027, 2, 1}));
    EXPECT_FALSE(state->import_dialog_open);
}

TEST_F(ImportWindow, FailedWritesStayInTheStatusLine) {
    state->import_format = "CSV event list";
    state->import_file = write("week.csv", "Start,End,Title\n2026-09-01 18:00,2026-09-01 19:00,News\n").string();
    // A directory at the settings path makes the settings write fail while the guide write still
    // succeeds; the status then carries the error first, followed by the success text.
    fs::create_directories(settings_path());
    import_schedule_action(*state);
    EXPECT_EQ(state->status_message.rfind("Could not save settings: ", 0), 0u) << state->status_message;
    EXPECT_NE(state->status_message.find(
                  ". Imported 1 events for Guide 1 from week.csv. Settings are in memory only, not saved."),
              std::string::npos)
        << state->status_message;
    EXPECT_EQ(last_log(), "GUIDE IMPORTED — Guide 1 — 1 events — week.csv");
    EXPECT_EQ(file_text(guide_data_path()).find("News") != std::string::npos, true);

    fs::remove(settings_path());
    fs::remove(guide_data_path());
    // The reverse case: the guide write fails while the settings, which now include the file name,
    // are written.
    fs::create_directories(guide_data_path());
    import_schedule_action(*state);
    EXPECT_EQ(state->status_message.rfind("Could not save guide data: ", 0), 0u) << state->status_message;
    EXPECT_NE(state->status_message.find(". Imported 1 events for Guide 1 from week.csv. Guide data is in memory only, "
                                         "not saved."),
              std::string::npos)
        << state->status_message;
    EXPECT_NE(file_text(settings_path()).find("week.csv"), std::string::npos) << "the settings were written";
}

TEST_F(ImportWindow, ActionGuardsCloseTheWindowToo) {
    struct Case {
        bool file;
        std::uint64_t channel;
        std::uint32_t month;
        const char* status;
        std::optional<LocalDate> day;
    };
    const Case cases[] = {
        {false, 0, 9, "Choose a schedule file first.", LocalDate{2026, 9, 1}},
        // An event list does not show the month: one outside 1-12 gives no day.
        {true, 5, 13, "Add or select a channel first.", std::nullopt},
    };
    state->import_format = "CSV event list";
    // No guard writes a log entry or leaves the window open; the calendar moves only when the
    // month is in 1 to 12, taking the year from the state (2026 here).
    for (const Case& c : cases) {
        state->import_dialog_open = true;
        state->import_file.reset();
        // The path does not exist on disk; only the channel guard is reported, so that guard is
        // checked before the file is read.
        if (c.file) state->import_file = "/nonexistent/week.xlsx";
        state->selected_channel_index = c.channel;
        state->import_month = c.month;
        import_schedule_action(*state);
        EXPECT_EQ(state->status_message, c.status);
        EXPECT_EQ(state->schedule_day, c.day);
        EXPECT_FALSE(state->import_dialog_open);
        EXPECT_TRUE(state->recent_operations.empty());
    }
}

}  // namespace
}  // namespace tolvane
