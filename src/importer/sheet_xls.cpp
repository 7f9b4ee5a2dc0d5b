// Legacy binary workbooks (.xls, .xla) through libfreexl. The library hands
// dates and times back as text; the stored serial number is rebuilt from it.

#include <freexl.h>

#include <memory>

#include "importer/sheet_kinds.h"
#include "importer/sheet_package.h"
#include "importer/sheet_serial.h"

namespace tolvane {
namespace {

struct FreexlCloser {
    void operator()(const void* handle) const {
        if (handle != nullptr) freexl_close(handle);
    }
};
using FreexlHandle = std::unique_ptr<const void, FreexlCloser>;

std::string freexl_error_text(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "not enough memory to read the workbook";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return "not an Excel 97-2003 workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "the file holds no workbook stream";
    case FREEXL_CRAFTED_FILE: return "the workbook is corrupt";
    default: return "not a readable Excel 97-2003 workbook (error " + std::to_string(code) + ")";
    }
}

Result<FreexlHandle> open_handle(const std::filesystem::path& path) {
    const void* raw = nullptr;
    const int code = freexl_open(path.c_str(), &raw);
    FreexlHandle handle(raw);
    if (code != FREEXL_OK) return fail(freexl_error_text(code));
    unsigned int obfuscated = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &obfuscated) == FREEXL_OK &&
        obfuscated == FREEXL_BIFF_OBFUSCATED) {
        return fail("the workbook is password protected");
    }
    return handle;
}

}  // namespace

Result<Workbook> open_xls_workbook(const std::filesystem::path& path) {
    auto handle = open_handle(path);
    if (!handle) return fail(handle.error());
    Workbook workbook;
    workbook.kind = WorkbookKind::Xls;
    workbook.path = path;
    unsigned int count = 0;
    if (freexl_get_info(handle->get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        return fail("the worksheet list cannot be read");
    }
    unsigned int date_mode = FREEXL_BIFF_DATEMODE_1900;
    freexl_get_info(handle->get(), FREEXL_BIFF_DATEMODE, &date_mode);
    workbook.date_1904 = date_mode == FREEXL_BIFF_DATEMODE_1904;
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle->get(), static_cast<unsigned short>(i), &name) != FREEXL_OK) {
            return fail("the worksheet list cannot be read");
        }
        workbook.sheet_names.emplace_back(name != nullptr ? name : "");
    }
    return workbook;
}

Result<SheetGrid> read_xls_sheet(const Workbook& workbook, std::size_t index) {
    if (index > 0xFFFF) return fail("there is no such worksheet");
    auto handle = open_handle(workbook.path);
    if (!handle) return fail(handle.error());
    const void* raw = handle->get();
    if (freexl_select_active_worksheet(raw, static_cast<unsigned short>(index)) != FREEXL_OK) {
        return fail("the worksheet cannot be selected");
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK) {
        return fail("the worksheet's size cannot be read");
    }
    std::vector<PlacedCell> cells;
    SheetCellBudget budget;
    for (unsigned int row = 0; row < rows && row < max_sheet_rows; ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(raw, row, column, &value) != FREEXL_OK) {
                return fail("a cell cannot be read");
            }
            SheetCell cell;
            switch (value.type) {
            case FREEXL_CELL_NULL: continue;
            case FREEXL_CELL_INT:
                cell.kind = SheetCellKind::Number;
                cell.number = value.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                cell.kind = SheetCellKind::Number;
                cell.number = value.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell.text = value.value.text_value != nullptr ? value.value.text_value : "";
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                const auto serial = serial_from_iso_text(
                    value.value.text_value != nullptr ? value.value.text_value : "", workbook.date_1904);
                if (!serial) return fail("a date cell holds an invalid date");
                cell.kind = SheetCellKind::DateTime;
                cell.number = *serial;
                break;
            }
            default: continue;
            }
            if (auto kept = budget.take(cell); !kept) return fail(kept.error());
            cells.push_back({row, column, std::move(cell)});
        }
    }
    return make_sheet_grid(std::move(cells));
}

}  // namespace tolvane
