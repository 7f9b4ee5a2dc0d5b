/*
 * Opens a spreadsheet file by reading it whole and dispatching on its kind, and reads each sheet
 * through that same kind's reader. The kind comes from the extension, or else each kind is tried
 * in turn. make_sheet_grid turns the loose cells a reader gathers in PlacedCells into a SheetGrid
 * rectangle. It refuses areas that would take too much memory.
 */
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
    // errno is cleared so that a value left by earlier code is not reported; ENOENT and EIO are
    // used when the stream sets none.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno != 0 ? errno : ENOENT));
    std::error_code error;
    // A directory may open as a stream, so it is refused here; the error_code overload returns
    // false instead of throwing.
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
    // A known extension is final: a misnamed file fails with that kind's own text, and the other
    // kinds are not tried.
    if (const auto kind = kind_from_extension(path)) return open_as(*kind, path, *bytes);
    for (const WorkbookKind kind :
         {WorkbookKind::Xlsx, WorkbookKind::Xlsb, WorkbookKind::Xls, WorkbookKind::Ods}) {
        // The first kind to open the bytes wins, in the order listed; the other failures are
        // discarded.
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

void PlacedCells::push_back(PlacedCell cell) {
    // Each block is reserved to block_size when begun, so pushing never reallocates a block or
    // moves cells already held.
    if (blocks.empty() || blocks.back().size() == block_size) {
        blocks.emplace_back();
        blocks.back().reserve(block_size);
    }
    blocks.back().push_back(std::move(cell));
}

Result<SheetGrid> make_sheet_grid(PlacedCells cells) {
    const auto by_place = [](const PlacedCell& a, const PlacedCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    // An empty text is no value: it neither widens the used area nor shows.
    // Most sheets list their cells in order already.
    bool in_order = true;
    const PlacedCell* previous = nullptr;
    std::size_t count = 0;
    for (auto& block : cells.blocks) {
        std::erase_if(block, [](const PlacedCell& placed) {
            return placed.cell.kind == SheetCellKind::Text && placed.cell.text.empty();
        });
        for (const PlacedCell& placed : block) {
            // Each cell is compared with the one before it, across blocks; previous stays valid
            // because a block is not changed again once scanned.
            if (previous != nullptr && by_place(placed, *previous)) in_order = false;
            previous = &placed;
        }
        count += block.size();
    }
    SheetGrid grid;
    if (count == 0) return grid;
    if (!in_order) {
        std::vector<PlacedCell> all;
        all.reserve(count);
        for (auto& block : cells.blocks) {
            std::move(block.begin(), block.end(), std::back_inserter(all));
            std::vector<PlacedCell>().swap(block);
        }
        // stable_sort keeps cells at one position in collected order, so the later one is placed
        // last and replaces the earlier.
        std::stable_sort(all.begin(), all.end(), by_place);
        cells.blocks.clear();
        cells.blocks.push_back(std::move(all));
    }
    // Blocks left empty are removed so front() and back() name real cells; count is above zero, so
    // one block remains.
    std::erase_if(cells.blocks, [](const std::vector<PlacedCell>& block) { return block.empty(); });

    const std::uint32_t first_row = cells.blocks.front().front().row;
    const std::uint32_t last_row = cells.blocks.back().back().row;
    std::uint32_t first_column = cells.blocks.front().front().column;
    std::uint32_t last_column = first_column;
    for (const auto& block : cells.blocks) {
        for (const auto& placed : block) {
            first_column = std::min(first_column, placed.column);
            last_column = std::max(last_column, placed.column);
        }
    }
    // Each row holds its cells up to its last present one; a few values far
    // right on many rows would otherwise take memory for every cell between.
    std::size_t held = 0;
    const PlacedCell* row_last = nullptr;
    for (const auto& block : cells.blocks) {
        for (const auto& placed : block) {
            // Each row adds its last column minus first_column plus one: with first_column 2, a
            // row whose last value is at column 9 holds 8 cells.
            if (row_last != nullptr && placed.row != row_last->row) held += row_last->column - first_column + 1;
            row_last = &placed;
        }
    }
    held += row_last->column - first_column + 1;
    if (held > max_sheet_area_cells) return fail("the worksheet's used area is too large");

    grid.first_row = first_row;
    grid.first_column = first_column;
    grid.width = last_column - first_column + 1;
    grid.rows.resize(static_cast<std::size_t>(last_row - first_row) + 1);
    for (auto& block : cells.blocks) {
        for (auto& placed : block) {
            auto& row = grid.rows[placed.row - first_row];
            const std::size_t column = placed.column - first_column;
            if (row.size() <= column) row.resize(column + 1);
            row[column] = std::move(placed.cell);  // a later duplicate replaces an earlier one
        }
        std::vector<PlacedCell>().swap(block);  // released as soon as its cells are placed
    }
    return grid;
}

}  // namespace tolvane
