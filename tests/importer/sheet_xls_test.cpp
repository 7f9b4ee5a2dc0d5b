// The legacy binary workbook reader (.xls): formula results, time values as
// stored, and the record and container layouts real files use.

#include <gtest/gtest.h>

#include <fstream>

#include "importer/sheet_reader.h"
#include "importer/weekly_grid.h"
#include "importer/weekly_grid_cells.h"
#include "sheet_test_workbooks.h"

namespace tolvane {
namespace {

using testing::TempFolder;
using testing::TestSheet;
using testing::XlsLayout;

// Folder of the checked-in fixture files, handed to the build as TOLVANE_FIXTURES_DIR.
const std::filesystem::path fixtures = TOLVANE_FIXTURES_DIR;

// Every import in this file asks for the same month, September 2026, on channel "KTVN", so the
// events of two files can be compared directly.
Result<ImportResult> import_grid(const std::filesystem::path& path) {
    return read_weekly_grid(ImportRequest{path, "Excel weekly grid", 2026, 9, "KTVN"});
}

// formula-grid.xls is formula_grid_workbook() saved once by a spreadsheet
// program as Excel 97-2003, with every formula calculated and stored.
TEST(SheetXlsFormulas, WeekdayCopyGridImportsLikeItsXlsxTwin) {
    TempFolder folder;
    const auto sheets = testing::formula_grid_workbook();
    testing::write_test_xlsx(folder.file("grid.xlsx"), sheets);
    testing::write_test_xls(folder.file("grid.xls"), sheets);
    // The .xlsx copy of the same sheets is the reference that both .xls files must match event for
    // event.
    const auto twin = import_grid(folder.file("grid.xlsx"));
    ASSERT_TRUE(twin.ok()) << twin.error();
    EXPECT_TRUE(twin->warnings.empty());
    // 24 one-hour programs on each of the 30 dates of September.
    ASSERT_EQ(twin->events.size(), 720u);
    // The stored fixture and a freshly written .xls go through the same checks. The source is the
    // first sheet's name, "Weekly".
    for (const auto& path : {fixtures / "formula-grid.xls", folder.file("grid.xls")}) {
        const auto result = import_grid(path);
        ASSERT_TRUE(result.ok()) << path << ": " << result.error();
        EXPECT_EQ(result->source, "Weekly") << path;
        EXPECT_TRUE(result->warnings.empty()) << path << ": " << result->warnings.size() << " warnings";
        EXPECT_EQ(result->events, twin->events) << path;
    }
    // The copied weekday cells carry Monday's titles; the labels' times come from the formulas.
    std::size_t tuesday_evenings = 0;
    // September 2026 starts on a Tuesday, so it has five Tuesdays (1, 8, 15, 22, 29). Each of them
    // must carry the 21:00 program copied from Monday by "=C5", ending at 22:00 on the next
    // label's time.
    for (const auto& event : twin->events) {
        if (event.weekday == Weekday::Tue && event.start.hour == 21) {
            EXPECT_EQ(event.title, "Weekday Show 21");
            EXPECT_EQ(event.end.hour, 22);
            ++tuesday_evenings;
        }
    }
    EXPECT_EQ(tuesday_evenings, 5u);
}

TEST(SheetXlsTimes, TimeValuesReadAsTheStoredNumberWholeDaysIncluded) {
    TempFolder folder;
    testing::write_test_xls(folder.file("grid.xls"), testing::formula_grid_workbook());
    for (const auto& path : {fixtures / "formula-grid.xls", folder.file("grid.xls")}) {
        const auto workbook = open_workbook(path);
        ASSERT_TRUE(workbook.ok()) << path << ": " << workbook.error();
        ASSERT_EQ(workbook->sheet_names, (std::vector<std::string>{"Weekly", "Durations"}));
        // Sheet 1 is "Durations". Its two values must come back as the stored numbers, whole days
        // included. 1.25 stays 1.25 although its time of day alone would be 0.25, and the kind is
        // still DateTime because of the time formats.
        const auto grid = read_sheet(*workbook, 1);
        ASSERT_TRUE(grid.ok()) << grid.error();
        ASSERT_EQ(grid->rows.size(), 2u) << path;
        ASSERT_TRUE(grid->rows[0][0] && grid->rows[1][0]) << path;
        EXPECT_EQ(grid->rows[0][0]->kind, SheetCellKind::DateTime) << path;  // [hh]:mm
        EXPECT_EQ(cell_text(&*grid->rows[0][0]), "1.25") << path;
        EXPECT_EQ(grid->rows[1][0]->kind, SheetCellKind::DateTime) << path;  // h:mm
        EXPECT_EQ(cell_text(&*grid->rows[1][0]), "2.75") << path;
    }
}

// Texts beyond Latin-1 are stored as two-byte characters; a long program
// name makes a shared string that runs across record boundaries.
std::vector<TestSheet> layout_sheets() {
    // Rows are 4 plus the slot index, below the grid's header row, so each added cell lands in a
    // program cell. Column 0 holds the labels and columns 1 to 7 hold Sunday to Saturday.
    TestSheet grid = testing::mixed_fixture_grid();
    grid.cells.push_back({4 + 7, 2, std::string("Ночные новости")});
    grid.cells.push_back({4 + 9, 2, std::string("Café Société")});
    // 300 + 5 + 200 = 505 UTF-8 bytes. The dash lies beyond Latin-1, so the text is stored with
    // two-byte characters and crosses record boundaries at the small record sizes.
    grid.cells.push_back({4 + 13, 5, std::string(300, 'L') + " \xE2\x80\x94 " + std::string(200, 'W')});
    // Three whole numbers side by side, one of them negative, make a run for the MULRK layout. The
    // 0.1 below is no whole number.
    grid.cells.push_back({4 + 15, 3, 7.0});
    grid.cells.push_back({4 + 15, 4, 8.0});
    grid.cells.push_back({4 + 15, 5, -9.0});
    grid.cells.push_back({4 + 17, 6, 0.1});
    // A second sheet checks that the sheet names survive every layout.
    return {grid, {"Notes", {{0, 0, std::string("Second sheet")}}}};
}

TEST(SheetXlsLayouts, EveryRecordLayoutReadsTheSameGridAsXlsx) {
    TempFolder folder;
    const auto sheets = layout_sheets();
    testing::write_test_xlsx(folder.file("grid.xlsx"), sheets);
    const auto reference = import_grid(folder.file("grid.xlsx"));
    ASSERT_TRUE(reference.ok()) << reference.error();
    struct Case {
        const char* name;
        XlsLayout layout;
    };
    // Every case rewrites the same path, so each import sees only that case's file. 23 and 31
    // bytes force CONTINUE records even in the middle of a string.
    const Case cases[] = {
        {"one shared string table record", {}},
        {"continuations everywhere, inside strings too", {.max_record = 23}},
        {"continuations with rich-text runs", {.max_record = 31, .rich_strings = true}},
        {"label records", {.label_records = true}},
        {"whole numbers in MULRK records", {.mulrk = true}},
    };
    for (const auto& c : cases) {
        const auto path = folder.file("grid.xls");
        testing::write_test_xls(path, sheets, c.layout);
        const auto result = import_grid(path);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
        // Warnings are compared as well as events, so a layout must not add or drop any message.
        EXPECT_EQ(result->warnings, reference->warnings) << c.name;
        EXPECT_EQ(result->events, reference->events) << c.name;
        const auto workbook = open_workbook(path);
        ASSERT_TRUE(workbook.ok());
        EXPECT_EQ(workbook->sheet_names, (std::vector<std::string>{"Week Plan", "Notes"})) << c.name;
    }
}

// The whole workbook is small enough to sit in the mini stream. The file-size bound shows that the
// container stayed small.
TEST(SheetXlsLayouts, SmallWorkbookInTheMiniStreamReads) {
    TempFolder folder;
    const std::vector<TestSheet> sheets{
        {"Tiny", {{0, 0, std::string("12:00 AM")}, {0, 1, std::string("Überall")}, {1, 0, 2.5}, {1, 1, 123456789.0}}}};
    const auto path = folder.file("tiny.xls");
    testing::write_test_xls(path, sheets, {.mini_stream = true});
    ASSERT_LT(std::filesystem::file_size(path), 4096u);
    const auto workbook = open_workbook(path);
    ASSERT_TRUE(workbook.ok()) << workbook.error();
    const auto grid = read_sheet(*workbook, 0);
    ASSERT_TRUE(grid.ok()) << grid.error();
    ASSERT_EQ(grid->rows.size(), 2u);
    EXPECT_EQ(cell_text(&*grid->rows[0][1]), "Überall");
    EXPECT_EQ(cell_text(&*grid->rows[1][0]), "2.5");
    EXPECT_EQ(cell_text(&*grid->rows[1][1]), "123456789");
}

TEST(SheetXlsKinds, OtherFilesAreNoExcel97Workbooks) {
    TempFolder folder;
    const auto path = folder.file("notes.xls");
    // A CSV line under an .xls name. The reader must reject it at the container check, and the
    // import keeps the reader's message behind its "Could not open workbook: " prefix.
    std::ofstream(path, std::ios::binary) << "Program,Start,End\n";
    const auto result = import_grid(path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "Could not open workbook: not a readable Excel 97-2003 workbook (the file is no compound file)");
}

}  // namespace
}  // namespace tolvane
