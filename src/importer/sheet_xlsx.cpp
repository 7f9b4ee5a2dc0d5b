// Office Open XML workbooks (.xlsx, .xlsm, .xlam): workbook part, shared
// strings, number formats of the cell styles, and the worksheet cells.

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "importer/sheet_kinds.h"
#include "importer/sheet_package.h"
#include "importer/sheet_serial.h"

namespace tolvane {
namespace {

// Only the exact texts "1" and "true" count as set; any other text, in any case, and a missing
// attribute give false.
bool is_true_attribute(const pugi::xml_attribute& attribute) {
    const std::string_view value = attribute.value();
    return value == "1" || value == "true";
}

// Parses the whole text as a double after trimming blanks and tabs at both ends; an empty text,
// unread trailing characters or a range error give no value. from_chars takes no leading plus, so
// one is dropped first: " +2.5\t" reads as 2.5.
std::optional<double> parse_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A shared-string item: its plain text, or its rich-text runs joined; phonetic
// runs are not part of the text.
std::string string_item_text(const pugi::xml_node& item) {
    std::string text;
    // Walks only the direct children: a t element adds its text, each r run adds the text of its
    // own t, and any other child, phonetic runs among them, adds nothing.
    for (pugi::xml_node child : item.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = local_name(child);
        if (name == "t") {
            text += element_text(child);
        } else if (name == "r") {
            const pugi::xml_node run_text = child_by_local_name(child, "t");
            if (run_text) text += element_text(run_text);
        }
    }
    // Escapes are decoded once, over the joined text, not run by run.
    return decode_ooxml_escapes(text);
}

// Where the workbook part stands when no relationship names it, and what it must be.
const std::string kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kWorkbookSuffix = "";
constexpr const char* kNoWorkbookPart = "the package has no workbook part";

// Finds the workbook part using the xlsx default location and failure message.
Result<OfficeWorkbookParts> locate_workbook_part(const std::string& bytes) {
    return locate_office_workbook(bytes, kWorkbookPart, kWorkbookSuffix, kNoWorkbookPart);
}

}  // namespace

// Takes over the file bytes and fills the workbook record: the date system and, for each sheet
// element in document order, its name and the part its relationship id points to.
Result<Workbook> open_xlsx_workbook(const std::filesystem::path& path, std::string bytes) {
    Workbook workbook;
    workbook.kind = WorkbookKind::Xlsx;
    workbook.path = path;
    // The bytes are moved into the workbook before the package is located, so the package reads
    // the copy the workbook owns.
    workbook.bytes = std::move(bytes);
    auto parts = locate_workbook_part(workbook.bytes);
    if (!parts) return fail(parts.error());
    // A workbook part ending in .bin is refused here, since only the XML workbook part is parsed
    // below.
    if (parts->workbook_part.ends_with(".bin")) return fail("the package is a binary workbook");
    pugi::xml_document document;
    auto parsed = parse_xml_part(parts->package, parts->workbook_part, document);
    if (!parsed) return fail(parsed.error());
    const pugi::xml_node root = document.document_element();
    if (local_name(root) != "workbook") return fail("the workbook part has no workbook element");
    const pugi::xml_node properties = child_by_local_name(root, "workbookPr");
    // A missing workbookPr, or a date1904 that is not set, leaves date_1904 false.
    workbook.date_1904 = properties && is_true_attribute(properties.attribute("date1904"));
    const pugi::xml_node sheets = child_by_local_name(root, "sheets");
    // A missing sheets element gives an empty child range and so a workbook with no sheets.
    for (pugi::xml_node sheet : sheets.children()) {
        if (sheet.type() != pugi::node_element || local_name(sheet) != "sheet") continue;
        // The relationship id sits in its own namespace, so it is matched by local name rather
        // than by prefix.
        const std::string id = attribute_by_local_name(sheet, "id").value();
        const std::string target = relationship_target_by_id(parts->relationships, id);
        // Names and parts are pushed together, so index i of one belongs to index i of the other.
        workbook.sheet_names.push_back(sheet.attribute("name").value());
        workbook.sheet_parts.push_back(target);
    }
    return workbook;
}

// Reads one sheet in three passes: shared strings, then which styles are dates, then the cells,
// which refer back to both by index.
Result<SheetGrid> read_xlsx_sheet(const Workbook& workbook, std::size_t index) {
    auto parts = locate_office_sheet(workbook, index, kWorkbookPart, kWorkbookSuffix, kNoWorkbookPart);
    if (!parts) return fail(parts.error());
    const std::string& sheet_part = workbook.sheet_parts[index];

    // Each shared string as the cells that refer to it will hold it; none for
    // one too long for any cell, which a cell may not refer to.
    std::vector<std::optional<std::string>> shared_strings;
    // Without a shared-strings part the table stays empty, so any cell of type s then fails.
    if (const auto* rel = find_relationship_by_type(parts->relationships, "sharedStrings")) {
        pugi::xml_document document;
        auto parsed = parse_xml_part(parts->package, rel->target, document);
        if (!parsed) return fail(parsed.error());
        // Only si elements take a slot, so a cell's index counts si items alone.
        for (pugi::xml_node item : document.document_element().children()) {
            if (item.type() == pugi::node_element && local_name(item) == "si") {
                shared_strings.push_back(cell_text_as_utf8(string_item_text(item)));
            }
        }
    }

    // Which cell styles show their number as a date or time.
    std::vector<bool> date_styles;
    if (const auto* rel = find_relationship_by_type(parts->relationships, "styles")) {
        pugi::xml_document document;
        auto parsed = parse_xml_part(parts->package, rel->target, document);
        if (!parsed) return fail(parsed.error());
        const pugi::xml_node root = document.document_element();
        std::map<int, std::string> codes;
        for (pugi::xml_node format : child_by_local_name(root, "numFmts").children()) {
            if (format.type() == pugi::node_element && local_name(format) == "numFmt") {
                // A numFmt with no readable id is filed under -1; a repeated id keeps the last
                // code.
                codes[format.attribute("numFmtId").as_int(-1)] = format.attribute("formatCode").value();
            }
        }
        // Each xf is pushed in order, so date_styles[n] answers for the style a cell names with
        // s="n".
        for (pugi::xml_node xf : child_by_local_name(root, "cellXfs").children()) {
            if (xf.type() != pugi::node_element || local_name(xf) != "xf") continue;
            // An xf without numFmtId is taken as format 0.
            const int id = xf.attribute("numFmtId").as_int(0);
            const auto code = codes.find(id);
            date_styles.push_back(is_date_time_format(id, code == codes.end() ? "" : code->second));
        }
    }

    pugi::xml_document document;
    auto parsed = parse_xml_part(parts->package, sheet_part, document);
    if (!parsed) return fail(parsed.error());
    const pugi::xml_node data = child_by_local_name(document.document_element(), "sheetData");
    PlacedCells cells;
    SheetCellBudget budget;
    std::uint32_t next_row = 0;
    for (pugi::xml_node row : data.children()) {
        if (row.type() != pugi::node_element || local_name(row) != "row") continue;
        // A row without r follows the previous one: a row r="3" and then an unnumbered row land at
        // indexes 2 and 3.
        std::uint32_t row_index = next_row;
        if (const pugi::xml_attribute r = row.attribute("r")) {
            const unsigned long long value = r.as_ullong(0);
            // r is 1-based; 0, which is also what an unreadable value gives, and anything beyond
            // max_sheet_rows are refused before the cast to 32 bits.
            if (value == 0 || value > max_sheet_rows) return fail("a row number is out of range");
            row_index = static_cast<std::uint32_t>(value - 1);
        }
        next_row = row_index + 1;
        std::uint32_t next_column = 0;
        for (pugi::xml_node c : row.children()) {
            if (c.type() != pugi::node_element || local_name(c) != "c") continue;
            // A cell without r takes the column after the previous cell of the row and the row's
            // own index; a cell with r takes both from its reference.
            std::uint32_t column = next_column;
            std::uint32_t cell_row = row_index;
            if (const pugi::xml_attribute r = c.attribute("r")) {
                const auto position = parse_cell_reference(r.value());
                if (!position) return fail(std::string("the cell reference ") + r.value() + " is invalid");
                column = position->column;
                cell_row = position->row;
            } else if (column >= max_sheet_columns) {
                return fail("a row has too many cells");
            }
            next_column = column + 1;
            const std::string_view type = c.attribute("t").value();
            const pugi::xml_node v = child_by_local_name(c, "v");
            SheetCell cell;
            if (type == "inlineStr") {
                const pugi::xml_node is = child_by_local_name(c, "is");
                // An inline string with no is element holds nothing and is skipped, like a cell
                // without v.
                if (!is) continue;
                cell.text = string_item_text(is);
            } else if (!v) {
                continue;  // styled but empty
            } else if (type == "s") {
                const std::string text = element_text(v);
                const auto position = parse_number(text);
                // The index must be a whole number within the table: "2.5", "-1" or an index equal
                // to the table size fail, while "1e0" reads as 1.
                if (!position || *position < 0 || *position >= static_cast<double>(shared_strings.size()) ||
                    *position != static_cast<double>(static_cast<std::size_t>(*position))) {
                    return fail("a cell refers to a missing shared string");
                }
                const auto& shared = shared_strings[static_cast<std::size_t>(*position)];
                // A string marked too long fails the sheet only when a cell actually refers to it.
                if (!shared) return fail(cell_text_too_long);
                cell.text = *shared;
            } else if (type == "str") {
                cell.text = decode_ooxml_escapes(element_text(v));
            } else if (type == "b") {
                cell.kind = SheetCellKind::Boolean;
                // Only the text "1" is true; any other value reads as false.
                cell.number = element_text(v) == "1" ? 1 : 0;
            } else if (type == "e") {
                cell.kind = SheetCellKind::Error;
                cell.text = element_text(v);
            } else if (type == "d") {
                // Type d holds ISO date text, turned into a serial of the workbook's date system.
                const auto serial = serial_from_iso_text(element_text(v), workbook.date_1904);
                if (!serial) return fail("a date cell holds an invalid date");
                cell.kind = SheetCellKind::DateTime;
                cell.number = *serial;
            } else {
                // Any other type, an absent t included, is read as a number.
                const auto number = parse_number(element_text(v));
                if (!number) return fail("a number cell holds an invalid number");
                cell.kind = SheetCellKind::Number;
                cell.number = *number;
                const unsigned style = c.attribute("s").as_uint(0);
                // A style index beyond the styles read keeps the cell a plain number.
                if (style < date_styles.size() && date_styles[style]) cell.kind = SheetCellKind::DateTime;
            }
            // The budget sees every kept cell before it is stored, and its refusal ends the whole
            // read.
            if (auto kept = budget.take(cell); !kept) return fail(kept.error());
            cells.push_back({cell_row, column, std::move(cell)});
        }
    }
    return make_sheet_grid(std::move(cells));
}

}  // namespace tolvane
