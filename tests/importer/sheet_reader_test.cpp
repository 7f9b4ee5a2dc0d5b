// The spreadsheet reader: the same grid in every workbook kind, sheet order,
// stored values, the used area and the cell texts.

#include "importer/sheet_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include <xlsxwriter.h>

#include "importer/weekly_grid.h"
#include "importer/weekly_grid_cells.h"
#include "sheet_test_workbooks.h"

namespace tolvane {
namespace {

using testing::TempFolder;

const std::filesystem::path fixtures = TOLVANE_FIXTURES_DIR;

// The mixed grid in all four kinds: .xlsx and .xlsb written now, .xls and .ods
// as converted once by a spreadsheet program and kept among the fixtures.
struct AllKinds {
    // Owns the written .xlsx and .xlsb files and deletes them on destruction, so the paths are
    // valid only while this object lives.
    TempFolder folder;
    std::vector<std::filesystem::path> paths;
    AllKinds() {
        const std::vector<testing::TestSheet> sheets{testing::mixed_fixture_grid(),
                                                     {"Notes", {{0, 0, std::string("Second sheet")}}}};
        testing::write_test_xlsx(folder.file("mixed-grid.xlsx"), sheets);
        testing::write_test_xlsb(folder.file("mixed-grid.xlsb"), sheets);
        // The .xlsx comes first because the tests treat paths[0] as the reference. The .xls and
        // .ods come from the fixtures folder; the other two come from the sheets just written.
        paths = {folder.file("mixed-grid.xlsx"), fixtures / "mixed-grid.xls", fixtures / "mixed-grid.ods",
                 folder.file("mixed-grid.xlsb")};
    }
};

// Every kind is imported with the same fixed request, so any difference between results can only
// come from reading the file.
Result<ImportResult> import_grid(const std::filesystem::path& path) {
    ImportRequest request{path, "Excel weekly grid", 2026, 9, "KTVN"};
    return read_weekly_grid(request);
}

TEST(SheetReaderKinds, SameGridImportsToIdenticalEventsFromEveryKind) {
    AllKinds kinds;
    // The reference is the .xlsx import; the loop compares it with itself as well as with the
    // three other kinds.
    const auto reference = import_grid(kinds.paths[0]);
    ASSERT_TRUE(reference.ok()) << reference.error();
    for (const auto& path : kinds.paths) {
        const auto result = import_grid(path);
        ASSERT_TRUE(result.ok()) << path << ": " << result.error();
        EXPECT_EQ(result->source, "Week Plan") << path;
        EXPECT_EQ(result->warnings, reference->warnings) << path;
        EXPECT_EQ(result->events, reference->events) << path;
    }
    // What the grid says, whatever the kind: 48 slots, four Sundays with a blank first cell.
    ASSERT_EQ(reference->warnings.size(), 4u);
    for (const auto& warning : reference->warnings) {
        EXPECT_EQ(warning, "Blank slot without a preceding program: Sun 00:00:00");
    }
    // Returns the first event whose title matches exactly, or nullptr, which is why each lookup is
    // asserted non-null before its start is read.
    auto find = [&](const std::string& title) -> const ScheduleEvent* {
        for (const auto& event : reference->events) {
            if (event.title == title) return &event;
        }
        return nullptr;
    };
    ASSERT_NE(find("Sign On"), nullptr);
    // Sign On sits in Sunday's second slot, whose "12:30" label has no AM or PM and so takes it
    // from the label above, giving minute 30.
    EXPECT_EQ(find("Sign On")->start.minute, 30);
    ASSERT_NE(find("Show 1 0"), nullptr);  // the 1:00 AM label is a time value
    EXPECT_EQ(find("Show 1 0")->start.hour, 1);
    ASSERT_NE(find("Show 12 0"), nullptr);  // noon as a time value
    EXPECT_EQ(find("Show 12 0")->start.hour, 12);
    ASSERT_NE(find("Show 13 0"), nullptr);  // "1:00PM"
    EXPECT_EQ(find("Show 13 0")->start.hour, 13);
    // The slot 40 label "8:00" is unmarked; the PM from an earlier label carries down, so 8
    // becomes hour 20.
    ASSERT_NE(find("Show 20 0"), nullptr);  // "8:00" after a PM label
    EXPECT_EQ(find("Show 20 0")->start.hour, 20);
    EXPECT_NE(find("News Weather"), nullptr);
    EXPECT_NE(find("Padded Title"), nullptr);
    // Tuesday's slot 20 holds the number 42.0, which still imports as an event titled by its text.
    EXPECT_NE(find("42"), nullptr);
}

TEST(SheetReaderKinds, SheetNamesComeInWorkbookOrder) {
    AllKinds kinds;
    for (const auto& path : kinds.paths) {
        const auto workbook = open_workbook(path);
        ASSERT_TRUE(workbook.ok()) << path << ": " << workbook.error();
        EXPECT_EQ(workbook->sheet_names, (std::vector<std::string>{"Week Plan", "Notes"})) << path;
        const auto notes = read_sheet(*workbook, 1);
        ASSERT_TRUE(notes.ok()) << notes.error();
        // The Notes sheet holds one cell at A1, so its used area is a single row.
        ASSERT_EQ(notes->rows.size(), 1u);
        EXPECT_EQ(cell_text(&*notes->rows[0][0]), "Second sheet");
    }
}

TEST(SheetReaderKinds, TimeCellsReadAsTheStoredFraction) {
    AllKinds kinds;
    for (const auto& path : kinds.paths) {
        const auto workbook = open_workbook(path);
        ASSERT_TRUE(workbook.ok()) << path;
        const auto grid = read_sheet(*workbook, 0);
        ASSERT_TRUE(grid.ok()) << path << ": " << grid.error();
        // Row 29 of the sheet holds noon as a time value.
        const auto& noon = grid->rows.at(28 - grid->first_row).at(0);
        ASSERT_TRUE(noon.has_value()) << path;
        EXPECT_EQ(noon->kind, SheetCellKind::DateTime) << path;
        // A time value keeps the DateTime kind and reads as its stored day fraction, not as clock
        // text, in all four kinds.
        EXPECT_EQ(cell_text(&*noon), "0.5") << path;
    }
}

TEST(SheetReaderUsedArea, StyledEmptyCellsDoNotWidenTheArea) {
    TempFolder folder;
    const auto path = folder.file("styled.xlsx");
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Grid");
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    // The two styled blanks at A1 and J10 carry a format but no value, so they must not pull the
    // area out to row 0, or to row 9 and column 9.
    worksheet_write_blank(sheet, 0, 0, bold);  // styled, no value
    worksheet_write_string(sheet, 2, 2, "first", nullptr);
    worksheet_write_number(sheet, 4, 3, 7, nullptr);
    worksheet_write_blank(sheet, 9, 9, bold);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    const auto opened = open_workbook(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    const auto grid = read_sheet(*opened, 0);
    ASSERT_TRUE(grid.ok()) << grid.error();
    // With the blanks ignored, the area runs from row 2 to row 4 and from column 2 to column 3,
    // hence width 2.
    EXPECT_EQ(grid->first_row, 2u);
    EXPECT_EQ(grid->first_column, 2u);
    EXPECT_EQ(grid->width, 2u);
    const auto rows = collect_grid_rows(*grid);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(cell_text(rows[0][0] ? &*rows[0][0] : nullptr), "first");
    // Row 3 holds nothing, so its entry is an empty vector rather than a row of empty cells.
    EXPECT_TRUE(rows[1].empty());
    // Row 4 keeps an empty slot for column 2, so the 7 lands at index 1, matching column 3.
    ASSERT_EQ(rows[2].size(), 2u);
    EXPECT_EQ(cell_text(&*rows[2][1]), "7");
}

TEST(SheetReaderCellText, ValuesReadAsTrimmedText) {
    struct Case {
        SheetCell cell;
        const char* text;
    };
    // Trimming covers Unicode spaces as well as ASCII ones. Numbers print in plain decimal with no
    // exponent, even 1e21 and 1.5e-7. A DateTime prints as its raw fraction, a Boolean 1 as true,
    // and an error keeps its code.
    const Case cases[] = {
        {{SheetCellKind::Text, "  Evening News \n", 0}, "Evening News"},
        {{SheetCellKind::Text, "\xC2\xA0\xE3\x80\x80", 0}, ""},  // no-break and ideographic spaces
        {{SheetCellKind::Number, "", 3}, "3"},
        {{SheetCellKind::Number, "", -2.25}, "-2.25"},
        {{SheetCellKind::Number, "", 0.1}, "0.1"},
        {{SheetCellKind::Number, "", 1e21}, "1000000000000000000000"},
        {{SheetCellKind::Number, "", 1.5e-7}, "0.00000015"},
        {{SheetCellKind::DateTime, "", 0.5}, "0.5"},
        {{SheetCellKind::DateTime, "", 46266.75}, "46266.75"},
        {{SheetCellKind::Boolean, "", 1}, "true"},
        {{SheetCellKind::Error, "#DIV/0!", 0}, "#DIV/0!"},
    };
    for (const auto& c : cases) EXPECT_EQ(cell_text(&c.cell), c.text) << c.text;
    EXPECT_EQ(cell_text(nullptr), "");
}

TEST(SheetReaderLabels, TimeLabelPatterns) {
    struct Case {
        const char* text;
        std::optional<GridTimeOfDay> time;
    };
    // A label needs h:mm with minutes below 60, an hour from 1 to 12, and an AM or PM suffix with
    // an optional space before it. 12 AM maps to hour 0 and 12 PM to hour 12, and any text after
    // the suffix rejects the label.
    const Case cases[] = {
        {"12:00 AM", GridTimeOfDay{0, 0}},   {"12:30 PM", GridTimeOfDay{12, 30}},
        {"1:05PM", GridTimeOfDay{13, 5}},    {"09:00 AM", GridTimeOfDay{9, 0}},
        {"11:59 PM", GridTimeOfDay{23, 59}}, {"13:00 PM", std::nullopt},
        {"0:30 AM", std::nullopt},           {"7:60 AM", std::nullopt},
        {"7 AM", std::nullopt},              {"7:00", std::nullopt},
        {"7:00 AMX", std::nullopt},          {"CENTRAL", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_grid_time_label(c.text), c.time) << c.text;
}

}  // namespace
}  // namespace tolvane
