// The Schedule Builder page driven through real frames: channel choice, month calendar,
// day list, the workbook and import requests, and the program click.

#include <gtest/gtest.h>

#include <filesystem>

#include "page_test_env.h"
#include "pages/operations/schedule_builder_page.h"
#include "platform/file_dialog.h"

namespace tolvane {
namespace {

const ImU32 kOrange = rgb(255, 132, 0);
const ImU32 kGreen = rgb(90, 224, 160);
const ImU32 kMuted = rgb(151, 178, 201);

class ScheduleBuilderTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        state->current_page = Page::ScheduleBuilder;
    }
    void add_station(const std::string& name, std::uint16_t number) {
        state->config.channels.push_back(test_channel(name, number));
        state->config.output_routes.push_back(test_route(name, "239.1.1." + std::to_string(number)));
    }
};

TEST_F(ScheduleBuilderTest, NoChannels) {
    state->selected_channel_index = 4;
    ui.frame(*state);
    EXPECT_EQ(state->selected_channel_index, 0u);
    EXPECT_EQ(ui.find_id("##schedule_builder_channel")->label, "No channel configured");
    const auto status = ui.find(
        "No schedule has been imported for this channel yet. Download a file, complete it, then import it here.");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->colour, kOrange);
    EXPECT_TRUE(ui.find("Tuesday, September 01"));
    EXPECT_TRUE(ui.find("0 programs scheduled"));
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
        EXPECT_EQ(calendar_leading_blanks(c.year, c.month), c.blanks);
        state->import_year = c.year;
        state->import_month = static_cast<std::uint32_t>(c.month);
        ui.frame(*state);
        EXPECT_TRUE(ui.find(std::to_string(c.days), ItemKind::Selectable));
        EXPECT_FALSE(ui.find(std::to_string(c.days + 1), ItemKind::Selectable));
        // The 1st stands under its weekday letter (Sunday first: S M T W T F S). A day cell's
        // box reaches half the horizontal spacing of 12 left of its text.
        std::vector<DrawnItem> letter_items;
        for (const DrawnItem& item : ui.items()) {
            if (item.kind == ItemKind::Label && item.label.size() == 1 && std::string("SMTWF").find(item.label) != std::string::npos)
                letter_items.push_back(item);
        }
        ASSERT_EQ(letter_items.size(), 7u);
        const auto first = ui.find("1", ItemKind::Selectable);
        EXPECT_NEAR(first->min.x + 6.0f, letter_items[static_cast<std::size_t>(c.blanks)].min.x, 0.5f);
        if (c.blanks > 0) {
            EXPECT_GT(first->min.x, letter_items[0].min.x + 1.0f);
        }
    }
}

TEST_F(ScheduleBuilderTest, MonthButtonsMoveTheImportMonthAcrossYearEnds) {
    state->import_year = 2026;
    state->import_month = 12;
    ui.frame(*state);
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
    EXPECT_EQ(state->schedule_day, (LocalDate{2026, 9, 1})) << "the selected day stays";
}

TEST_F(ScheduleBuilderTest, DayCellsAndTheDayList) {
    add_station("Station 1", 1);
    state->config.channels[0].broadcast_name = "KTLV";
    state->guide_events = {
        test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 30), "Evening News"),
        test_event("Station 1", at(2026, 9, 1, 6, 0), at(2026, 9, 1, 6, 30, 59), "Early"),
        test_event("Station 1", at(2026, 9, 1, 23, 30), at(2026, 9, 2, 0, 30), "Late"),
        test_event("Station 1", at(2026, 9, 1, 6, 0), at(2026, 9, 1, 5, 0), "Backwards"),
        test_event("Station 10", at(2026, 9, 2, 6, 0), at(2026, 9, 2, 7, 0), "Elsewhere"),
    };
    ui.frame(*state);
    const auto status = ui.find("4 programs are loaded for this channel. Select a date below to review or edit them.");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->colour, kGreen);
    EXPECT_EQ(ui.find_id("##schedule_builder_channel")->label, "KTLV  1.1");

    const auto first = ui.find("1", ItemKind::Selectable);
    EXPECT_TRUE(first->bold);
    EXPECT_EQ(first->colour, kOrange);
    EXPECT_TRUE(first->selected);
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
    EXPECT_EQ(titles, (std::vector<std::string>{"Early", "Backwards", "Evening News", "Late"}));
    for (const char* text : {"08:00 PM – 09:30 PM", "90 min", "06:00 AM – 06:30 AM", "30 min",
                             "11:30 PM – 12:30 AM", "60 min", "-60 min"}) {
        EXPECT_TRUE(ui.find(text, ItemKind::Label)) << text;
    }
    EXPECT_EQ(ui.find("08:00 PM – 09:30 PM")->colour, kMuted);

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
    ASSERT_TRUE(ui.choose(*state, "##schedule_builder_channel", "Station 2  1.1"));
    EXPECT_EQ(state->selected_channel_index, 1u);
    EXPECT_TRUE(ui.find("Second", ItemKind::Selectable));
}

TEST_F(ScheduleBuilderTest, RequestsAreAppliedAfterTheDayList) {
    add_station("Station 1", 1);
    std::vector<std::string> offered;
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
    platform::set_file_dialog_for_tests(nullptr);
    EXPECT_EQ(offered.size(), 2u);

    ASSERT_TRUE(ui.click(*state, "Import completed schedule..."));
    EXPECT_TRUE(state->import_dialog_open);
    EXPECT_TRUE(ui.find("Import Broadcast Schedule", ItemKind::Window));
}

}  // namespace
}  // namespace tolvane
