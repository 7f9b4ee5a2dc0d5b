#pragma once
// Test helper: small workbooks described cell by cell and written as .xlsx
// (through libxlsxwriter) or .xlsb (BIFF12 records of our own, as no packaged
// tool writes that kind).

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace tolvane::testing {

struct TimeValue {
    double day_fraction = 0;  // stored as a number with a time-of-day format
};

struct TestCell {
    std::uint32_t row = 0;  // 0-based
    std::uint32_t column = 0;
    std::variant<std::string, double, TimeValue> value;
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

void write_test_xlsx(const std::filesystem::path& path, const std::vector<TestSheet>& sheets);
void write_test_xlsb(const std::filesystem::path& path, const std::vector<TestSheet>& sheets);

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
