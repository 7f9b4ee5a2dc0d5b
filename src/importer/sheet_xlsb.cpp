// Binary workbooks (.xlsb): the same package layout as .xlsx with BIFF12
// record parts in place of the XML parts.

#include <map>
#include <optional>

#include "importer/sheet_biff12.h"
#include "importer/sheet_kinds.h"
#include "importer/sheet_package.h"
#include "importer/sheet_serial.h"

namespace tolvane {
namespace {

// Where the workbook part stands when no relationship names it, and what it must be.
const std::string kWorkbookPart = "xl/workbook.bin";
constexpr std::string_view kWorkbookSuffix = ".bin";
constexpr const char* kNoWorkbookPart = "the package has no binary workbook part";

// Fixes the binary workbook part's default name, suffix and error for the shared package lookup.
Result<OfficeWorkbookParts> locate_workbook_part(const std::string& bytes) {
    return locate_office_workbook(bytes, kWorkbookPart, kWorkbookSuffix, kNoWorkbookPart);
}

// Reads one named ZIP member of the package.
Result<std::string> read_part(const OfficeWorkbookParts& parts, const std::string& name) {
    return read_zip_member(parts.package, name);
}

}  // namespace

// Walks the workbook part's records. The properties flag sets the date system, and each sheet
// record adds a name and its relationship target, kept in parallel vectors by sheet index. Other
// records are ignored.
Result<Workbook> open_xlsb_workbook(const std::filesystem::path& path, std::string bytes) {
    Workbook workbook;
    workbook.kind = WorkbookKind::Xlsb;
    workbook.path = path;
    workbook.bytes = std::move(bytes);
    auto parts = locate_workbook_part(workbook.bytes);
    if (!parts) return fail(parts.error());
    auto data = read_part(*parts, parts->workbook_part);
    if (!data) return fail(data.error());
    Biff12Reader reader{*data};
    while (auto record = reader.next()) {
        Biff12Fields fields{record->payload};
        if (record->type == biff12::workbook_properties) {
            const auto flags = fields.u32();
            // Bit 0 selects the 1904 date system. An unreadable field leaves the default.
            if (flags) workbook.date_1904 = (*flags & 0x1) != 0;
        } else if (record->type == biff12::bundled_sheet) {
            fields.u32();  // visibility
            fields.u32();  // tab id
            const auto relationship_id = fields.nullable_wide_string();
            const auto name = fields.wide_string();
            if (!relationship_id || !name) return fail("the workbook part lists a broken sheet record");
            const std::string target = relationship_target_by_id(parts->relationships, *relationship_id);
            workbook.sheet_names.push_back(*name);
            workbook.sheet_parts.push_back(target);
        }
    }
    // A broken reader also ends the loop, so it is checked after the loop.
    if (reader.broken) return fail("the workbook part ends inside a record");
    return workbook;
}

// Reads the shared strings, then the styles, then the sheet's records on every call; nothing is
// cached between calls.
Result<SheetGrid> read_xlsb_sheet(const Workbook& workbook, std::size_t index) {
    auto parts = locate_office_sheet(workbook, index, kWorkbookPart, kWorkbookSuffix, kNoWorkbookPart);
    if (!parts) return fail(parts.error());
    const std::string& sheet_part = workbook.sheet_parts[index];

    // None for a string too long for any cell, which a cell may not refer to.
    std::vector<std::optional<std::string>> shared_strings;
    if (const auto* rel = find_relationship_by_type(parts->relationships, "sharedStrings")) {
        auto data = read_part(*parts, rel->target);
        if (!data) return fail(data.error());
        Biff12Reader reader{*data};
        while (auto record = reader.next()) {
            if (record->type != biff12::shared_string_item) continue;
            Biff12Fields fields{record->payload};
            fields.u8();  // rich-text and phonetic flags; the runs follow the plain text
            auto text = fields.wide_string();
            if (!text) return fail("the shared strings hold a broken item");
            // A string over max_cell_text_bytes is kept as none so that its position still counts.
            // It fails only if a cell refers to it.
            shared_strings.push_back(text->size() <= max_cell_text_bytes ? std::optional(std::move(*text))
                                                                          : std::nullopt);
        }
        if (reader.broken) return fail("the shared strings part ends inside a record");
    }

    std::vector<bool> date_styles;
    if (const auto* rel = find_relationship_by_type(parts->relationships, "styles")) {
        auto data = read_part(*parts, rel->target);
        if (!data) return fail(data.error());
        std::map<int, std::string> codes;
        std::vector<int> format_ids;
        // Only cell_format records between the begin and end of the cell formats block become
        // style indices.
        bool in_cell_formats = false;
        Biff12Reader reader{*data};
        while (auto record = reader.next()) {
            Biff12Fields fields{record->payload};
            if (record->type == biff12::number_format) {
                const auto id = fields.u16();
                const auto code = fields.wide_string();
                if (id && code) codes[*id] = *code;
            } else if (record->type == biff12::begin_cell_formats) {
                in_cell_formats = true;
            } else if (record->type == biff12::end_cell_formats) {
                in_cell_formats = false;
            } else if (record->type == biff12::cell_format && in_cell_formats) {
                fields.u16();  // parent style
                const auto id = fields.u16();
                // An unreadable id still takes a slot, as 0, so the later styles keep their
                // indices.
                format_ids.push_back(id ? *id : 0);
            }
        }
        if (reader.broken) return fail("the styles part ends inside a record");
        for (const int id : format_ids) {
            const auto code = codes.find(id);
            // A format id with no code of its own passes an empty code.
            date_styles.push_back(is_date_time_format(id, code == codes.end() ? "" : code->second));
        }
    }

    auto data = read_part(*parts, sheet_part);
    if (!data) return fail(data.error());
    PlacedCells cells;
    SheetCellBudget budget;
    // The row of the last row header. Each later cell record is placed in it.
    std::uint32_t row = 0;
    Biff12Reader reader{*data};
    while (auto record = reader.next()) {
        Biff12Fields fields{record->payload};
        if (record->type == biff12::row_header) {
            const auto number = fields.u32();
            if (!number || *number >= max_sheet_rows) return fail("a row number is out of range");
            row = *number;
            continue;
        }
        // Only types from cell_blank to formula_error are read as cells. Any other type in that
        // span falls to the switch's default and is skipped.
        if (record->type < biff12::cell_blank || record->type > biff12::formula_error) continue;
        const auto column = fields.u32();
        const auto style = fields.u32();
        if (!column || !style || *column >= max_sheet_columns) return fail("a cell record is broken");
        // The low 24 bits are the style index. For example, 0x01000005 gives 5.
        const std::uint32_t style_index = *style & 0xFFFFFFu;
        SheetCell cell;
        bool broken = false;
        switch (record->type) {
        case biff12::cell_blank: continue;
        case biff12::cell_rk: {
            const auto rk = fields.u32();
            // A failed read is reported after the switch, through `broken`.
            broken = !rk;
            cell.kind = SheetCellKind::Number;
            if (rk) cell.number = rk_number(*rk);
            break;
        }
        case biff12::cell_real:
        case biff12::formula_number: {
            const auto value = fields.f64();
            broken = !value;
            cell.kind = SheetCellKind::Number;
            if (value) cell.number = *value;
            break;
        }
        case biff12::cell_error:
        case biff12::formula_error: {
            const auto code = fields.u8();
            broken = !code;
            cell.kind = SheetCellKind::Error;
            if (code) cell.text = spreadsheet_error_text(*code);
            break;
        }
        case biff12::cell_bool:
        case biff12::formula_bool: {
            const auto value = fields.u8();
            broken = !value;
            cell.kind = SheetCellKind::Boolean;
            if (value) cell.number = *value != 0 ? 1 : 0;
            break;
        }
        case biff12::cell_string:
        case biff12::formula_string: {
            auto text = fields.wide_string();
            broken = !text;
            if (text) cell.text = std::move(*text);
            break;
        }
        case biff12::cell_shared_string: {
            const auto position = fields.u32();
            if (!position || *position >= shared_strings.size()) {
                return fail("a cell refers to a missing shared string");
            }
            // The string exists but is longer than a cell may hold.
            if (!shared_strings[*position]) return fail(cell_text_too_long);
            cell.text = *shared_strings[*position];
            break;
        }
        default: continue;
        }
        if (broken) return fail("a cell record is broken");
        // As in the .xls reader, a number in a date style becomes DateTime, and a style index
        // outside the table leaves it a Number.
        if (cell.kind == SheetCellKind::Number && style_index < date_styles.size() &&
            date_styles[style_index]) {
            cell.kind = SheetCellKind::DateTime;
        }
        // The first cell the budget refuses ends the sheet with the budget's error.
        if (auto kept = budget.take(cell); !kept) return fail(kept.error());
        cells.push_back({row, *column, std::move(cell)});
    }
    if (reader.broken) return fail("the worksheet part ends inside a record");
    return make_sheet_grid(std::move(cells));
}

}  // namespace tolvane
