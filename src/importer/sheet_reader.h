#pragma once
// The spreadsheet reader: opens .xlsx/.xlsm/.xlam, .xlsb, .xls/.xla and .ods
// workbooks, lists their sheet names in workbook order and reads one sheet's
// cells as stored values (no formatting applied; a date or time reads as the
// serial number the sheet stores for it, so noon is 0.5).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tolvane {

enum class WorkbookKind : std::uint8_t { Xlsx, Xlsb, Xls, Ods };

enum class SheetCellKind : std::uint8_t {
    Text,
    Number,
    DateTime,  // a number the sheet marks as a date and/or time of day
    Boolean,
    Error,     // an error value such as #DIV/0!, kept as its text
};

struct SheetCell {
    SheetCellKind kind = SheetCellKind::Text;
    std::string text;    // Text and Error cells
    double number = 0;   // Number and DateTime cells (serial days), Boolean as 0/1
};

// The used area of one sheet: the rectangle from the first to the last row and
// column that hold a value. `rows[r][c]` is the cell at rectangle row r and
// column c; each row lists cells only up to its last present one, so a shorter
// row means the cells to its right are missing.
struct SheetGrid {
    std::uint32_t first_row = 0;     // 0-based sheet row of rows[0]
    std::uint32_t first_column = 0;  // 0-based sheet column of every rows[r][0]
    std::uint32_t width = 0;         // columns of the rectangle
    std::vector<std::vector<std::optional<SheetCell>>> rows;
};

struct OdsContent;  // the parsed content.xml of an .ods workbook
struct XlsContent;  // the Workbook stream of an .xls workbook with its global records read

// An opened workbook: its kind, its sheet names in workbook order and what is
// needed to read a sheet later. The file is read whole when opened and kept.
struct Workbook {
    WorkbookKind kind = WorkbookKind::Xlsx;
    std::filesystem::path path;
    std::vector<std::string> sheet_names;
    std::string bytes;                    // the whole file
    std::vector<std::string> sheet_parts; // zip member of each sheet (xlsx, xlsb)
    bool date_1904 = false;               // xlsx, xlsb, xls: the 1904 date system
    std::shared_ptr<const OdsContent> ods_content;  // ods: content.xml, parsed once when opened
    std::shared_ptr<const XlsContent> xls_content;  // xls: the stream and its globals, read once when opened
};

// Opens a workbook. The kind follows the extension (xlsx, xlsm, xlam; xlsb;
// xls, xla; ods, ignoring ASCII case); any other name is tried as each kind in
// turn and fails with "Cannot detect file format" when none opens it. Failure
// texts are the reader's own description of what is wrong.
Result<Workbook> open_workbook(const std::filesystem::path& path);

// Reads the cells of the sheet at `index` of `sheet_names`.
Result<SheetGrid> read_sheet(const Workbook& workbook, std::size_t index);

// Shared by the kinds: builds the used area from loose cells (0-based sheet
// positions). Later cells at the same position replace earlier ones. Fails
// when the rows would hold more than `max_sheet_area_cells` cells, counting
// the missing ones between a row's first column and its last value.
struct PlacedCell {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    SheetCell cell;
};
// The loose cells as a reader collects them, in blocks of a fixed size: the
// list never copies itself to grow, and make_sheet_grid releases each block
// as soon as its cells have their place, so the cells are not held twice.
struct PlacedCells {
    static constexpr std::size_t block_size = 4096;
    std::vector<std::vector<PlacedCell>> blocks;

    void push_back(PlacedCell cell);
};
constexpr std::size_t max_sheet_area_cells = 8'000'000;
Result<SheetGrid> make_sheet_grid(PlacedCells cells);

}  // namespace tolvane
