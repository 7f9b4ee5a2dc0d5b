#pragma once
// Test helper: small workbooks described cell by cell and written as .xlsx
// (through libxlsxwriter), .xlsb (BIFF12 records of our own, as no packaged
// tool writes that kind) or .xls (a compound file with BIFF8 records of our
// own, in the layouts a reader must cope with).

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace tolvane::testing {

struct TimeValue {
    double day_fraction = 0;  // stored as a number with a time-of-day format
    std::string format = "h:mm AM/PM";
};

// A formula cell with its cached result (text, or a number shown with the
// time format when `time` is set).
struct FormulaValue {
    std::string formula;  // as typed, "=C5"
    std::variant<std::string, double> result;
    bool time = false;
};

struct TestCell {
    std::uint32_t row = 0;  // 0-based
    std::uint32_t column = 0;
    std::variant<std::string, double, TimeValue, FormulaValue> value;
};

struct TestSheet {
    std::string name;
    std::vector<TestCell> cells;
};

// The weekly grid shape with a header row ("Central", Sunday..Saturday) in
// row 4 and one label per half hour below it; `programs(slot, day)` gives the
// text of each program cell (empty for none).
TestSheet weekly_grid_sheet(const std::string& name, const std::vector<std::string>& labels,
                            std::string (*programs)(int slot, int day));

// The grid behind tests/fixtures/mixed-grid.{xlsx,xls,ods}: labels as text with
// and without AM/PM, with and without the blank, and as time values; a blank
// first Sunday cell, a two-line cell, a number cell and padded texts.
TestSheet mixed_fixture_grid();

// A weekly grid built on formulas, as stations keep them: the first label is a
// time value and each one below it is "=A5+1/48"; Sunday, Monday and Saturday
// hold a program on every full hour, and Tuesday to Friday copy Monday's cell
// of the row ("=C5"). A second sheet "Durations" holds 1.25 shown as [hh]:mm
// and 2.75 shown as h:mm.
std::vector<TestSheet> formula_grid_workbook();

void write_test_xlsx(const std::filesystem::path& path, const std::vector<TestSheet>& sheets);
void write_test_xlsb(const std::filesystem::path& path, const std::vector<TestSheet>& sheets);

// How write_test_xls lays the workbook out: the longest record (longer shared
// string tables are split into CONTINUE records, also inside a string), texts
// as LABEL records in place of the shared string table, runs of whole numbers
// as MULRK records, rich-text runs on every shared string, and the Workbook
// stream kept in the container's mini stream.
struct XlsLayout {
    std::size_t max_record = 8224;
    bool label_records = false;
    bool mulrk = false;
    bool rich_strings = false;
    bool mini_stream = false;
};
std::string test_xls_bytes(const std::vector<TestSheet>& sheets, const XlsLayout& layout = {});
void write_test_xls(const std::filesystem::path& path, const std::vector<TestSheet>& sheets,
                    const XlsLayout& layout = {});

// An .ods workbook of one sheet whose table holds the given markup of
// table:table-row elements as it stands: texts may hold any bytes, and
// repeated rows and cells stay repeated. `text_cell` makes the markup of one
// text cell.
void write_test_ods(const std::filesystem::path& path, const std::string& sheet_name, const std::string& table_rows);
std::string ods_text_cell(const std::string& text, unsigned repeated = 1);

// A fresh folder for one test, removed with the object.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path path;
    std::filesystem::path file(const std::string& name) const { return path / name; }
};

}  // namespace tolvane::testing
