// The weekly grid import: slots, meridiem inference, laying onto the month,
// warnings, and the failure of an import that yields nothing.

#include "importer/weekly_grid.h"

#include <gtest/gtest.h>

#include <fstream>

#include "importer/schedule_workbooks.h"
#include "sheet_test_workbooks.h"

namespace tolvane {
namespace {

using testing::TempFolder;
using testing::TestSheet;
using testing::TimeValue;

// The 48 labels of a full day, "12:00 AM", "12:30 AM" through "11:30 PM". For slot 27, hour24 is
// 13 and hour12 is 1, giving "1:30 PM". Slot 0 and slot 24 both read as hour 12, which gives
// "12:00 AM" and "12:00 PM".
std::vector<std::string> standard_labels() {
    std::vector<std::string> labels;
    for (int slot = 0; slot < 48; ++slot) {
        const int hour24 = slot / 2;
        const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
        labels.push_back(std::to_string(hour12) + (slot % 2 ? ":30 " : ":00 ") + (hour24 < 12 ? "AM" : "PM"));
    }
    return labels;
}

// A program on each even slot named by its hour, with a blank odd slot below it, so every program
// lasts one hour. Slot 42 gives "Show 21".
std::string hourly_programs(int slot, int) { return slot % 2 == 0 ? "Show " + std::to_string(slot / 2) : ""; }

// Builds a LocalDateTime with zero seconds and zero in its last field.
LocalDateTime dt(int y, int mo, int d, int h, int mi) {
    return LocalDateTime{y, static_cast<std::uint8_t>(mo), static_cast<std::uint8_t>(d),
                         static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(mi), 0, 0};
}

Result<ImportResult> import_file(const std::filesystem::path& path, int year, unsigned month) {
    ImportRequest request;
    request.path = path;
    request.format = "Excel weekly grid";
    request.year = year;
    request.month = month;
    request.channel = "WTVN-1";
    return read_weekly_grid(request);
}

// The workbook is written to a temporary folder that goes away on return. The import's result is
// built before the folder is destroyed, so the file exists for the whole read.
Result<ImportResult> import_sheets(const std::vector<TestSheet>& sheets, int year = 2026, unsigned month = 9) {
    TempFolder folder;
    const auto path = folder.file("grid.xlsx");
    testing::write_test_xlsx(path, sheets);
    return import_file(path, year, month);
}

// Writes one of the built-in workbooks under an .xlsx name chosen by which one it is.
std::filesystem::path write_builtin(const TempFolder& folder, ScheduleWorkbook which) {
    const auto bytes = schedule_workbook_bytes(which);
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    const auto path = folder.file(which == ScheduleWorkbook::DemoSchedule ? "demo.xlsx" : "template.xlsx");
    std::ofstream(path, std::ios::binary) << *bytes;
    return path;
}

// 48 slots × 30 dates = 1440 events. Titles repeat every 24 slots, so slot 25 (12:30 PM) is "Demo
// Program 2". Events must come sorted by start and span September exactly, from its first midnight
// to October's.
TEST(WeeklyGridBuiltIn, DemoGivesFortyEightHalfHourProgramsOnEveryDateOfTheMonth) {
    TempFolder folder;
    const auto result = import_file(write_builtin(folder, ScheduleWorkbook::DemoSchedule), 2026, 9);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->source, "Schedule");
    EXPECT_TRUE(result->warnings.empty());
    ASSERT_EQ(result->events.size(), 1440u);
    for (std::size_t i = 0; i < result->events.size(); ++i) {
        const ScheduleEvent& event = result->events[i];
        EXPECT_EQ(event.channel, "WTVN-1");
        EXPECT_EQ(naive_seconds(event.end) - naive_seconds(event.start), 1800);
        const int slot = event.start.hour * 2 + event.start.minute / 30;
        EXPECT_EQ(event.title, "Demo Program " + std::to_string(slot % 24 + 1));
        EXPECT_EQ(event.weekday, weekday_of(event.start.date()));
        if (i > 0) {
            EXPECT_LE(result->events[i - 1].start, event.start);
        }
    }
    EXPECT_EQ(result->events.front().start, dt(2026, 9, 1, 0, 0));
    EXPECT_EQ(result->events.back().end, dt(2026, 10, 1, 0, 0));
}

// The year is a leap year, so the month has 29 dates. The title number is the hour plus one, from
// "Program 1" at midnight to "Program 24" at 23:00.
TEST(WeeklyGridBuiltIn, TemplateGivesTwentyFourOneHourProgramsPerDate) {
    TempFolder folder;
    const auto result = import_file(write_builtin(folder, ScheduleWorkbook::WeeklyTemplate), 2024, 2);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->warnings.empty());
    ASSERT_EQ(result->events.size(), 29u * 24u);  // February of a leap year
    for (const ScheduleEvent& event : result->events) {
        EXPECT_EQ(naive_seconds(event.end) - naive_seconds(event.start), 3600);
        EXPECT_EQ(event.title, "Program " + std::to_string(event.start.hour + 1));
    }
}

TEST(WeeklyGridSlots, FortySevenSlotsWarnAndTheSlotBeforeTheGapRunsToTheNextSlot) {
    auto labels = standard_labels();
    // Index 3 after the erase is now "2:00 AM", and the programs lambda numbers slots by that
    // shifted index.
    labels.erase(labels.begin() + 3);  // no 1:30 AM row
    const auto result = import_sheets({testing::weekly_grid_sheet("Week", labels, [](int slot, int) {
        return "P" + std::to_string(slot);
    })});
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_FALSE(result->warnings.empty());
    EXPECT_EQ(result->warnings.front(), "Expected 48 half-hour rows but found 47.");
    EXPECT_EQ(result->warnings.size(), 1u);
    // Every date still gets all 47 programs. Only the program before the gap grows, because each
    // program ends at the next row's label time.
    EXPECT_EQ(result->events.size(), 30u * 47u);
    // Slot 2 (1:00 AM) now runs to 2:00 AM.
    EXPECT_EQ(result->events[2].title, "P2");
    EXPECT_EQ(result->events[2].start, dt(2026, 9, 1, 1, 0));
    EXPECT_EQ(result->events[2].end, dt(2026, 9, 1, 2, 0));
}

TEST(WeeklyGridSlots, BlankFirstSundayCellWarnsOncePerSundayOfTheMonth) {
    // August 2026 has five Sundays (2, 9, 16, 23, 30).
    const auto result = import_sheets({testing::weekly_grid_sheet("Week", standard_labels(), [](int slot, int day) {
        return (day == 0 && slot < 2) ? std::string() : "P" + std::to_string(slot);
    })}, 2026, 8);
    ASSERT_TRUE(result.ok()) << result.error();
    // Warnings come in date order, two per Sunday.
    ASSERT_EQ(result->warnings.size(), 10u);  // 00:00 and 00:30 on each Sunday
    for (int sunday = 0; sunday < 5; ++sunday) {
        EXPECT_EQ(result->warnings[static_cast<std::size_t>(2 * sunday)],
                  "Blank slot without a preceding program: Sun 00:00:00");
        EXPECT_EQ(result->warnings[static_cast<std::size_t>(2 * sunday + 1)],
                  "Blank slot without a preceding program: Sun 00:30:00");
    }
    // Since nothing covers 00:00 to 01:00 on those Sundays, the first Sunday's events all start at
    // 1:00 or later.
    for (const auto& event : result->events) {
        if (event.start.day == 2 && event.start.month == 8) {
            EXPECT_EQ(event.weekday, Weekday::Sun);
            EXPECT_GE(event.start, dt(2026, 8, 2, 1, 0));
        }
    }
}

// Only "12:00 AM" (slot 0) and "12:00 PM" (slot 24) carry a meridiem. Every label below takes the
// one above it, so slot 26, "1:00", reads as 13:00, exactly as the fully marked grid gives, and no
// warning is raised.
TEST(WeeklyGridSlots, UnmarkedLabelsTakeTheMeridiemOfTheNearestMarkedLabelAbove) {
    std::vector<std::string> labels;
    for (int slot = 0; slot < 48; ++slot) {
        const int hour24 = slot / 2;
        const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
        std::string label = std::to_string(hour12) + (slot % 2 ? ":30" : ":00");
        if (slot == 0) label += " AM";
        if (slot == 24) label += " PM";
        labels.push_back(label);
    }
    const auto inferred = import_sheets({testing::weekly_grid_sheet("Week", labels, hourly_programs)});
    const auto marked = import_sheets({testing::weekly_grid_sheet("Week", standard_labels(), hourly_programs)});
    ASSERT_TRUE(inferred.ok()) << inferred.error();
    ASSERT_TRUE(marked.ok());
    EXPECT_TRUE(inferred->warnings.empty());
    EXPECT_EQ(inferred->events, marked->events);
}

TEST(WeeklyGridSlots, NoteRowContainingAmResetsTheMeridiemToMorning) {
    // "Example" holds AM; the unmarked 1:00 below it reads as 1:00 AM.
    TestSheet sheet{"Week", {{0, 0, std::string("12:00 PM")}, {0, 1, std::string("Noon")},
                             {1, 0, std::string("Example")},
                             {2, 0, std::string("1:00")}, {2, 1, std::string("Late")}}};
    // Without the note row, the "1:00" would inherit PM from "12:00 PM". Sorted by start, the 1:00
    // AM program "Late" then comes before "Noon".
    const auto result = import_sheets({sheet});
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_FALSE(result->events.empty());
    EXPECT_EQ(result->events.front().title, "Late");
    EXPECT_EQ(result->events.front().start, dt(2026, 9, 6, 1, 0));  // first Sunday
}

TEST(WeeklyGridSlots, RepeatedLabelGivesAProgramEndingAtItsStartAndCentralKeepsTheMeridiem) {
    // 12:00 PM, a "CENTRAL" row (skipped, the afternoon flag kept), then 1:00
    // twice: the first 1:00 PM program ends where it starts.
    TestSheet sheet{"Week", {{0, 0, std::string("12:00 PM")}, {0, 1, std::string("Noon")},
                             {1, 0, std::string("CENTRAL")}, {1, 1, std::string("Header")},
                             {2, 0, std::string("1:00")}, {2, 1, std::string("First")},
                             {3, 0, std::string("1:00")}, {3, 1, std::string("Second")}}};
    // Three time rows against the expected 48 give the row-count warning first.
    const auto result = import_sheets({sheet});
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_FALSE(result->warnings.empty());
    EXPECT_EQ(result->warnings[0], "Expected 48 half-hour rows but found 3.");
    ASSERT_EQ(result->events.size(), 4u * 3u);  // only Sunday is filled: four Sundays in September 2026
    EXPECT_EQ(result->events[0].title, "Noon");
    // "Noon" ends at 13:00, the start of the next label, which is the first "1:00".
    EXPECT_EQ(result->events[0].end, dt(2026, 9, 6, 13, 0));
    EXPECT_EQ(result->events[1].title, "First");
    EXPECT_EQ(result->events[1].start, dt(2026, 9, 6, 13, 0));
    // The second "1:00" has the same time as the first, so the first program ends where it starts
    // instead of being dropped.
    EXPECT_EQ(result->events[1].end, dt(2026, 9, 6, 13, 0));
    EXPECT_EQ(result->events[2].title, "Second");
    // The last row of the grid runs to the end of its date.
    EXPECT_EQ(result->events[2].end, dt(2026, 9, 7, 0, 0));
}

TEST(WeeklyGridSlots, TimeValueLabelsReadLikeTheSameTimeTypedAsText) {
    auto with_time_values = testing::weekly_grid_sheet("Week", standard_labels(), hourly_programs);
    for (auto& cell : with_time_values.cells) {
        if (cell.column == 0 && cell.row >= 4) {
            // The time value is the slot's fraction of a day, derived from the row number. Row 31
            // (slot 27) becomes 27/48 = 0.5625, or 13:30, the same time as the text label "1:30
            // PM".
            cell.value = TimeValue{static_cast<double>(cell.row - 4) / 48.0};
        }
    }
    const auto text_labels = import_sheets({testing::weekly_grid_sheet("Week", standard_labels(), hourly_programs)});
    const auto value_labels = import_sheets({with_time_values});
    ASSERT_TRUE(text_labels.ok());
    ASSERT_TRUE(value_labels.ok()) << value_labels.error();
    EXPECT_TRUE(value_labels->warnings.empty());
    EXPECT_EQ(value_labels->events, text_labels->events);
}

TEST(WeeklyGridSlots, DayTextsAreJoinedOnOneLineAndBlankCellsContinueTheProgram) {
    TestSheet sheet = testing::weekly_grid_sheet("Week", standard_labels(), [](int slot, int) -> std::string {
        // A two-line cell gives one title with its lines joined by a space.
        if (slot == 0) return "News\nWeather";
        // Spaces alone count as a blank cell, so this cell continues the program above.
        if (slot == 1) return "   ";
        // Outer spaces are dropped and inner runs shrink to one space.
        if (slot == 2) return "  Late   Movie ";
        return slot == 46 ? "Night" : "";
    });
    const auto result = import_sheets({sheet});
    ASSERT_TRUE(result.ok()) << result.error();
    // Three programs per date: the joined one, "Late Movie" filling the empty slots up to 23:00,
    // and "Night".
    ASSERT_EQ(result->events.size(), 30u * 3u);
    EXPECT_EQ(result->events[0].title, "News Weather");
    EXPECT_EQ(result->events[0].end, dt(2026, 9, 1, 1, 0));  // the blank-only 00:30 cell continues it
    EXPECT_EQ(result->events[1].title, "Late Movie");
    EXPECT_EQ(result->events[1].end, dt(2026, 9, 1, 23, 0));
    EXPECT_EQ(result->events[2].title, "Night");
    EXPECT_EQ(result->events[2].start, dt(2026, 9, 1, 23, 0));
    EXPECT_EQ(result->events[2].end, dt(2026, 9, 2, 0, 0));  // never into the next date
    EXPECT_EQ(result->events[3].start, dt(2026, 9, 2, 0, 0));
}

TEST(WeeklyGridSlots, RowsAfterMidnightInAGridStartingAtSixBelongToTheSameDate) {
    auto labels = standard_labels();
    // Index 0 is now 6:00 AM. Index i holds the label of original slot (i + 12) % 48, so index 36
    // is 12:00 AM, index 35 is 11:30 PM and index 47 is 5:30 AM.
    std::rotate(labels.begin(), labels.begin() + 12, labels.end());  // 6:00 AM ... 5:30 AM
    const auto result = import_sheets({testing::weekly_grid_sheet("Week", labels, [](int slot, int) {
        return "P" + std::to_string(slot);
    })});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->warnings.empty());
    const auto& events = result->events;
    // The first event of September 1 is the 00:00 row (slot 36), running to 00:30.
    EXPECT_EQ(events[0].title, "P36");
    // The grid's rows after midnight start on the same date as its 6:00 AM rows, and sorting puts
    // the 00:00 row first.
    EXPECT_EQ(events[0].start, dt(2026, 9, 1, 0, 0));
    EXPECT_EQ(events[0].end, dt(2026, 9, 1, 0, 30));
    // 11:30 PM (slot 35) ends at the next date's midnight; so does 5:30 AM, the last slot.
    for (const auto& event : events) {
        if (event.start.day != 1) continue;
        if (event.title == "P35" || event.title == "P47") {
            // P35 is followed in the grid by the 12:00 AM row, whose time is earlier than its own,
            // and P47 is the grid's last row. Both end at the date's closing midnight.
            EXPECT_EQ(event.end, dt(2026, 9, 2, 0, 0)) << event.title;
        }
    }
}

TEST(WeeklyGridSlots, GridMayStartAnywhereOnTheSheet) {
    // Moving every cell down 5 rows and right 2 columns must not change a single event, so the
    // grid's position is found from its contents.
    TestSheet sheet = testing::weekly_grid_sheet("Week", standard_labels(), hourly_programs);
    for (auto& cell : sheet.cells) {
        cell.row += 5;
        cell.column += 2;  // labels in column C
    }
    const auto shifted = import_sheets({sheet});
    const auto plain = import_sheets({testing::weekly_grid_sheet("Week", standard_labels(), hourly_programs)});
    ASSERT_TRUE(shifted.ok()) << shifted.error();
    EXPECT_EQ(shifted->events, plain->events);
}

// A day cell's title is bounded by its length once it is UTF-8 and on one
// line: every date of the month gets a copy of it. Bytes that are no UTF-8
// count as the three bytes of the replacement character they become.
TEST(WeeklyGridTitles, TitlesAreBoundedByTheirLengthOnceMadeUtf8) {
    TempFolder folder;
    const std::string ff(1, '\xFF');
    const std::string replacement = "\xEF\xBF\xBD";
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    // A failure names the slot of the day cell, here Monday 00:00 because the third ODS cell is in
    // Monday's column, together with its byte count after conversion.
    const auto too_long = [](std::size_t bytes) {
        return "Could not read worksheet: the title at Mon 00:00:00 is " + std::to_string(bytes) +
               " bytes long, more than the 4096 bytes a program title may have";
    };
    struct Case {
        const char* name;
        std::string cell;
        std::string title;    // when it imports
        std::string failure;  // when it does not
    } cases[] = {
        {"longest", std::string(4096, 'x'), std::string(4096, 'x'), ""},
        {"one byte longer", std::string(4097, 'x'), "", too_long(4097)},
        {"no UTF-8, longest", repeat(ff, 1365), repeat(replacement, 1365), ""},
        {"no UTF-8, longer", repeat(ff, 1366), "", too_long(4098)},
        {"spaces of every kind", "  Late\xC2\xA0\xE3\x80\x80 Movie\xE2\x80\xA8", "Late Movie", ""},
    };
    for (const auto& c : cases) {
        const auto path = folder.file("titles.ods");
        // One ODS row: a "12:00 AM" label, "Sun" in the Sunday cell and the test text in the
        // Monday cell. With a single row, each program runs the whole day.
        testing::write_test_ods(path, "Week",
                                "<table:table-row>" + testing::ods_text_cell("12:00 AM") + testing::ods_text_cell("Sun") +
                                    testing::ods_text_cell(c.cell) + "</table:table-row>");
        const auto result = import_file(path, 2026, 9);
        if (c.failure.empty()) {
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
            ASSERT_EQ(result->events.size(), 8u) << c.name;  // four Sundays and four Mondays, all day
            // September 2026 has four Sundays (6, 13, 20, 27) and four Mondays (7, 14, 21, 28).
            // Sorted by start, index 1 is the first Monday.
            EXPECT_EQ(result->events[1].title, c.title) << c.name;    // Monday, September 7
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error(), c.failure) << c.name;
        }
    }
}

TEST(WeeklyGridFailures, NothingToImportFailsAndReplacesNothing) {
    const auto grid = testing::weekly_grid_sheet("Schedule", standard_labels(), hourly_programs);
    const TestSheet instructions{"Instructions", {{0, 0, std::string("How to use")}, {2, 0, std::string("Step")},
                                                  {3, 0, 1.0}, {3, 1, std::string("Open the sheet.")}}};
    struct Case {
        const char* name;
        std::vector<TestSheet> sheets;
        unsigned month;
    };
    // Months outside 1 to 12, a first sheet with no time labels (the import reads the first sheet,
    // not the grid behind it) and a grid with no programs all end in the same message.
    const Case cases[] = {
        {"month 13", {grid}, 13},
        {"month 0", {grid}, 0},
        {"instructions sheet first", {instructions, grid}, 9},
        {"only blank day cells", {testing::weekly_grid_sheet("Week", standard_labels(), [](int, int) {
             return std::string();
         })}, 9},
    };
    for (const auto& c : cases) {
        const auto result = import_sheets(c.sheets, 2026, c.month);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), "No valid schedule events were found in this file.") << c.name;
    }
}

TEST(WeeklyGridFailures, FilesThatAreNoWorkbookFailToOpen) {
    TempFolder folder;
    const auto missing = import_file(folder.file("missing.xlsx"), 2026, 9);
    // The text after the prefix is the system's message for a missing file.
    EXPECT_EQ(missing.error(), "Could not open workbook: No such file or directory");

    std::ofstream(folder.file("schedule.dat")) << "start,end,title\n";
    EXPECT_EQ(import_file(folder.file("schedule.dat"), 2026, 9).error(),
              "Could not open workbook: Cannot detect file format");

    // Only the prefix is checked here, as the rest of the message comes from the archive reader.
    std::ofstream(folder.file("schedule.xlsx")) << "not a zip";
    const auto not_zip = import_file(folder.file("schedule.xlsx"), 2026, 9);
    EXPECT_EQ(not_zip.error().rfind("Could not open workbook: ", 0), 0u) << not_zip.error();
}

TEST(WeeklyGridFailures, AWorkbookWithAnUnknownExtensionIsStillRecognised) {
    TempFolder folder;
    const auto grid = testing::weekly_grid_sheet("Week", standard_labels(), hourly_programs);
    // The workbook kind is found from the bytes, not the extension. An .xlsx and an .xlsb saved
    // under foreign extensions must both import.
    testing::write_test_xlsx(folder.file("grid.download"), {grid});
    testing::write_test_xlsb(folder.file("grid.bin"), {grid});
    EXPECT_TRUE(import_file(folder.file("grid.download"), 2026, 9).ok());
    EXPECT_TRUE(import_file(folder.file("grid.bin"), 2026, 9).ok());
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(WeeklyGridDispatch, GridAndUnknownFormatNamesReadTheWorkbook) {
    testing::TempFolder folder;
    const auto path = folder.file("grid.xlsx");
    testing::write_test_xlsx(path, {testing::weekly_grid_sheet("Week", standard_labels(), hourly_programs)});
    // A name of another import format, or one that is not known, still reads the file as a
    // workbook. The source is the sheet's name, and hourly_programs gives 24 events on each of the
    // 30 dates.
    for (const char* format : {"Excel weekly grid", "xmltv", "Spreadsheet"}) {
        const auto result = import_schedule(ImportRequest{path, format, 2026, 9, "WTVN-1"});
        ASSERT_TRUE(result.ok()) << format << ": " << result.error();
        EXPECT_EQ(result->source, "Week") << format;
        EXPECT_EQ(result->events.size(), 30u * 24u) << format;
    }
    // The failure of an import that yields nothing comes back through import_schedule unchanged.
    const auto nothing = import_schedule(ImportRequest{path, "Excel weekly grid", 2026, 13, "WTVN-1"});
    EXPECT_EQ(nothing.error(), "No valid schedule events were found in this file.");
}

}  // namespace
}  // namespace tolvane
