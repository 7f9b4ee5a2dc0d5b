// The built-in template and demo workbooks: their content, and saving them
// through the save dialog with the status line and the log.

#include "importer/schedule_workbooks.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "importer/sheet_reader.h"
#include "importer/weekly_grid_cells.h"
#include "state/app_state.h"
#include "platform/file_dialog.h"
#include "sheet_test_workbooks.h"

namespace tolvane {
namespace {

using testing::TempFolder;

// Collects every message given to `record_log`. Each `DialogReplacement` clears it, so one case's
// log never leaks into the next.
std::vector<std::string> logged;
// Passed as the `OperationLogger`; it ignores the state and keeps only the message.
void record_log(AppState&, std::string_view message) { logged.emplace_back(message); }

// While alive, the save functions get `answer` instead of a real dialog, and every request they
// make is recorded. The hook captures `this`, so the destructor must clear it with an empty
// function before the object goes away.
struct DialogReplacement {
    std::vector<platform::FileDialogRequest> requests;
    explicit DialogReplacement(std::optional<std::filesystem::path> answer) {
        platform::set_file_dialog_for_tests([this, answer](const platform::FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        });
        logged.clear();
    }
    ~DialogReplacement() { platform::set_file_dialog_for_tests({}); }
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The status and log fields are patterns with one "{}" that `fill` replaces with the path or the
// system error text.
struct SaveCase {
    const char* name;
    void (*save)(AppState&, OperationLogger);
    const char* suggested;
    const char* saved_status;
    const char* saved_log;
    const char* failed_status;
    const char* failed_log;
    const char* first_title;
};

const SaveCase save_cases[] = {
    {"template", save_schedule_template_workbook, "Tolvane-Weekly-Schedule-Template.xlsx",
     "Schedule template saved to {}.", "SCHEDULE TEMPLATE SAVED — {}", "Could not save schedule template: {}",
     "TEMPLATE SAVE FAILED — {}", "Program 1"},
    {"demo", save_demo_schedule_workbook, "Tolvane-Demo-Schedule.xlsx", "Demo schedule saved to {}.",
     "DEMO SCHEDULE SAVED — {}", "Could not save demo schedule: {}", "DEMO SCHEDULE SAVE FAILED — {}",
     "Demo Program 1"},
};

// Replaces only the first "{}". Every pattern must contain one, since `find` would otherwise
// return npos, which `replace` rejects.
std::string fill(std::string pattern, const std::string& value) {
    return pattern.replace(pattern.find("{}"), 2, value);
}

// A cancelled dialog must leave the status text unchanged and log nothing. The single request must
// be a Save dialog with the suggested name, no title and only the xlsx filter.
TEST(ScheduleWorkbookSave, CancelledDialogChangesNothing) {
    for (const auto& c : save_cases) {
        DialogReplacement dialog(std::nullopt);
        AppState state;
        state.status_message = "before";
        c.save(state, record_log);
        EXPECT_EQ(state.status_message, "before") << c.name;
        EXPECT_TRUE(logged.empty()) << c.name;
        ASSERT_EQ(dialog.requests.size(), 1u);
        const auto& request = dialog.requests[0];
        EXPECT_EQ(request.kind, platform::FileDialogKind::Save);
        EXPECT_EQ(request.suggested_name, c.suggested);
        EXPECT_TRUE(request.title.empty());
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].name, "Excel workbook");
        EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"xlsx"});
    }
}

TEST(ScheduleWorkbookSave, SavedWorkbookReplacesAnExistingFileWhole) {
    for (const auto& c : save_cases) {
        TempFolder folder;
        const auto path = folder.file(c.suggested);
        // The old content is larger than any saved workbook, so leftover bytes would show in the
        // size check below.
        std::ofstream(path, std::ios::binary) << std::string(400000, 'x');  // longer than any workbook
        DialogReplacement dialog(path);
        AppState state;
        c.save(state, record_log);
        EXPECT_EQ(state.status_message, fill(c.saved_status, path.string())) << c.name;
        EXPECT_EQ(logged, std::vector<std::string>{fill(c.saved_log, path.string())}) << c.name;

        const std::string bytes = read_bytes(path);
        // A smaller file proves the save replaced the old content instead of writing over its
        // start.
        ASSERT_LT(bytes.size(), 400000u);
        // Every zip archive begins with "PK", and an xlsx workbook is a zip archive.
        EXPECT_EQ(bytes.substr(0, 2), "PK");
        const auto workbook = open_workbook(path);
        ASSERT_TRUE(workbook.ok()) << workbook.error();
        const auto grid = read_sheet(*workbook, 0);
        ASSERT_TRUE(grid.ok());
        // The cell at grid index (4, 1) must hold the workbook's first program title.
        EXPECT_EQ(cell_text(&*grid->rows.at(4).at(1)), c.first_title) << c.name;
    }
}

// The workbooks are fixed bytes: a save writes the chosen file and nothing else,
// also when the temporary folder is unusable, and two saves write the same bytes.
TEST(ScheduleWorkbookSave, SavesWriteOnlyTheChosenFileWithTheSameBytes) {
    for (const auto& c : save_cases) {
        TempFolder folder;
        const auto first = folder.file("first.xlsx");
        const auto second = folder.file("second.xlsx");
        const char* previous = std::getenv("TMPDIR");
        // The value is copied because `setenv` may reuse the storage that `getenv` pointed to.
        const std::string kept = previous != nullptr ? previous : "";
        ::setenv("TMPDIR", (folder.path / "missing" / "folder").c_str(), 1);
        for (const auto& path : {first, second}) {
            DialogReplacement dialog(path);
            AppState state;
            c.save(state, record_log);
            EXPECT_EQ(state.status_message, fill(c.saved_status, path.string())) << c.name;
        }
        // Restores the earlier value, or removes the variable if there was none.
        if (previous != nullptr) ::setenv("TMPDIR", kept.c_str(), 1);
        else ::unsetenv("TMPDIR");
        std::vector<std::string> names;
        // Only the two chosen files may be in the folder, with no temporary or backup files left
        // beside them.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"first.xlsx", "second.xlsx"})) << c.name;
        EXPECT_EQ(read_bytes(first), read_bytes(second)) << c.name;
    }
    // The bytes are the same on every call, and the demo bytes differ from the template's.
    const auto demo = schedule_workbook_bytes(ScheduleWorkbook::DemoSchedule);
    const auto again = schedule_workbook_bytes(ScheduleWorkbook::DemoSchedule);
    ASSERT_TRUE(demo.ok() && again.ok());
    EXPECT_EQ(*demo, *again);
    EXPECT_NE(*demo, *schedule_workbook_bytes(ScheduleWorkbook::WeeklyTemplate));
}

TEST(ScheduleWorkbookSave, WriteFailureIsReportedWithTheSystemText) {
    for (const auto& c : save_cases) {
        TempFolder folder;
        // The parent folder does not exist, so the write fails with ENOENT, whose text fills both
        // the status and the log pattern.
        DialogReplacement dialog(folder.file("no-such-folder") / c.suggested);
        AppState state;
        c.save(state, record_log);
        EXPECT_EQ(state.status_message, fill(c.failed_status, "No such file or directory")) << c.name;
        EXPECT_EQ(logged, std::vector<std::string>{fill(c.failed_log, "No such file or directory")}) << c.name;
    }
}

// Cell texts of a sheet as a (row, column) -> text lookup, 1-based like the sheet.
struct SheetTexts {
    SheetGrid grid;
    std::string at(int row, int column) const {
        // Converts the 1-based sheet position into indices into the grid, which starts at
        // `first_row` and `first_column`. A position before that start wraps around as an unsigned
        // number and so fails the size check below.
        const auto r = static_cast<std::size_t>(row - 1) - grid.first_row;
        const auto c = static_cast<std::size_t>(column - 1) - grid.first_column;
        // Positions outside the grid and empty cells both read as an empty string.
        if (r >= grid.rows.size() || c >= grid.rows[r].size() || !grid.rows[r][c]) return {};
        return cell_text(&*grid.rows[r][c]);
    }
};

// A failed read is recorded as a non-fatal failure and gives an empty grid, so later lookups
// return empty strings instead of crashing.
SheetTexts sheet_texts(const Workbook& workbook, std::size_t index) {
    auto grid = read_sheet(workbook, index);
    EXPECT_TRUE(grid.ok()) << grid.error();
    return {grid.ok() ? *grid : SheetGrid{}};
}

std::string zip_member(const std::string& bytes, const char* name) {
    zip_error_t error;
    zip_error_init(&error);
    // The last argument 0 tells libzip not to free the buffer, so `bytes` must outlive the
    // archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    std::string data;
    // An archive that does not open, or a member that does not exist, gives an empty string.
    if (archive == nullptr) return data;
    if (zip_file_t* file = zip_fopen(archive, name, 0)) {
        char buffer[8192];
        zip_int64_t got;
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(got));
        zip_fclose(file);
    }
    // Closes the read-only archive without writing anything back.
    zip_discard(archive);
    return data;
}

TEST(ScheduleWorkbookContent, SheetsCellsAndMergedRanges) {
    struct Case {
        ScheduleWorkbook which;
        const char* title;
        const char* note;
        const char* row5;
        const char* row6;
        const char* row52;
        const char* instructions_title;
        const char* step4;
        const char* closing;
    };
    const Case cases[] = {
        {ScheduleWorkbook::WeeklyTemplate, "Tolvane — Weekly Schedule Template",
         "Replace the sample program names. Leave a half-hour cell blank to continue the program from the "
         "previous row.",
         "Program 1", "", "", "How to Use This Template",
         "Do not delete or rename the Central, Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, or "
         "Saturday columns.",
         "Important: Tolvane uses blank schedule cells to continue the previous program. A blank at the "
         "beginning of a day will create a validation warning."},
        {ScheduleWorkbook::DemoSchedule, "Tolvane — Demo Schedule",
         "Import this station-neutral example to test the weekly schedule workflow. Replace the demo titles "
         "with your own programs when ready.",
         "Demo Program 1", "Demo Program 2", "Demo Program 24", "How to Use This Demo Schedule",
         "Each row represents 30 minutes. Leave the next cell blank when the same program continues for "
         "another half hour.",
         "Important: This file contains demonstration titles only. Replace them before using the schedule "
         "for a live station."},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto bytes = schedule_workbook_bytes(c.which);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        const auto path = folder.file("book.xlsx");
        std::ofstream(path, std::ios::binary) << *bytes;
        const auto workbook = open_workbook(path);
        ASSERT_TRUE(workbook.ok()) << workbook.error();
        // The sheets must be in this order, since the schedule is read from index 0.
        EXPECT_EQ(workbook->sheet_names, (std::vector<std::string>{"Schedule", "Instructions"}));

        const SheetTexts schedule = sheet_texts(*workbook, 0);
        EXPECT_EQ(schedule.at(1, 1), c.title);
        EXPECT_EQ(schedule.at(2, 1), c.note);
        const char* header[8] = {"Central", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        for (int column = 1; column <= 8; ++column) EXPECT_EQ(schedule.at(4, column), header[column - 1]);
        // Row 5 is 12:00 AM and each row adds half an hour. Row 28 is 23 half hours later, 11:30
        // AM, and row 52 is the 48th slot, 11:30 PM.
        EXPECT_EQ(schedule.at(5, 1), "12:00 AM");
        EXPECT_EQ(schedule.at(6, 1), "12:30 AM");
        EXPECT_EQ(schedule.at(7, 1), "1:00 AM");
        EXPECT_EQ(schedule.at(28, 1), "11:30 AM");
        EXPECT_EQ(schedule.at(29, 1), "12:00 PM");
        EXPECT_EQ(schedule.at(52, 1), "11:30 PM");
        for (int column = 2; column <= 8; ++column) {
            // The template fills only the first slot of each day and leaves rows 6 and 52 blank to
            // continue it; the demo has titles in all three.
            EXPECT_EQ(schedule.at(5, column), c.row5);
            EXPECT_EQ(schedule.at(6, column), c.row6);
            EXPECT_EQ(schedule.at(52, column), c.row52);
        }
        // The sheet has no rows after row 52.
        EXPECT_EQ(schedule.grid.rows.size() + schedule.grid.first_row, 52u);

        const SheetTexts instructions = sheet_texts(*workbook, 1);
        EXPECT_EQ(instructions.at(1, 1), c.instructions_title);
        EXPECT_EQ(instructions.at(3, 1), "Step");
        EXPECT_EQ(instructions.at(3, 2), "Instruction");
        // Steps 1 to 8 are in rows 4 to 11, under the header in row 3.
        for (int step = 1; step <= 8; ++step) EXPECT_EQ(instructions.at(3 + step, 1), std::to_string(step));
        EXPECT_EQ(instructions.at(4, 2), "Open the Schedule sheet. Keep the sheet first in the workbook.");
        EXPECT_EQ(instructions.at(7, 2), c.step4);
        EXPECT_EQ(instructions.at(12, 1), c.closing);

        // Texts stand directly in their cells; step numbers are numeric cells.
        const std::string schedule_xml = zip_member(*bytes, "xl/worksheets/sheet1.xml");
        const std::string instructions_xml = zip_member(*bytes, "xl/worksheets/sheet2.xml");
        // No cell in the schedule sheet refers to the shared strings table. The table still
        // exists, empty, and the workbook relationships still point to it.
        EXPECT_EQ(schedule_xml.find("t=\"s\""), std::string::npos);
        EXPECT_NE(zip_member(*bytes, "xl/sharedStrings.xml").find("uniqueCount=\"0\""), std::string::npos);
        EXPECT_NE(zip_member(*bytes, "xl/_rels/workbook.xml.rels").find("Target=\"sharedStrings.xml\""),
                  std::string::npos);
        // The title and note rows are merged across columns A to H, the full width of the
        // schedule.
        EXPECT_NE(schedule_xml.find("<mergeCell ref=\"A1:H1\"/><mergeCell ref=\"A2:H2\"/>"), std::string::npos);
        EXPECT_NE(instructions_xml.find("<mergeCell ref=\"A1:F1\"/><mergeCell ref=\"A12:F12\"/>"), std::string::npos);
        // Cell A4 (step 1) is a styled cell whose value is the number 1.
        EXPECT_NE(instructions_xml.find("<c r=\"A4\" s="), std::string::npos);
        EXPECT_NE(instructions_xml.find("<v>1</v>"), std::string::npos);
        // Grid lines are hidden on the schedule sheet, and the styles name the Carlito font.
        EXPECT_NE(schedule_xml.find("showGridLines=\"0\""), std::string::npos);
        EXPECT_NE(zip_member(*bytes, "xl/styles.xml").find("Carlito"), std::string::npos);
    }
}

}  // namespace
}  // namespace tolvane
