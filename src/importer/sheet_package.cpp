/*
 * Finds and parses the XML parts of a zip-packaged workbook. read_part_relationships derives a
 * part's _rels path and lists its internal targets. locate_office_workbook and locate_office_sheet
 * use those lists to reach the workbook part and a sheet part. parse_xml_part estimates the parsed
 * size from the markup, then gives the text to pugixml to parse in place. Cell references, _xHHHH_
 * escapes and the per-cell and per-sheet text limits are handled here too, before cells reach the
 * grid.
 */
#include "importer/sheet_package.h"

#include <cstring>
#include <new>

#include "config/text.h"

namespace tolvane {

namespace {

// What the parsed tree of a part takes beyond its text, from the markup it
// holds: each '<' opens at most one element and one run of text before it
// (64 bytes a node in the parser), each '=' at most one attribute (40 bytes).
std::uint64_t parsed_tree_bytes(std::string_view data) {
    std::uint64_t opens = 0, equals = 0;
    for (const char c : data) {
        opens += c == '<';
        equals += c == '=';
    }
    // For <c r="A1"/>, one '<' and one '=' give 2*64 + 40 = 168 bytes for 11 bytes of markup;
    // counting two characters costs one pass and no parsing.
    return 2 * 64 * opens + 40 * equals;
}

}  // namespace

Result<pugi::xml_document*> parse_xml_part(const ZipPackage& package, const std::string& part,
                                           pugi::xml_document& document) {
    auto data = read_zip_member(package, part);
    if (!data) return fail(data.error());
    // A part of tiny elements (a few bytes each) would take twenty times its
    // size once parsed; refuse it before building the tree.
    if (parsed_tree_bytes(*data) > max_parsed_tree_bytes) return fail("the part " + part + " is too large");
    // The document takes the text over and parses it in place; the part's own
    // copy is released before the tree is built.
    const std::size_t size = data->size();
    // Running out of memory, here or in the parser, is no fault of the part:
    // it ends the import as any other allocation that fails does.
    void* buffer = pugi::get_memory_allocation_function()(size == 0 ? 1 : size);
    // An empty part asks for one byte so that the allocator is never asked for zero, where a null
    // return would read as running out of memory.
    if (buffer == nullptr) throw std::bad_alloc();
    std::memcpy(buffer, data->data(), size);
    // Swapping with an empty string frees the copy's storage, which clear() alone need not do.
    std::string().swap(*data);
    // load_buffer_inplace_own takes the buffer over and frees it with pugixml's own deallocation
    // function, hence the allocation above; parse_ws_pcdata keeps text nodes made only of
    // whitespace.
    const pugi::xml_parse_result parsed = document.load_buffer_inplace_own(
        buffer, size, pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
    if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
    if (!parsed) {
        return fail("the part " + part + " is not well-formed XML: " + parsed.description() +
                    " at offset " + std::to_string(parsed.offset));
    }
    return &document;
}

// Everything after the first colon is kept, so "x:sheet" and "sheet" both give "sheet"; the view
// points into the node's name and lasts as long as the document.
std::string_view local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first attribute whose name after its first colon matches wins, so "r:id" and "id" both match
// "id"; an empty attribute, which tests false, means none did.
pugi::xml_attribute attribute_by_local_name(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_attribute attribute : node.attributes()) {
        std::string_view full = attribute.name();
        const std::size_t colon = full.find(':');
        if ((colon == std::string_view::npos ? full : full.substr(colon + 1)) == name) return attribute;
    }
    return {};
}

// Text, comments and other non-element children are passed over; an empty node, which tests false,
// means no match.
pugi::xml_node child_by_local_name(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element && local_name(child) == name) return child;
    }
    return {};
}

// Only direct children are read, so text inside nested elements is left out.
std::string element_text(const pugi::xml_node& node) {
    std::string text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    }
    return text;
}

Result<std::vector<PartRelationship>> read_part_relationships(const ZipPackage& package,
                                                              const std::string& owner_part) {
    // The _rels part sits in a _rels folder beside its owner: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels", "book.xml" gives "_rels/book.xml.rels".
    std::string rels_part;
    const std::size_t slash = owner_part.rfind('/');
    if (owner_part.empty()) {
        rels_part = "_rels/.rels";
    } else if (slash == std::string::npos) {
        rels_part = "_rels/" + owner_part + ".rels";
    } else {
        rels_part = owner_part.substr(0, slash) + "/_rels/" + owner_part.substr(slash + 1) + ".rels";
    }
    std::vector<PartRelationship> list;
    if (!zip_has_member(package, rels_part)) return list;
    pugi::xml_document document;
    auto parsed = parse_xml_part(package, rels_part, document);
    if (!parsed) return fail(parsed.error());
    const pugi::xml_node root = document.document_element();
    for (pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element || local_name(node) != "Relationship") continue;
        // External targets name no package member, so they are dropped; a missing Id, Type or
        // Target attribute reads as an empty string.
        if (std::strcmp(node.attribute("TargetMode").value(), "External") == 0) continue;
        list.push_back({node.attribute("Id").value(), node.attribute("Type").value(),
                        resolve_part_target(owner_part, node.attribute("Target").value())});
    }
    return list;
}

const PartRelationship* find_relationship_by_type(const std::vector<PartRelationship>& list,
                                                  std::string_view suffix) {
    for (const auto& relationship : list) {
        const std::string_view type = relationship.type;
        // The character before the suffix must be '/', so "officeDocument" matches
        // ".../relationships/officeDocument" but not "...xofficeDocument"; the length test keeps
        // that index in range and rejects a type equal to the suffix.
        if (type.size() > suffix.size() && type.ends_with(suffix) &&
            type[type.size() - suffix.size() - 1] == '/') {
            return &relationship;
        }
    }
    return nullptr;
}

std::string decode_ooxml_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape is seven characters: '_', 'x', four hex digits, '_'. "_x000D_" becomes byte
        // 0x0D and "_x00E9_" the bytes C3 A9; a surrogate or a non-hex digit leaves the text as it
        // is, copied character by character.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned value = 0;
            bool hex = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const char c = text[i + k];
                value <<= 4;
                if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
                else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
                else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
                else hex = false;
            }
            if (hex && !(value >= 0xD800 && value <= 0xDFFF)) {
                if (value < 0x80) {
                    out += static_cast<char>(value);
                } else if (value < 0x800) {
                    out += static_cast<char>(0xC0 | (value >> 6));
                    out += static_cast<char>(0x80 | (value & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (value >> 12));
                    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (value & 0x3F));
                }
                // This moves to the closing '_', which the loop's ++i then passes.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<CellPosition> parse_cell_reference(std::string_view text) {
    std::size_t pos = 0;
    std::uint64_t column = 0;
    // At most four letters, in either case, are read as base 26 with A as 1: "AA" gives 27. A
    // fifth letter then fails as a non-digit, and "XFE" (16385) is refused.
    while (pos < text.size() && pos < 4) {
        char c = text[pos];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        column = column * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
        ++pos;
    }
    if (pos == 0 || column > max_sheet_columns) return std::nullopt;
    std::uint64_t row = 0;
    const std::size_t digits_start = pos;
    // At most eight digits are read, so row cannot overflow; a longer number leaves digits behind
    // and fails the end check, as do a "$" anchor, row 0 and trailing text.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - digits_start < 8) {
        row = row * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        ++pos;
    }
    if (pos == digits_start || pos != text.size() || row == 0 || row > max_sheet_rows) {
        return std::nullopt;
    }
    return CellPosition{static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(column - 1)};
}

std::optional<std::string> cell_text_as_utf8(std::string_view text) {
    // A replacement character is never shorter than the bytes it replaces.
    if (text.size() > max_cell_text_bytes) return std::nullopt;
    if (is_valid_utf8(text)) return std::string(text);
    if (sanitized_utf8_size(text) > max_cell_text_bytes) return std::nullopt;
    return sanitize_utf8(text);
}

Status SheetCellBudget::take(SheetCell& cell) {
    // The cell is counted before its text is checked, so a cell that fails still uses up one of
    // max_sheet_cells.
    if (++cells > max_sheet_cells) return fail("the worksheet holds too many cells");
    if (!is_valid_utf8(cell.text)) {
        auto text = cell_text_as_utf8(cell.text);
        if (!text) return fail(cell_text_too_long);
        cell.text = std::move(*text);
    }
    // Valid text skips the conversion above, so its length is checked here.
    if (cell.text.size() > max_cell_text_bytes) return fail(cell_text_too_long);
    text_bytes += cell.text.size();
    if (text_bytes > max_sheet_text_bytes) return fail("the worksheet holds too much text");
    return success();
}

Result<OfficeWorkbookParts> locate_office_workbook(const std::string& bytes, const std::string& default_part,
                                                   std::string_view required_suffix,
                                                   const char* missing_text) {
    // The package is opened afresh from bytes on each call and handed back inside the result for
    // reading later parts.
    auto package = open_zip_package(bytes);
    if (!package) return fail(package.error());
    auto root = read_part_relationships(*package, "");
    if (!root) return fail(root.error());
    std::string workbook_part = default_part;
    if (const auto* office = find_relationship_by_type(*root, "officeDocument")) {
        workbook_part = office->target;
    }
    // A wrong ending and an absent member both fail with the caller's missing_text.
    if (!workbook_part.ends_with(required_suffix) || !zip_has_member(*package, workbook_part)) {
        return fail(missing_text);
    }
    auto relationships = read_part_relationships(*package, workbook_part);
    if (!relationships) return fail(relationships.error());
    return OfficeWorkbookParts{*package, workbook_part, std::move(*relationships)};
}

std::string relationship_target_by_id(const std::vector<PartRelationship>& list, std::string_view id) {
    std::string target;
    for (const auto& relationship : list) {
        if (relationship.id == id) target = relationship.target;
    }
    return target;
}

Result<OfficeWorkbookParts> locate_office_sheet(const Workbook& workbook, std::size_t index,
                                                const std::string& default_part,
                                                std::string_view required_suffix,
                                                const char* missing_text) {
    // The sheet part is checked against the reopened package; an empty entry fails like an absent
    // member.
    if (index >= workbook.sheet_parts.size()) return fail("there is no such worksheet");
    auto parts = locate_office_workbook(workbook.bytes, default_part, required_suffix, missing_text);
    if (!parts) return fail(parts.error());
    const std::string& sheet_part = workbook.sheet_parts[index];
    if (sheet_part.empty() || !zip_has_member(parts->package, sheet_part)) {
        return fail("the package has no part for sheet " + workbook.sheet_names[index]);
    }
    return parts;
}

}  // namespace tolvane
