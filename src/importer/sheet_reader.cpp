#include "importer/sheet_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "config/text.h"
#include "importer/sheet_kinds.h"
#include "platform/paths.h"

namespace tolvane {
namespace {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno != 0 ? errno : ENOENT));
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return fail(std::strerror(EISDIR));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(std::strerror(errno != 0 ? errno : EIO));
    return bytes;
}

std::optional<WorkbookKind> kind_from_extension(const std::filesystem::path& path) {
    const std::string extension = ascii_lower(platform::path_to_utf8(path.extension()));
    if (extension == ".xlsx" || extension == ".xlsm" || extension == ".xlam") return WorkbookKind::Xlsx;
    if (extension == ".xlsb") return WorkbookKind::Xlsb;
    if (extension == ".xls" || extension == ".xla") return WorkbookKind::Xls;
    if (extension == ".ods") return WorkbookKind::Ods;
    return std::nullopt;
}

Result<Workbook> open_as(WorkbookKind kind, const std::filesystem::path& path, const std::string& bytes) {
    switch (kind) {
    case WorkbookKind::Xlsx: return open_xlsx_workbook(path, bytes);
    case WorkbookKind::Xlsb: return open_xlsb_workbook(path, bytes);
    case WorkbookKind::Xls: return open_xls_workbook(path, bytes);
    case WorkbookKind::Ods: return open_ods_workbook(path, bytes);
    }
    return fail("Cannot detect file format");
}

}  // namespace

Result<Workbook> open_workbook(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return fail(bytes.error());
    if (const auto kind = kind_from_extension(path)) return open_as(*kind, path, *bytes);
    for (const WorkbookKind kind :
         {WorkbookKind::Xlsx, WorkbookKind::Xlsb, WorkbookKind::Xls, WorkbookKind::Ods}) {
        auto workbook = open_as(kind, path, *bytes);
        if (workbook) return workbook;
    }
    return fail("Cannot detect file format");
}

Result<SheetGrid> read_sheet(const Workbook& workbook, std::size_t index) {
    if (index >= workbook.sheet_names.size()) return fail("there is no such worksheet");
    switch (workbook.kind) {
    case WorkbookKind::Xlsx: return read_xlsx_sheet(workbook, index);
    case WorkbookKind::Xlsb: return read_xlsb_sheet(workbook, index);
    case WorkbookKind::Xls: return read_xls_sheet(workbook, index);
    case WorkbookKind::Ods: return read_ods_sheet(workbook, index);
    }
    return fail("there is no such worksheet");
}

Result<SheetGrid> make_sheet_grid(std::vector<PlacedCell> cells) {
    // An empty text is no value: it neither widens the used area nor shows.
    std::erase_if(cells, [](const PlacedCell& placed) {
        return placed.cell.kind == SheetCellKind::Text && placed.cell.text.empty();
    });
    SheetGrid grid;
    if (cells.empty()) return grid;
    std::stable_sort(cells.begin(), cells.end(), [](const PlacedCell& a, const PlacedCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::uint32_t first_row = cells.front().row, last_row = cells.back().row;
    std::uint32_t first_column = cells.front().column, last_column = cells.front().column;
    for (const auto& placed : cells) {
        first_column = std::min(first_column, placed.column);
        last_column = std::max(last_column, placed.column);
    }
    // Each row holds its cells up to its last present one; a few values far
    // right on many rows would otherwise take memory for every cell between.
    std::size_t held = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i + 1 == cells.size() || cells[i + 1].row != cells[i].row) {
            held += cells[i].column - first_column + 1;
            if (held > max_sheet_area_cells) return fail("the worksheet's used area is too large");
        }
    }
    grid.first_row = first_row;
    grid.first_column = first_column;
    grid.width = last_column - first_column + 1;
    grid.rows.resize(static_cast<std::size_t>(last_row - first_row) + 1);
    for (auto& placed : cells) {
        auto& row = grid.rows[placed.row - first_row];
        const std::size_t column = placed.column - first_column;
        if (row.size() <= column) row.resize(column + 1);
        row[column] = std::move(placed.cell);  // a later duplicate replaces an earlier one
    }
    return grid;
}

}  // namespace tolvane
