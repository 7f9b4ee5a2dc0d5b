// Legacy binary workbooks (.xls, .xla; Excel 97-2003, BIFF8): the Workbook
// stream of the compound file, its global records (sheets, shared strings,
// number formats, cell styles, date system) and each sheet's cell records.
// Formula cells read as their cached results, like the other kinds. Every
// length is checked against the record that holds it.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "config/text.h"
#include "importer/sheet_biff12.h"
#include "importer/sheet_cfb.h"
#include "importer/sheet_kinds.h"
#include "importer/sheet_package.h"
#include "importer/sheet_serial.h"

namespace tolvane {
namespace {

// Each structural error message starts with this text; unreadable() adds the particular reason
// after it in parentheses.
constexpr const char* kUnreadable = "not a readable Excel 97-2003 workbook";

// Produces text such as "not a readable Excel 97-2003 workbook (a cell record is broken)". The
// password case in read_globals passes its own message straight to fail, so that message has no
// prefix.
std::string unreadable(const std::string& reason) { return std::string(kUnreadable) + " (" + reason + ")"; }

namespace record {
// These are compared with the 16-bit type that BiffReader reads at the start of each record
// header.
constexpr std::uint16_t formula = 0x0006;
constexpr std::uint16_t end_of_file = 0x000A;
constexpr std::uint16_t date_1904 = 0x0022;
constexpr std::uint16_t file_pass = 0x002F;
constexpr std::uint16_t continuation = 0x003C;
constexpr std::uint16_t bound_sheet = 0x0085;
constexpr std::uint16_t mul_rk = 0x00BD;
constexpr std::uint16_t rich_label = 0x00D6;
constexpr std::uint16_t cell_format = 0x00E0;
constexpr std::uint16_t merged_cells = 0x00E5;
constexpr std::uint16_t shared_strings = 0x00FC;
constexpr std::uint16_t label_sst = 0x00FD;
constexpr std::uint16_t number = 0x0203;
constexpr std::uint16_t label = 0x0204;
constexpr std::uint16_t bool_err = 0x0205;
constexpr std::uint16_t string = 0x0207;
constexpr std::uint16_t rk = 0x027E;
constexpr std::uint16_t array_formula = 0x0221;
constexpr std::uint16_t shared_formula = 0x04BC;
constexpr std::uint16_t number_format = 0x041E;
constexpr std::uint16_t begin_of_file = 0x0809;
}  // namespace record

// These values are checked against the version and substream-type fields of the first BOF record
// in read_globals. A sheet's BOF record is checked only by its type.
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kGlobalsSubstream = 0x0005;

// There is no bounds check, so the caller must make sure two bytes exist at `at`. BiffReader and
// Fields do this before each call.
std::uint16_t le16(std::string_view data, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      (static_cast<unsigned char>(data[at + 1]) << 8));
}

// Built from two 16-bit reads, low half first, so the four bytes are read little-endian whatever
// the host's byte order.
std::uint32_t le32(std::string_view data, std::size_t at) {
    return static_cast<std::uint32_t>(le16(data, at)) | (static_cast<std::uint32_t>(le16(data, at + 2)) << 16);
}

// Puts the eight little-endian bytes into a 64-bit pattern and copies that pattern into a double
// with memcpy. This gives the same value on any host byte order.
double le_double(std::string_view data, std::size_t at) {
    const std::uint64_t bits = static_cast<std::uint64_t>(le32(data, at)) |
                               (static_cast<std::uint64_t>(le32(data, at + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct BiffRecord {
    std::uint16_t type = 0;
    // A view into the stream the reader walks, so the record is valid only while that stream
    // lives.
    std::string_view data;
};

// Walks the records of the Workbook stream: a 16-bit type, a 16-bit length
// and the data. `next` gives none at the end and sets `broken` when the
// stream ends inside a record.
struct BiffReader {
    std::string_view stream;
    // The offset of the next record header. It advances only past whole records, so it never
    // passes the stream's end.
    std::size_t position = 0;
    // Once set it stays set, so every later next() and next_is() reports nothing.
    bool broken = false;

    // Reads the header only when four bytes remain. The length test subtracts instead of adding,
    // so it cannot overflow. For example, in a 10-byte stream at position 0, a length of 7 exceeds
    // the 6 remaining bytes, so the reader is marked broken.
    std::optional<BiffRecord> next() {
        if (broken || position >= stream.size()) return std::nullopt;
        if (stream.size() - position < 4) {
            broken = true;
            return std::nullopt;
        }
        const std::uint16_t type = le16(stream, position);
        const std::uint16_t length = le16(stream, position + 2);
        if (length > stream.size() - position - 4) {
            broken = true;
            return std::nullopt;
        }
        BiffRecord r{type, stream.substr(position + 4, length)};
        position += 4 + static_cast<std::size_t>(length);
        return r;
    }

    // Looks at the next header's type without consuming it. It is false at the end, after a break,
    // or when fewer than four bytes remain.
    bool next_is(std::uint16_t type) const {
        return !broken && stream.size() - position >= 4 && le16(stream, position) == type;
    }
};

// A record with the CONTINUE records that follow it, joined, and where each
// continuation starts: text that runs into a continuation starts it again
// with its own flag byte (one- or two-byte characters).
struct JoinedRecord {
    // The first record's bytes followed by each continuation's data, without the continuations'
    // headers.
    std::string data;
    // Offsets into data where each continuation began. They are pushed as data grows, so they are
    // ascending, which upper_bound and binary_search in Fields rely on.
    std::vector<std::size_t> breaks;
};

// Consumes every CONTINUE record that directly follows. If one is cut short, next() gives none,
// the loop stops, and reader.broken stays set for the caller's later check.
JoinedRecord join_continuations(BiffReader& reader, std::string_view first) {
    JoinedRecord joined{std::string(first), {}};
    while (reader.next_is(record::continuation)) {
        const auto more = reader.next();
        if (!more) break;
        joined.breaks.push_back(joined.data.size());
        joined.data += more->data;
    }
    return joined;
}

// Fields of a (joined) record; every read checks the length.
struct Fields {
    std::string_view data;
    // Null for a record without continuations. Then the whole record is one segment and no flag
    // bytes are expected inside it.
    const std::vector<std::size_t>* breaks = nullptr;
    std::size_t position = 0;

    // Checks position against the size first, because a Fields made with a starting offset (the
    // label case starts at 6) may begin past a short record's end. The subtraction avoids
    // overflowing position + n.
    bool has(std::size_t n) const { return position <= data.size() && data.size() - position >= n; }
    // Each read advances only when it succeeds, so a failed read leaves the position where it was.
    std::optional<std::uint8_t> u8() {
        if (!has(1)) return std::nullopt;
        return static_cast<std::uint8_t>(data[position++]);
    }
    std::optional<std::uint16_t> u16() {
        if (!has(2)) return std::nullopt;
        position += 2;
        return le16(data, position - 2);
    }
    std::optional<std::uint32_t> u32() {
        if (!has(4)) return std::nullopt;
        position += 4;
        return le32(data, position - 4);
    }
    // n is 64-bit, so run and phonetic sizes taken from the file cannot overflow when multiplied.
    // A failed skip leaves the position unchanged.
    bool skip(std::uint64_t n) {
        if (!has(0) || data.size() - position < n) return false;
        position += static_cast<std::size_t>(n);
        return true;
    }

    // The next continuation start after the current position, or the end.
    std::size_t segment_end() const {
        if (breaks == nullptr) return data.size();
        const auto next = std::upper_bound(breaks->begin(), breaks->end(), position);
        return next == breaks->end() ? data.size() : *next;
    }
    bool at_break() const {
        return breaks != nullptr && std::binary_search(breaks->begin(), breaks->end(), position);
    }

    // `count` characters, one byte each (the low half of UTF-16) or two,
    // as UTF-8.
    std::optional<std::string> characters(std::size_t count, bool wide) {
        std::string out;
        std::size_t done = 0;
        while (done < count) {
            // Characters that run into a continuation, or begin exactly
            // where one begins, find a new flag byte there.
            if (at_break()) {
                const auto flags = u8();
                if (!flags) return std::nullopt;
                wide = (*flags & 0x01) != 0;
            }
            const std::size_t unit = wide ? 2 : 1;
            const std::size_t available = (segment_end() - position) / unit;
            // Zero means the segment has no whole character left: it has reached the data's end or
            // holds an odd byte of a wide character. Failing here also keeps the loop from
            // spinning without progress.
            if (available == 0) return std::nullopt;
            const std::size_t n = std::min(available, count - done);
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t code = wide ? le16(data, position + 2 * i)
                                          : static_cast<unsigned char>(data[position + i]);
                // A surrogate pair is joined only when both halves lie in this pass, i + 1 < n.
                if (wide && code >= 0xD800 && code <= 0xDBFF && i + 1 < n) {
                    const std::uint32_t low = le16(data, position + 2 * i + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                        ++i;
                        continue;
                    }
                }
                // Any surrogate left unpaired becomes U+FFFD. This includes a high surrogate that
                // ends a pass at a continuation or at the string's end.
                if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
                append_utf8(out, code);
            }
            position += n * unit;
            done += n;
        }
        return out;
    }

    // A string with a 16-bit (or 8-bit) character count and a flag byte;
    // `rich` reads the run and phonetic counts a shared string may carry and
    // steps over those blocks after the characters.
    std::optional<std::string> unicode_string(bool short_count, bool rich) {
        std::size_t count = 0;
        if (short_count) {
            const auto c = u8();
            if (!c) return std::nullopt;
            count = *c;
        } else {
            const auto c = u16();
            if (!c) return std::nullopt;
            count = *c;
        }
        const auto flags = u8();
        if (!flags) return std::nullopt;
        std::uint16_t runs = 0;
        std::uint32_t phonetic = 0;
        if (rich && (*flags & 0x08) != 0) {
            const auto r = u16();
            if (!r) return std::nullopt;
            runs = *r;
        }
        if (rich && (*flags & 0x04) != 0) {
            const auto p = u32();
            if (!p) return std::nullopt;
            phonetic = *p;
        }
        auto text = characters(count, (*flags & 0x01) != 0);
        if (!text) return std::nullopt;
        // If the trailing blocks run past the data, the whole string fails, not just the blocks.
        if (!skip(4ull * runs) || !skip(phonetic)) return std::nullopt;
        return text;
    }
};

// What the global records say.
struct Globals {
    // Only a DATE1904 value of exactly 1 turns this on.
    bool date_1904 = false;
    // This and sheet_offsets are filled together, one entry per BOUNDSHEET record, so they share
    // indices.
    std::vector<std::string> sheet_names;
    std::vector<std::uint32_t> sheet_offsets;  // stream position of each sheet's BOF record
    std::vector<std::string> shared_strings;
    // Parallel to the XF records in file order, so a cell's style index looks up its entry
    // directly.
    std::vector<bool> date_styles;  // by cell style (XF) index
};

// If there is no "Workbook" stream but a "Book" stream exists, the file is reported as an older
// format. Otherwise the read error is passed on.
Result<std::string> workbook_stream(std::string_view file) {
    if (!has_compound_file_signature(file)) return fail(unreadable("the file is no compound file"));
    auto stream = read_compound_stream(file, "Workbook");
    if (!stream) {
        if (read_compound_stream(file, "Book")) return fail(unreadable("written by Excel 5 or older"));
        return fail(unreadable(stream.error()));
    }
    return stream;
}

// Requires a BIFF8 globals BOF and then reads records until their EOF. Format codes are matched to
// styles only after the loop, so the result does not depend on whether a FORMAT record comes
// before the XF that uses it.
Result<Globals> read_globals(std::string_view stream) {
    BiffReader reader{stream};
    const auto bof = reader.next();
    // The size check covers both 16-bit reads that follow.
    if (!bof || bof->type != record::begin_of_file || bof->data.size() < 4) {
        return fail(unreadable("the workbook stream does not begin with a BOF record"));
    }
    if (le16(bof->data, 0) != kBiff8) return fail(unreadable("the workbook is not in the Excel 97-2003 format"));
    if (le16(bof->data, 2) != kGlobalsSubstream) return fail(unreadable("the workbook globals are missing"));

    Globals globals;
    std::map<int, std::string> format_codes;
    std::vector<std::uint16_t> style_formats;
    bool ended = false;
    while (auto r = reader.next()) {
        Fields fields{r->data};
        switch (r->type) {
        case record::end_of_file: ended = true; break;
        // Returned without the unreadable prefix.
        case record::file_pass: return fail("the workbook is password protected");
        case record::date_1904: {
            const auto flag = fields.u16();
            globals.date_1904 = flag && *flag == 1;
            break;
        }
        case record::bound_sheet: {
            const auto offset = fields.u32();
            // If fewer than two bytes remain, the skip does nothing. The name read then runs
            // short, so the record still fails.
            fields.skip(2);  // visibility, sheet type
            auto name = fields.unicode_string(true, false);
            // The offset is checked against the stream only when the sheet is read.
            if (!offset || !name) return fail(unreadable("a sheet record is broken"));
            globals.sheet_offsets.push_back(*offset);
            globals.sheet_names.push_back(std::move(*name));
            break;
        }
        case record::number_format: {
            const auto id = fields.u16();
            auto code = fields.unicode_string(false, false);
            // A broken FORMAT record is ignored. A repeated id replaces the earlier code.
            if (id && code) format_codes[*id] = std::move(*code);
            break;
        }
        case record::cell_format: {
            // A record too short for this skip is also too short for the next read, so it fails
            // there.
            fields.skip(2);  // font
            const auto format = fields.u16();
            if (!format) return fail(unreadable("a cell style record is broken"));
            // Cells carry 16-bit style indices, so no cell can refer to an entry past 0x10000.
            if (style_formats.size() >= 0x10000) return fail(unreadable("too many cell styles"));
            style_formats.push_back(*format);
            break;
        }
        case record::shared_strings: {
            // Joining consumes the CONTINUE records here, so the main loop does not see them.
            const JoinedRecord joined = join_continuations(reader, r->data);
            Fields table{joined.data, &joined.breaks};
            table.skip(4);  // total references
            const auto unique = table.u32();
            if (!unique) return fail(unreadable("the shared strings are broken"));
            // has(1) stops the loop when the table runs out. A declared count larger than the
            // strings present yields only the strings present. A cell that refers past them then
            // fails in read_sheet_records.
            for (std::uint32_t i = 0; i < *unique && table.has(1); ++i) {
                // Caps the table at max_sheet_cells entries.
                if (globals.shared_strings.size() >= max_sheet_cells) {
                    return fail(unreadable("the shared strings table is too large"));
                }
                auto text = table.unicode_string(false, true);
                if (!text) return fail(unreadable("the shared strings are broken"));
                globals.shared_strings.push_back(std::move(*text));
            }
            break;
        }
        default: break;
        }
        if (ended) break;
    }
    // A cut-off stream is reported before a missing EOF, since both leave the loop without
    // `ended`.
    if (reader.broken) return fail(unreadable("the workbook stream ends inside a record"));
    if (!ended) return fail(unreadable("the workbook globals have no end"));
    globals.date_styles.reserve(style_formats.size());
    for (const std::uint16_t id : style_formats) {
        const auto code = format_codes.find(id);
        // A format id with no FORMAT record is passed on with an empty code.
        globals.date_styles.push_back(is_date_time_format(id, code == format_codes.end() ? "" : code->second));
    }
    return globals;
}

// The row, column and style every cell record starts with.
struct CellHead {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    std::uint16_t style = 0;
};

// All three fields are read before checking. When they succeed, the position is 6, where each
// record's own data begins.
std::optional<CellHead> cell_head(Fields& fields) {
    const auto row = fields.u16();
    const auto column = fields.u16();
    const auto style = fields.u16();
    if (!row || !column || !style) return std::nullopt;
    return CellHead{*row, *column, *style};
}

// Collects one sheet's placed cells under one budget. It holds globals by reference, so the
// globals must outlive it.
struct SheetWalk {
    const Globals& globals;
    PlacedCells cells;
    SheetCellBudget budget;

    // A number whose style index is in range and marked as a date becomes DateTime. An index past
    // the table leaves it a Number. When the budget refuses the cell, its status is returned and
    // the cell is not added.
    Status add(const CellHead& head, SheetCell cell) {
        if (cell.kind == SheetCellKind::Number && head.style < globals.date_styles.size() &&
            globals.date_styles[head.style]) {
            cell.kind = SheetCellKind::DateTime;
        }
        if (auto kept = budget.take(cell); !kept) return kept;
        cells.push_back({head.row, head.column, std::move(cell)});
        return success();
    }
};

SheetCell number_cell(double value) {
    SheetCell cell;
    cell.kind = SheetCellKind::Number;
    cell.number = value;
    return cell;
}

// An error takes its text from the code. A boolean stores 1 for any nonzero byte, otherwise 0.
SheetCell bool_or_error_cell(std::uint8_t value, bool error) {
    SheetCell cell;
    if (error) {
        cell.kind = SheetCellKind::Error;
        cell.text = spreadsheet_error_text(value);
    } else {
        cell.kind = SheetCellKind::Boolean;
        cell.number = value != 0 ? 1 : 0;
    }
    return cell;
}

// Starts at the sheet's BOF offset and walks to its matching EOF. Only records at depth 1 produce
// cells. A sheet that reaches the stream's end without an EOF keeps the cells read so far; only a
// record that is cut short fails.
Result<SheetGrid> read_sheet_records(std::string_view stream, std::uint32_t offset, const Globals& globals) {
    const std::string broken_cell = unreadable("a cell record is broken");
    if (offset >= stream.size()) return fail(unreadable("a sheet lies outside the workbook stream"));
    BiffReader reader{stream, offset};
    const auto bof = reader.next();
    if (!bof || bof->type != record::begin_of_file) return fail(unreadable("a sheet does not begin with a BOF record"));

    SheetWalk walk{globals, {}, {}};
    // For example, a chart's BOF raises depth to 2 and its records are skipped. Its EOF brings
    // depth back to 1, and the sheet's EOF ends the loop at 0.
    int depth = 1;                        // substreams (charts) may nest inside a sheet
    std::optional<CellHead> string_owner; // a formula whose text result follows in a STRING record
    while (depth > 0) {
        const auto r = reader.next();
        if (!r) break;
        if (r->type == record::begin_of_file) {
            if (++depth > 64) return fail(unreadable("the sheet's substreams nest too deeply"));
            continue;
        }
        if (r->type == record::end_of_file) {
            --depth;
            continue;
        }
        // Records of nested substreams are skipped.
        if (depth != 1) continue;
        // A formula's text result comes in the STRING record after it, with
        // only its shared or array formula between them.
        if (r->type != record::string && r->type != record::formula && r->type != record::shared_formula &&
            r->type != record::array_formula) {
            // Any other record drops the pending formula, so a STRING that does not directly
            // follow its formula is ignored.
            string_owner.reset();
        }
        Fields fields{r->data};
        Status added = success();
        switch (r->type) {
        case record::number: {
            const auto head = cell_head(fields);
            // The eight bytes of the double follow the six-byte head.
            if (!head || !fields.has(8)) return fail(broken_cell);
            added = walk.add(*head, number_cell(le_double(fields.data, fields.position)));
            break;
        }
        case record::rk: {
            const auto head = cell_head(fields);
            const auto value = fields.u32();
            if (!head || !value) return fail(broken_cell);
            added = walk.add(*head, number_cell(rk_number(*value)));
            break;
        }
        case record::mul_rk: {
            const auto row = fields.u16();
            const auto first = fields.u16();
            // The layout is row, first column, six bytes per cell (style, RK), and a last column.
            // For example, three cells take 4 + 18 + 2 = 24 bytes, and (24 - 6) / 6 = 3.
            if (!row || !first || r->data.size() < 6 || (r->data.size() - 6) % 6 != 0) return fail(broken_cell);
            const std::size_t count = (r->data.size() - 6) / 6;
            // The last column must equal first + count - 1, for example 4 for a first column of 2
            // and three cells. This also keeps first + i within 16 bits when it is cast.
            if (le16(r->data, r->data.size() - 2) != static_cast<std::size_t>(*first) + count - 1) return fail(broken_cell);
            // The loop stops at the first refused cell, which then ends the sheet.
            for (std::size_t i = 0; i < count && added; ++i) {
                const std::size_t at = 4 + 6 * i;
                const CellHead head{*row, static_cast<std::uint16_t>(*first + i), le16(r->data, at)};
                added = walk.add(head, number_cell(rk_number(le32(r->data, at + 2))));
            }
            break;
        }
        case record::label:
        case record::rich_label: {
            const auto head = cell_head(fields);
            // Continuations are joined before any check, so they are consumed even if the head is
            // broken. The text starts at offset 6, and anything after its characters is left
            // unread.
            const JoinedRecord joined = join_continuations(reader, r->data);
            Fields text_fields{joined.data, &joined.breaks, 6};
            auto text = text_fields.unicode_string(false, false);
            if (!head || !text) return fail(broken_cell);
            SheetCell cell;
            cell.text = std::move(*text);
            added = walk.add(*head, std::move(cell));
            break;
        }
        case record::label_sst: {
            const auto head = cell_head(fields);
            const auto index = fields.u32();
            if (!head || !index) return fail(broken_cell);
            // The index must fall inside the table read from the globals.
            if (*index >= globals.shared_strings.size()) {
                return fail(unreadable("a cell refers to a missing shared string"));
            }
            SheetCell cell;
            cell.text = globals.shared_strings[*index];
            added = walk.add(*head, std::move(cell));
            break;
        }
        case record::bool_err: {
            const auto head = cell_head(fields);
            const auto value = fields.u8();
            const auto is_error = fields.u8();
            if (!head || !value || !is_error) return fail(broken_cell);
            added = walk.add(*head, bool_or_error_cell(*value, *is_error != 0));
            break;
        }
        case record::formula: {
            const auto head = cell_head(fields);
            if (!head || !fields.has(8)) return fail(broken_cell);
            // An eight-byte cached result follows the head.
            const std::string_view result = fields.data.substr(fields.position, 8);
            // A pending formula from before loses its text, and only this one can wait for the
            // next STRING.
            string_owner.reset();
            // When the last two bytes are not 0xFFFF, the eight bytes are a double. Otherwise byte
            // 0 gives the result type and byte 2 its value.
            if (le16(result, 6) != 0xFFFF) {
                added = walk.add(*head, number_cell(le_double(result, 0)));
            } else {
                switch (static_cast<std::uint8_t>(result[0])) {
                case 0: string_owner = head; break;   // the text follows in a STRING record
                case 1: added = walk.add(*head, bool_or_error_cell(static_cast<std::uint8_t>(result[2]), false)); break;
                case 2: added = walk.add(*head, bool_or_error_cell(static_cast<std::uint8_t>(result[2]), true)); break;
                default: break;                        // an empty text: no value
                }
            }
            break;
        }
        case record::string: {
            // Continuations are joined first so they are consumed whether or not a formula waits
            // for this text.
            const JoinedRecord joined = join_continuations(reader, r->data);
            if (!string_owner) break;
            Fields text_fields{joined.data, &joined.breaks};
            auto text = text_fields.unicode_string(false, false);
            if (!text) return fail(unreadable("a formula's text result is broken"));
            SheetCell cell;
            cell.text = std::move(*text);
            added = walk.add(*string_owner, std::move(cell));
            // Cleared so that a second STRING record cannot add the cell again.
            string_owner.reset();
            break;
        }
        case record::merged_cells: {
            // Merged areas keep their value in the top-left cell and read as
            // such; the covered cells stay blank, as in the other kinds.
            const auto count = fields.u16();
            // Each area takes eight bytes. The count must fit the record, but the areas themselves
            // are not used.
            if (!count || !fields.skip(8ull * *count)) return fail(unreadable("a merged cells record is broken"));
            break;
        }
        default: break;
        }
        // The budget's own error ends the sheet.
        if (!added) return fail(added.error());
    }
    if (reader.broken) return fail(unreadable("the workbook stream ends inside a record"));
    // A cut-off stream is checked after the loop, because next() gives none both at the end and on
    // a break.
    return make_sheet_grid(std::move(walk.cells));
}

}  // namespace

// The workbook stream kept together with its parsed globals. Sheet reads need both: the offsets
// and tables come from the globals, the cell records from the stream.
struct XlsContent {
    std::string stream;
    Globals globals;
};

namespace {

// The stream is returned as its own std::string, so the content does not depend on the file bytes
// it was read from.
Result<std::shared_ptr<XlsContent>> load_content(std::string_view file) {
    auto stream = workbook_stream(file);
    if (!stream) return fail(stream.error());
    auto globals = read_globals(*stream);
    if (!globals) return fail(globals.error());
    return std::make_shared<XlsContent>(XlsContent{std::move(*stream), std::move(*globals)});
}

}  // namespace

// Parses the whole globals when the workbook is opened, so a broken globals fails here, while each
// sheet is parsed only when read. Moving bytes after load_content leaves the content intact,
// because it holds its own copy of the stream.
Result<Workbook> open_xls_workbook(const std::filesystem::path& path, std::string bytes) {
    auto content = load_content(bytes);
    if (!content) return fail(content.error());
    Workbook workbook;
    workbook.kind = WorkbookKind::Xls;
    workbook.path = path;
    workbook.bytes = std::move(bytes);
    workbook.date_1904 = (*content)->globals.date_1904;
    workbook.sheet_names = (*content)->globals.sheet_names;
    workbook.xls_content = std::move(*content);
    return workbook;
}

// Uses the content loaded at open. A workbook without it reparses the bytes on every call.
Result<SheetGrid> read_xls_sheet(const Workbook& workbook, std::size_t index) {
    std::shared_ptr<const XlsContent> content = workbook.xls_content;
    if (!content) {
        auto loaded = load_content(workbook.bytes);
        if (!loaded) return fail(loaded.error());
        content = std::move(*loaded);
    }
    const Globals& globals = content->globals;
    if (index >= globals.sheet_offsets.size()) return fail("there is no such worksheet");
    return read_sheet_records(content->stream, globals.sheet_offsets[index], globals);
}

}  // namespace tolvane
