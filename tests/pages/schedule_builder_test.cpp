// The Schedule Builder page driven through real frames: channel choice, month calendar,
// day list, the workbook and import requests, and the program click.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "page_test_env.h"
#include "pages/operations/schedule_builder_page.h"
#include "platform/file_dialog.h"

namespace tolvane {
namespace {

// These are the page colours the tests expect: orange for days with programs, on-air times and the
// channel header; green for a loaded status; muted for empty days and program times; white for the
// selected day's number.
const ImU32 kOrange = rgb(255, 132, 0);
const ImU32 kGreen = rgb(90, 224, 160);
const ImU32 kMuted = rgb(151, 178, 201);
const ImU32 kWhite = rgb(255, 255, 255);

class ScheduleBuilderTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        state->current_page = Page::ScheduleBuilder;
    }
    void add_station(const std::string& name, std::uint16_t number) {
        state->config.channels.push_back(test_channel(name, number));
        // Each station gets its own multicast address ending in its number.
        state->config.output_routes.push_back(test_route(name, "239.1.1." + std::to_string(number)));
    }
};

TEST_F(ScheduleBuilderTest, NoChannels) {
    // An index past the empty channel list is set back to 0 on the first frame.
    state->selected_channel_index = 4;
    ui.frame(*state);
    EXPECT_EQ(state->selected_channel_index, 0u);
    EXPECT_EQ(ui.find_id("##schedule_builder_channel")->label, "No channel configured");
    const auto status = ui.find(
        "No schedule has been imported for this channel yet. Download a file, complete it, then import it here.");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->colour, kOrange);
    // The day list heading shows 1 September, the fixed clock's date.
    EXPECT_TRUE(ui.find("Tuesday, September 01"));
    EXPECT_TRUE(ui.find("0 programs scheduled"));
    // Without channels, the orange status line takes the place of the day list's empty message.
    EXPECT_FALSE(ui.find("No guide data for this channel."));
    for (const char* text : {"GUIDE WORKSPACE", "Schedule Builder", "1  CHANNEL", "2  GET A FILE", "3  IMPORT",
                             "September 2026"}) {
        EXPECT_TRUE(ui.find(text)) << text;
    }
}

TEST_F(ScheduleBuilderTest, LeadingBlanksAndMonthLengths) {
    struct Case {
        int year, month, blanks, days;
    };
    const Case cases[] = {
        {2026, 9, 2, 30},   // Tuesday the 1st
        {2026, 8, 6, 31},   // Saturday
        {2026, 11, 0, 30},  // Sunday
        {2024, 2, 4, 29},   // leap February, Thursday
        {2026, 2, 0, 28},
    };
    add_station("Station 1", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        // Blanks are the weekday of the 1st, counting Sunday as 0: September 2026 starts on a
        // Tuesday, giving 2; leap February 2024 starts on a Thursday, giving 4, and has 29 days.
        EXPECT_EQ(calendar_leading_blanks(c.year, c.month), c.blanks);
        state->import_year = c.year;
        state->import_month = static_cast<std::uint32_t>(c.month);
        ui.frame(*state);
        // The month's last day is drawn as a cell, and the day after it is not.
        EXPECT_TRUE(ui.find(std::to_string(c.days), ItemKind::Selectable));
        EXPECT_FALSE(ui.find(std::to_string(c.days + 1), ItemKind::Selectable));
        // The 1st stands under its weekday letter (Sunday first: S M T W T F S): its cell
        // starts where the letter does.
        std::vector<DrawnItem> letter_items;
        for (const DrawnItem& item : ui.items()) {
            // Single-letter labels among S, M, T, W and F are the weekday heads; T and S each
            // occur twice, making seven, collected in drawing order with Sunday first.
            if (item.kind == ItemKind::Label && item.label.size() == 1 && std::string("SMTWF").find(item.label) != std::string::npos)
                letter_items.push_back(item);
        }
        ASSERT_EQ(letter_items.size(), 7u);
        const auto first = ui.find("1", ItemKind::Selectable);
        EXPECT_NEAR(first->min.x, letter_items[static_cast<std::size_t>(c.blanks)].min.x, 0.5f);
        if (c.blanks > 0) {
            // When the month does not start on a Sunday, the 1st must stand clearly right of the
            // first column.
            EXPECT_GT(first->min.x, letter_items[0].min.x + 1.0f);
        }
    }
}

// Seen on the real window at its start size and at its minimum: the calendar's seven even
// columns, the toolbar, the program rows and the separator stay inside their frames.
TEST_F(ScheduleBuilderTest, LayoutStaysInsideItsFramesAtBothWindowSizes) {
    add_station("Station 1", 1);
    state->guide_events = {
        test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 30), "Evening News"),
        test_event("Station 1", at(2026, 9, 1, 6, 0), at(2026, 9, 1, 6, 30),
                   "A long morning program title that does not fit beside its length in one row"),
    };
    state->schedule_day = LocalDate{2026, 9, 1};
    for (const ImVec2 size : {ImVec2(1280.0f, 820.0f), ImVec2(1000.0f, 650.0f)}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y)));
        // Each size gets a fresh headless window; two frames let the layout settle before the
        // items are read.
        HeadlessUi window(size);
        window.frame(*state);
        window.frame(*state);
        const std::vector<DrawnItem> items = window.items();

        std::vector<DrawnItem> checked;
        std::vector<DrawnItem> days;
        for (const DrawnItem& item : items) {
            // Day cells are the selectables whose id starts with day_; the checked list also takes
            // the toolbar steps, channel combo, separators, minute labels and program rows.
            const bool day = item.kind == ItemKind::Selectable && item.id.rfind("day_", 0) == 0;
            if (day) days.push_back(item);
            if (day || item.kind == ItemKind::Separator || item.label == "1  CHANNEL" ||
                item.label == "2  GET A FILE" || item.label == "3  IMPORT" || item.label == "Blank template" ||
                item.label == "Example schedule" || item.label == "Import completed schedule..." ||
                item.id == "##schedule_builder_channel" || item.label.find(" min") != std::string::npos ||
                item.id == "program") {
                checked.push_back(item);
            }
        }
        ASSERT_EQ(days.size(), 30u);
        for (const DrawnItem& item : checked) {
            // Each checked item must lie in the smallest section around its centre, at least 16 in
            // from both sides, allowing half a point of rounding.
            const auto frame = frame_of(items, item);
            ASSERT_TRUE(frame) << item.label << item.id;
            EXPECT_TRUE(inside_inner_edge(item, *frame))
                << item.label << item.id << " spans " << item.min.x << "-" << item.max.x << " in a frame of "
                << frame->min.x << "-" << frame->max.x;
        }

        // Seven columns of one width, 12 apart, from the frame's left inner edge to its right.
        const auto calendar = frame_of(items, days[0]);
        ASSERT_TRUE(calendar);
        const float cell = days[0].max.x - days[0].min.x;
        for (std::size_t n = 0; n < days.size(); ++n) {
            // n is the day minus 1; adding 2 for the Tuesday start gives the column, so the 1st
            // falls in column 2 and the 5th in column 6.
            const int column = static_cast<int>((n + 2) % 7);  // September 2026 starts on a Tuesday
            EXPECT_NEAR(days[n].max.x - days[n].min.x, cell, 0.5f) << days[n].label;
            // Each column starts 16 in from the frame's left, then adds the cell width plus the 12
            // gap per column, so the 1st sits at left + 16 + 2 × (cell + 12).
            EXPECT_NEAR(days[n].min.x, calendar->min.x + 16.0f + column * (cell + 12.0f), 0.5f) << days[n].label;
        }
        const DrawnItem saturday = days[4];  // the 5th
        // Saturday's cell, in column 6, must end at the right inner edge, so the seven columns
        // fill the frame exactly.
        EXPECT_NEAR(saturday.max.x, calendar->max.x - 16.0f, 0.5f);

        // "{} min" stays on one line at the row's right end.
        for (const char* text : {"90 min", "30 min"}) {
            const auto minutes = window.find(text, ItemKind::Label);
            ASSERT_TRUE(minutes) << text;
            // A height under one and a half times the font size means the label did not wrap.
            EXPECT_LT(minutes->max.y - minutes->min.y, minutes->font_size * 1.5f) << text;
            EXPECT_NEAR(minutes->max.x, frame_of(items, *minutes)->max.x - 16.0f, 1.0f) << text;
        }

        // The selected day's number is not drawn in the colour of the selection fill.
        const auto selected = window.find("1", ItemKind::Selectable);
        ASSERT_TRUE(selected && selected->selected);
        EXPECT_NE(selected->colour, kOrange);

        // The toolbar is one row at the start size; at the minimum it wraps, its last step
        // going to a second line.
        const auto channel_step = window.find("1  CHANNEL");
        const auto import_step = window.find("Import completed schedule...", ItemKind::Button);
        ASSERT_TRUE(channel_step && import_step);
        if (size.x < 1280.0f) {
            // In the narrow window the import button starts below the channel step; in the wide
            // one it starts above the step's bottom, on the same row.
            EXPECT_GT(import_step->min.y, channel_step->max.y);
        } else {
            EXPECT_LT(import_step->min.y, channel_step->max.y);
        }

        // A click in the gap between the calendar's frame and the day list's selects no day.
        const auto day_list = frame_of(items, *window.find("Tuesday, September 01"));
        ASSERT_TRUE(day_list);
        ASSERT_LT(calendar->max.x, day_list->min.x);
        const DrawnItem fifteenth = days[14];
        ASSERT_LT(fifteenth.max.y, size.y) << "the row is in view";
        // This item exists only for the click: it spans the space between the two frames at the
        // height of the 15th's row.
        DrawnItem gap;
        gap.min = ImVec2(calendar->max.x + 1.0f, fifteenth.min.y);
        gap.max = ImVec2(day_list->min.x - 1.0f, fifteenth.max.y);
        window.click_item(*state, gap);
        EXPECT_EQ(state->schedule_day, (LocalDate{2026, 9, 1}));
        // Nor does one on the frame's border beside Saturday's cell.
        gap.min.x = gap.max.x = calendar->max.x - 2.0f;
        window.click_item(*state, gap);
        EXPECT_EQ(state->schedule_day, (LocalDate{2026, 9, 1}));
    }
}

TEST_F(ScheduleBuilderTest, MonthButtonsMoveTheImportMonthAcrossYearEnds) {
    state->import_year = 2026;
    state->import_month = 12;
    ui.frame(*state);
    // Moving forward from December rolls the year, so 12/2026 becomes 1/2027, and moving back
    // returns to 12/2026.
    ASSERT_TRUE(ui.click(*state, "▶", ItemKind::Button));
    EXPECT_EQ(state->import_month, 1u);
    EXPECT_EQ(state->import_year, 2027);
    EXPECT_TRUE(ui.find("January 2027"));
    ASSERT_TRUE(ui.click(*state, "◀", ItemKind::Button));
    EXPECT_EQ(state->import_month, 12u);
    EXPECT_EQ(state->import_year, 2026);
    ASSERT_TRUE(ui.click(*state, "◀", ItemKind::Button));
    EXPECT_EQ(state->import_month, 11u);
    EXPECT_TRUE(ui.find("November 2026"));
    // The month buttons move only import_year and import_month, so the selected day stays on the
    // clock's date.
    EXPECT_EQ(state->schedule_day, (LocalDate{2026, 9, 1})) << "the selected day stays";
}

TEST_F(ScheduleBuilderTest, DayCellsAndTheDayList) {
    add_station("Station 1", 1);
    // With a broadcast name set, the combo shows that name followed by major and minor: KTLV  1.1.
    state->config.channels[0].broadcast_name = "KTLV";
    state->guide_events = {
        test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 30), "Evening News"),
        test_event("Station 1", at(2026, 9, 1, 6, 0), at(2026, 9, 1, 6, 30, 59), "Early"),
        test_event("Station 1", at(2026, 9, 1, 23, 30), at(2026, 9, 2, 0, 30), "Late"),
        test_event("Station 1", at(2026, 9, 1, 6, 0), at(2026, 9, 1, 5, 0), "Backwards"),
        test_event("Station 10", at(2026, 9, 2, 6, 0), at(2026, 9, 2, 7, 0), "Elsewhere"),
    };
    ui.frame(*state);
    // Four Station 1 programs start on the 1st; the Station 10 event is not counted for this
    // channel.
    const auto status = ui.find("4 programs are loaded for this channel. Select a date below to review or edit them.");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->colour, kGreen);
    EXPECT_EQ(ui.find_id("##schedule_builder_channel")->label, "KTLV  1.1");

    const auto first = ui.find("1", ItemKind::Selectable);
    EXPECT_TRUE(first->bold);
    EXPECT_EQ(first->colour, kWhite) << "the selected day's number stays readable on the orange selection";
    EXPECT_TRUE(first->selected);
    // The 3rd has no programs, so it is muted; adding one turns it orange and bold, and removing
    // it again restores the four-event day.
    EXPECT_EQ(ui.find("3", ItemKind::Selectable)->colour, kMuted);
    state->guide_events.push_back(test_event("Station 1", at(2026, 9, 3, 6, 0), at(2026, 9, 3, 7, 0), "Third"));
    ui.frame(*state);
    EXPECT_EQ(ui.find("3", ItemKind::Selectable)->colour, kOrange) << "a day with programs, not selected";
    EXPECT_TRUE(ui.find("3", ItemKind::Selectable)->bold);
    state->guide_events.pop_back();
    ui.frame(*state);
    EXPECT_EQ(first->hover_text, "4 guide events");
    const auto second = ui.find("2", ItemKind::Selectable);
    EXPECT_FALSE(second->bold);
    EXPECT_EQ(second->colour, kMuted);
    EXPECT_EQ(second->hover_text, "0 guide events") << "the program ending on the 2nd counts on the 1st only";

    EXPECT_TRUE(ui.find("Tuesday, September 01"));
    EXPECT_TRUE(ui.find("4 programs scheduled"));
    EXPECT_EQ(ui.find("1-1  KTLV")->colour, kOrange);
    // Sorted by start; equal starts keep their guide order.
    std::vector<std::string> titles;
    for (const DrawnItem& item : ui.items()) {
        if (item.kind == ItemKind::Selectable && item.id == "program")
            titles.push_back(item.label);
    }
    // Early and Backwards both start at 06:00 and keep their guide order; Evening News at 20:00
    // and Late at 23:30 follow.
    EXPECT_EQ(titles, (std::vector<std::string>{"Early", "Backwards", "Evening News", "Late"}));
    for (const char* text : {"08:00 PM – 09:30 PM", "90 min", "06:00 AM – 06:30 AM", "30 min",
                             "11:30 PM – 12:30 AM", "60 min", "-60 min"}) {
        EXPECT_TRUE(ui.find(text, ItemKind::Label)) << text;
    }
    EXPECT_EQ(ui.find("08:00 PM – 09:30 PM")->colour, kMuted);

    // Clicking a day cell sets schedule_day; the 2nd holds only the end of Late, so its list is
    // empty.
    ASSERT_TRUE(ui.click(*state, "2", ItemKind::Selectable));
    EXPECT_EQ(state->schedule_day, (LocalDate{2026, 9, 2}));
    EXPECT_TRUE(ui.find("Wednesday, September 02"));
    EXPECT_TRUE(ui.find("0 programs scheduled"));
    EXPECT_TRUE(ui.find("No guide data for this channel.")) << "Late is listed on its start day only";
}

TEST_F(ScheduleBuilderTest, ProgramOnAirHasOrangeTimes) {
    add_station("Station 1", 1);
    state->guide_events = {test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 0), "Now"),
                           test_event("Station 1", at(2026, 9, 1, 21, 0), at(2026, 9, 1, 22, 0), "Next")};
    // 1788294600 is 30,600 seconds after kTestNow's 12:00, which gives 20:30: Now, from 20:00 to
    // 21:00, is on air, and Next, starting at 21:00, is not yet.
    clock.set(1788294600);  // 20:30
    state->schedule_day.reset();  // today
    ui.frame(*state);
    EXPECT_EQ(ui.find("08:00 PM – 09:00 PM")->colour, kOrange);
    EXPECT_EQ(ui.find("09:00 PM – 10:00 PM")->colour, kMuted);
}

TEST_F(ScheduleBuilderTest, ChoosingAChannelShowsItFromTheNextFrame) {
    add_station("Station 1", 1);
    add_station("Station 2", 2);
    state->guide_events = {test_event("Station 2", at(2026, 9, 1, 8, 0), at(2026, 9, 1, 9, 0), "Second")};
    ui.frame(*state);
    // The combo is chosen by its shown label, the station name and 1.1; the new index then decides
    // which events the day list shows.
    ASSERT_TRUE(ui.choose(*state, "##schedule_builder_channel", "Station 2  1.1"));
    EXPECT_EQ(state->selected_channel_index, 1u);
    EXPECT_TRUE(ui.find("Second", ItemKind::Selectable));
}

TEST_F(ScheduleBuilderTest, RequestsAreAppliedAfterTheDayList) {
    add_station("Station 1", 1);
    std::vector<std::string> offered;
    // The replacement dialog records each suggested name and answers with that name in the test
    // folder, so both buttons write there without a real dialog.
    platform::set_file_dialog_for_tests([&](const platform::FileDialogRequest& request) {
        offered.push_back(request.suggested_name);
        return std::optional<std::filesystem::path>(appdata.dir() / request.suggested_name);
    });
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Blank template"));
    EXPECT_TRUE(std::filesystem::exists(appdata.dir() / "Tolvane-Weekly-Schedule-Template.xlsx"));
    ASSERT_TRUE(ui.click(*state, "Example schedule"));
    EXPECT_TRUE(std::filesystem::exists(appdata.dir() / "Tolvane-Demo-Schedule.xlsx"));
    EXPECT_EQ(state->status_message.rfind("Demo schedule saved to ", 0), 0u);
    // The replacement is removed before the test ends; two offered names mean one dialog per
    // button.
    platform::set_file_dialog_for_tests(nullptr);
    EXPECT_EQ(offered.size(), 2u);

    ASSERT_TRUE(ui.click(*state, "Import completed schedule..."));
    // The import button only sets import_dialog_open, and the import window is drawn because of
    // it.
    EXPECT_TRUE(state->import_dialog_open);
    EXPECT_TRUE(ui.find("Import Broadcast Schedule", ItemKind::Window));
}

}  // namespace
}  // namespace tolvane
