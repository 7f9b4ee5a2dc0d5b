#pragma once
// Pieces shared by the readers of zip-packaged workbooks (xlsx, xlsb, ods):
// package relationships, XML parsing and cell references.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "importer/sheet_reader.h"
#include "importer/sheet_zip.h"
#include "platform/result.h"

namespace tolvane {

struct PartRelationship {
    std::string id;
    std::string type;    // the full relationship type URI
    std::string target;  // resolved to a package member name
};

// The relationships of `owner_part` ("" for the package itself), read from its
// _rels part; an empty list when the package has none.
Result<std::vector<PartRelationship>> read_part_relationships(const ZipPackage& package,
                                                              const std::string& owner_part);

// The first relationship whose type ends with "/{suffix}".
const PartRelationship* find_relationship_by_type(const std::vector<PartRelationship>& list,
                                                  std::string_view suffix);

// An Office Open XML package opened at its workbook part: the part the package's
// officeDocument relationship names (else `default_part`), and that part's own
// relationships.
struct OfficeWorkbookParts {
    ZipPackage package;
    std::string workbook_part;
    std::vector<PartRelationship> relationships;
};

// Fails with `missing_text` when the workbook part is not in the package or does
// not end with `required_suffix`.
Result<OfficeWorkbookParts> locate_office_workbook(const std::string& bytes, const std::string& default_part,
                                                   std::string_view required_suffix,
                                                   const char* missing_text);

// The target of the relationship with this id; empty when there is none (the last
// match wins, as a package should hold each id once).
std::string relationship_target_by_id(const std::vector<PartRelationship>& list, std::string_view id);

// The workbook's package opened again for reading sheet `index`, whose part must be
// in the package.
Result<OfficeWorkbookParts> locate_office_sheet(const Workbook& workbook, std::size_t index,
                                                const std::string& default_part,
                                                std::string_view required_suffix,
                                                const char* missing_text);

// Parses one XML part; failure names the part and the parser's description.
// A part whose parsed tree would take more than max_parsed_tree_bytes (judged
// from its markup before parsing) is refused as too large.
constexpr std::uint64_t max_parsed_tree_bytes = 192ull * 1024 * 1024;
Result<pugi::xml_document*> parse_xml_part(const ZipPackage& package, const std::string& part,
                                           pugi::xml_document& document);

// An element's name without its namespace prefix.
std::string_view local_name(const pugi::xml_node& node);
// An attribute found by its name without prefix.
pugi::xml_attribute attribute_by_local_name(const pugi::xml_node& node, std::string_view name);
// The first child element with that local name.
pugi::xml_node child_by_local_name(const pugi::xml_node& node, std::string_view name);

// All character data inside an element (text and CDATA), in document order.
std::string element_text(const pugi::xml_node& node);

// Decodes the _xHHHH_ escapes of Office Open XML strings.
std::string decode_ooxml_escapes(std::string_view text);

// "B12" -> row 11, column 1 (0-based); none for anything else or beyond the
// largest sheet (1048576 rows, 16384 columns).
struct CellPosition {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
};
std::optional<CellPosition> parse_cell_reference(std::string_view text);

constexpr std::uint32_t max_sheet_rows = 1048576;
constexpr std::uint32_t max_sheet_columns = 16384;
// More cells with values than any real schedule sheet holds: stops a corrupt
// or hostile file from exhausting memory.
constexpr std::size_t max_sheet_cells = 2'000'000;
// Likewise for the text the kept cells hold together (a long shared string
// referred to by every cell, or a text repeated across columns and rows),
// counted as UTF-8 once bytes that are no UTF-8 have been replaced. A weekly
// grid of 1440 rows of eight cells holds a few megabytes at the very most.
constexpr std::size_t max_sheet_text_bytes = 64u * 1024 * 1024;
// And for the text of a single cell: sixteen times what a spreadsheet program
// lets a cell hold (32,767 characters of up to four bytes each).
constexpr std::size_t max_cell_text_bytes = 2u * 1024 * 1024;

// A text for a cell as UTF-8 (each sequence that is no UTF-8 becomes U+FFFD),
// or none when it would be longer than max_cell_text_bytes; the check comes
// before the text is built.
std::optional<std::string> cell_text_as_utf8(std::string_view text);

// Counts the cells a sheet reader keeps and the text they hold; fails with the
// reason once a limit is passed, before memory runs out. A cell's text is made
// UTF-8 here, so the count is of the text the cell goes on to hold.
struct SheetCellBudget {
    std::size_t cells = 0;
    std::size_t text_bytes = 0;
    Status take(SheetCell& cell);
};

// The failure of a cell whose text is longer than max_cell_text_bytes.
inline constexpr const char* cell_text_too_long = "a cell holds more than 2 MiB of text";

}  // namespace tolvane
