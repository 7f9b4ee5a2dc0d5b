// OpenDocument spreadsheets (.ods): the tables of content.xml. Dates and times
// become the serial numbers a spreadsheet stores for them (days since the
// document's null date, 1899-12-30 unless the document says otherwise).

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <cstring>

#include "config/local_datetime.h"
#include "importer/sheet_kinds.h"
#include "importer/sheet_package.h"
#include "importer/sheet_serial.h"

namespace tolvane {
namespace {

// Name of the package member that holds the tables.
constexpr const char* content_part = "content.xml";

// Accepts one leading '+', which from_chars rejects, and requires the whole text to be a single
// number; empty text gives none.
std::optional<double> parse_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// ISO 8601 duration of a time cell ("PT12H00M00S", "-PT1H", "P1DT2H"), in days.
std::optional<double> parse_duration_days(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Only the P designator may follow the optional sign; year, month and week parts fail later as
    // unknown units.
    if (text.empty() || text.front() != 'P') return std::nullopt;
    text.remove_prefix(1);
    double seconds = 0;
    bool in_time = false;
    bool any = false;
    while (!text.empty()) {
        // T switches from the date part to the time part, so M means minutes only after it and
        // fails before it.
        if (text.front() == 'T') {
            in_time = true;
            text.remove_prefix(1);
            continue;
        }
        std::size_t length = 0;
        // Each component is digits with optional '.', followed by exactly one unit letter; a
        // number at the very end, with no unit, fails.
        while (length < text.size() && (std::isdigit(static_cast<unsigned char>(text[length])) || text[length] == '.')) {
            ++length;
        }
        if (length == 0 || length == text.size()) return std::nullopt;
        const auto value = parse_number(text.substr(0, length));
        if (!value) return std::nullopt;
        const char unit = text[length];
        text.remove_prefix(length + 1);
        any = true;
        // E.g. P1DT2H30M: 86400 + 7200 + 1800 = 95400 seconds, returned as 1.104166... days.
        if (!in_time && unit == 'D') seconds += *value * 86400;
        else if (in_time && unit == 'H') seconds += *value * 3600;
        else if (in_time && unit == 'M') seconds += *value * 60;
        else if (in_time && unit == 'S') seconds += *value;
        else return std::nullopt;
    }
    // P or PT alone carries no component and is rejected.
    if (!any) return std::nullopt;
    return (negative ? -seconds : seconds) / 86400.0;
}

// A date-value ("2026-09-01" or "2026-09-01T12:00:00[.fff]") in days since the null date.
std::optional<double> parse_date_days(std::string_view text, std::int64_t null_day) {
    // serial_from_iso_text in the 1904 system counts days since 1904-01-01;
    // shift that onto the document's null date.
    const auto since_1904 = serial_from_iso_text(text, true);
    if (!since_1904) return std::nullopt;
    // With the default null date 1899-12-30 the shift is 1462 days, so 1904-01-01 comes out as
    // 1462; with a 1904-01-01 null date the shift is 0.
    return *since_1904 + static_cast<double>(days_from_civil(1904, 1, 1) - null_day);
}

// Deeper nesting of row groups or text spans than any spreadsheet writes; a
// hostile file nested further would otherwise exhaust the stack.
constexpr int max_nesting = 64;

// Text of a text:p paragraph: spans and links opened, text:s as blanks, tabs and
// line breaks kept. False when the spans nest too deeply or the text grows
// beyond what a cell may hold (checked before the text is copied).
bool append_paragraph_text(const pugi::xml_node& node, std::string& out, int depth = 0) {
    // Checked on entry to each level, so a deep chain of spans fails before recursing further.
    if (depth > max_nesting || out.size() > max_cell_text_bytes) return false;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            const std::string_view value = child.value();
            // Compared against the room left, so the sum cannot overflow.
            if (value.size() > max_cell_text_bytes - out.size()) return false;
            out += value;
            continue;
        }
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = local_name(child);
        if (name == "s") {
            // text:s stands for c blanks, one when c is missing, capped at 1024 per element; the
            // size check below catches a run of many such elements.
            const unsigned count = attribute_by_local_name(child, "c").as_uint(1);
            out.append(std::min(count, 1024u), ' ');
        } else if (name == "tab") {
            out += '\t';
        } else if (name == "line-break") {
            out += '\n';
        } else if (name == "annotation" || name == "note") {
            // comments attached to a cell are not its value
        } else if (!append_paragraph_text(child, out, depth + 1)) {
            return false;
        }
        // Blanks, tabs and breaks are added without the earlier check, so the size is checked
        // again after each child.
        if (out.size() > max_cell_text_bytes) return false;
    }
    return true;
}

std::optional<std::string> cell_string(const pugi::xml_node& cell) {
    // A string-value attribute takes precedence over the displayed paragraphs.
    if (const pugi::xml_attribute value = attribute_by_local_name(cell, "string-value")) {
        const std::string_view text = value.value();
        if (text.size() > max_cell_text_bytes) return std::nullopt;
        return std::string(text);
    }
    std::string text;
    bool first = true;
    // Only direct text:p children count, joined with line breaks; a cell with none gives an empty
    // string.
    for (pugi::xml_node child : cell.children()) {
        if (child.type() != pugi::node_element || local_name(child) != "p") continue;
        if (!first) text += '\n';
        first = false;
        if (!append_paragraph_text(child, text)) return std::nullopt;
    }
    return text;
}

}  // namespace

// The spreadsheet node points into content and is only usable while that document lives, so both
// travel together behind one shared pointer.
struct OdsContent {
    pugi::xml_document content;
    pugi::xml_node spreadsheet;
};

namespace {

// Fails when the package, content.xml, its document-content root or the body/spreadsheet element
// is missing.
Result<std::shared_ptr<OdsContent>> load_content(const std::string& bytes) {
    auto package = open_zip_package(bytes);
    if (!package) return fail(package.error());
    if (!zip_has_member(*package, content_part)) return fail("the package has no content.xml part");
    auto document = std::make_shared<OdsContent>();
    auto parsed = parse_xml_part(*package, content_part, document->content);
    if (!parsed) return fail(parsed.error());
    const pugi::xml_node root = document->content.document_element();
    if (local_name(root) != "document-content") return fail("content.xml is not a spreadsheet document");
    document->spreadsheet = child_by_local_name(child_by_local_name(root, "body"), "spreadsheet");
    if (!document->spreadsheet) return fail("the document is not a spreadsheet");
    return document;
}

// Direct table elements in document order; the sheet names and read_ods_sheet's index both use
// this order, so index i is the i-th table.
std::vector<pugi::xml_node> tables_of(const pugi::xml_node& spreadsheet) {
    std::vector<pugi::xml_node> tables;
    for (pugi::xml_node child : spreadsheet.children()) {
        if (child.type() == pugi::node_element && local_name(child) == "table") tables.push_back(child);
    }
    return tables;
}

struct TableWalk {
    // Day number of the null date, the zero of date serials.
    std::int64_t null_day = 0;
    // Index the next row gets; it also advances over repeated and empty rows.
    std::uint64_t row = 0;
    PlacedCells cells;
    // Charged for every cell placed in the sheet, repeats included.
    SheetCellBudget budget;
    // Non-empty once something fails; the walk stops at its next check.
    std::string problem;
};

// Reads one cell's value; none for an empty cell.
std::optional<SheetCell> read_cell(const pugi::xml_node& node, const TableWalk& walk, std::string& problem) {
    const std::string_view type = attribute_by_local_name(node, "value-type").value();
    // No value-type means an empty cell; covered cells without one also come out empty.
    if (type.empty()) return std::nullopt;
    SheetCell cell;
    if (type == "float" || type == "percentage" || type == "currency") {
        const auto number = parse_number(attribute_by_local_name(node, "value").value());
        if (!number) {
            problem = "a number cell holds an invalid number";
            return std::nullopt;
        }
        cell.kind = SheetCellKind::Number;
        cell.number = *number;
    } else if (type == "date") {
        const auto days = parse_date_days(attribute_by_local_name(node, "date-value").value(), walk.null_day);
        if (!days) {
            problem = "a date cell holds an invalid date";
            return std::nullopt;
        }
        cell.kind = SheetCellKind::DateTime;
        cell.number = *days;
    } else if (type == "time") {
        const auto days = parse_duration_days(attribute_by_local_name(node, "time-value").value());
        if (!days) {
            problem = "a time cell holds an invalid time";
            return std::nullopt;
        }
        cell.kind = SheetCellKind::DateTime;
        cell.number = *days;
    } else if (type == "boolean") {
        cell.kind = SheetCellKind::Boolean;
        // Only the exact text "true" gives 1; any other or missing value gives 0.
        cell.number = std::strcmp(attribute_by_local_name(node, "boolean-value").value(), "true") == 0 ? 1 : 0;
    } else {
        // string and any unrecognised value-type are read as text.
        auto text = cell_string(node);
        if (!text) {
            problem = "a text cell is nested too deeply or holds too much text";
            return std::nullopt;
        }
        cell.text = std::move(*text);
    }
    return cell;
}

void walk_rows(const pugi::xml_node& container, TableWalk& walk, int depth = 0) {
    if (depth > max_nesting) {
        walk.problem = "the row groups are nested too deeply";
        return;
    }
    for (pugi::xml_node node : container.children()) {
        if (!walk.problem.empty()) return;
        if (node.type() != pugi::node_element) continue;
        const std::string_view name = local_name(node);
        if (name == "table-header-rows" || name == "table-rows" || name == "table-row-group") {
            walk_rows(node, walk, depth + 1);
            continue;
        }
        if (name != "table-row") continue;
        // A missing, zero or very large repeat count is clamped into 1..max_sheet_rows.
        const std::uint64_t repeat = std::clamp<std::uint64_t>(
            attribute_by_local_name(node, "number-rows-repeated").as_ullong(1), 1, max_sheet_rows);
        // The row's cells are collected once and then copied for each repetition of the row.
        std::vector<std::pair<std::uint64_t, SheetCell>> row_cells;
        // Bounds one row's cells before the row is repeated, so an oversized row fails before any
        // copy is placed.
        SheetCellBudget row_budget;
        std::uint64_t column = 0;
        for (pugi::xml_node cell_node : node.children()) {
            if (cell_node.type() != pugi::node_element) continue;
            const std::string_view cell_name = local_name(cell_node);
            if (cell_name != "table-cell" && cell_name != "covered-table-cell") continue;
            const std::uint64_t columns = std::clamp<std::uint64_t>(
                attribute_by_local_name(cell_node, "number-columns-repeated").as_ullong(1), 1,
                max_sheet_columns);
            // A problem set by read_cell stops the walk; none without a problem is an empty cell,
            // which still takes its columns.
            auto cell = read_cell(cell_node, walk, walk.problem);
            if (!walk.problem.empty()) return;
            if (cell) {
                // Repeated columns copy the value; copies at or beyond max_sheet_columns are
                // dropped without error.
                for (std::uint64_t k = 0; k < columns && column + k < max_sheet_columns; ++k) {
                    if (auto kept = row_budget.take(*cell); !kept) {
                        walk.problem = kept.error();
                        return;
                    }
                    row_cells.emplace_back(column + k, *cell);
                }
            }
            // Empty and covered cells advance the column as well.
            column += columns;
        }
        // Each repetition charges the sheet budget again and places its copies at the current row
        // index.
        for (std::uint64_t k = 0; k < repeat && walk.row < max_sheet_rows; ++k, ++walk.row) {
            // An empty row places nothing, so all remaining repetitions are skipped at once: at
            // row 5 with 1000 repeats, row becomes 5 + 999 + 1 = 1005. The explicit increment
            // stands in for the loop's, which break skips.
            if (row_cells.empty()) {
                walk.row += repeat - k - 1;
                ++walk.row;
                break;
            }
            for (auto& [cell_column, cell] : row_cells) {
                if (auto kept = walk.budget.take(cell); !kept) {
                    walk.problem = kept.error();
                    return;
                }
                // walk.row is below max_sheet_rows here, which the 32-bit cast relies on.
                walk.cells.push_back({static_cast<std::uint32_t>(walk.row),
                                      static_cast<std::uint32_t>(cell_column), cell});
            }
        }
    }
}

}  // namespace

Result<Workbook> open_ods_workbook(const std::filesystem::path& path, std::string bytes) {
    Workbook workbook;
    workbook.kind = WorkbookKind::Ods;
    workbook.path = path;
    // Bytes move into the workbook before parsing, so load_content reads the string the workbook
    // keeps.
    workbook.bytes = std::move(bytes);
    auto document = load_content(workbook.bytes);
    if (!document) return fail(document.error());
    for (const pugi::xml_node& table : tables_of((*document)->spreadsheet)) {
        // A table without a name gives an empty sheet name.
        workbook.sheet_names.push_back(attribute_by_local_name(table, "name").value());
    }
    // The parsed content is kept so read_ods_sheet need not parse content.xml again.
    workbook.ods_content = std::move(*document);
    return workbook;
}

Result<SheetGrid> read_ods_sheet(const Workbook& workbook, std::size_t index) {
    std::shared_ptr<const OdsContent> content = workbook.ods_content;
    if (!content) {
        // A workbook without kept content parses its bytes again for each sheet read.
        auto loaded = load_content(workbook.bytes);
        if (!loaded) return fail(loaded.error());
        content = std::move(*loaded);
    }
    const auto tables = tables_of(content->spreadsheet);
    if (index >= tables.size()) return fail("there is no such worksheet");
    TableWalk walk;
    // Default null date; a calculation-settings/null-date of the form YYYY-MM-DD that names a
    // valid date replaces it, anything else is ignored.
    walk.null_day = days_from_civil(1899, 12, 30);
    const pugi::xml_node settings = child_by_local_name(content->spreadsheet, "calculation-settings");
    if (const pugi::xml_node null_date = child_by_local_name(settings, "null-date")) {
        const std::string_view text = attribute_by_local_name(null_date, "date-value").value();
        int year = 0, month = 0, day = 0;
        if (text.size() == 10 && std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d", &year, &month, &day) == 3 &&
            is_valid_date(year, month, day)) {
            walk.null_day = days_from_civil(year, month, day);
        }
    }
    // Fills walk.cells, or stops with walk.problem set at the first failure.
    walk_rows(tables[index], walk);
    if (!walk.problem.empty()) return fail(walk.problem);
    return make_sheet_grid(std::move(walk.cells));
}

}  // namespace tolvane
