/*
 * Builds the spreadsheet workbooks the reader tests open. Sheets are lists of TestCell values
 * (text, number, TimeValue or FormulaValue), made by the grid builders. They are written as .xlsx
 * through libxlsxwriter, as .xlsb from hand-assembled BIFF12 records in a zip, as .xls from BIFF8
 * records inside a hand-built compound file, or as a minimal .ods. Both binary writers sort cells
 * by row, then column, before encoding them, and texts go either inline or into a shared string
 * table collected while the sheets are written. The zip writers keep member bytes alive until
 * zip_close, and TempFolder gives each test a scratch folder that is removed when it goes out of
 * scope.
 */
#include "sheet_test_workbooks.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <stdexcept>

#include "importer/sheet_biff12.h"

namespace tolvane::testing {
namespace {

// Little-endian bytes of v, low byte first: 0x01020304 becomes 04 03 02 01.
std::string u32(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::string u16(std::uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// ASCII and 2-byte UTF-8 only: enough for the fixtures.
std::string wide(const std::string& text) {
    // Returns a 4-byte little-endian count of UTF-16 units followed by the units themselves, also
    // little-endian. Three-byte UTF-8 sequences are decoded as well. Four-byte sequences, stray
    // continuation bytes and sequences cut off at the end of the text add nothing.
    std::u16string units;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            units.push_back(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            // Example: é is C3 A9, giving (0x03 << 6) | 0x29 = 0xE9.
            units.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (text[i + 1] & 0x3F)));
            ++i;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
            units.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) |
                                                  (text[i + 2] & 0x3F)));
            i += 2;
        }
    }
    // An empty text yields just the four zero count bytes.
    std::string out = u32(static_cast<std::uint32_t>(units.size()));
    for (char16_t unit : units) out += u16(unit);
    return out;
}

// The double's IEEE bits as eight little-endian bytes, low 32 bits first.
std::string f64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}

// The archive reads the member data when it is closed, so the texts are kept
// in `keep` until then.
void add_member(zip_t* archive, std::list<std::string>& keep, const std::string& name, std::string data) {
    // A std::list never moves earlier elements when one is appended, so the pointer handed to
    // zip_source_buffer stays valid. The last argument 0 leaves the buffer owned here.
    keep.push_back(std::move(data));
    zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
    // When zip_file_add fails, the source still belongs to the caller, so it is freed before
    // throwing. ZIP_FL_OVERWRITE lets a repeated name replace the earlier member.
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        throw std::runtime_error("cannot add " + name);
    }
}

}  // namespace

// Lays out a weekly grid: a title in A1, then header row 3 with "Central" and the seven day names
// in columns 1 to 7, then one row per slot from row 4. An empty label or empty program text adds
// no cell at all, which is how blank slots are made.
TestSheet weekly_grid_sheet(const std::string& name, const std::vector<std::string>& labels,
                            std::string (*programs)(int slot, int day)) {
    TestSheet sheet{name, {}};
    sheet.cells.push_back({0, 0, std::string("Weekly grid")});
    sheet.cells.push_back({3, 0, std::string("Central")});
    const char* days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (std::uint32_t d = 0; d < 7; ++d) sheet.cells.push_back({3, d + 1, std::string(days[d])});
    for (std::size_t slot = 0; slot < labels.size(); ++slot) {
        const auto row = static_cast<std::uint32_t>(4 + slot);
        if (!labels[slot].empty()) sheet.cells.push_back({row, 0, labels[slot]});
        for (std::uint32_t d = 0; d < 7; ++d) {
            // programs must be a capture-free function. It is called once per slot and day, in
            // that order.
            const std::string text = programs(static_cast<int>(slot), static_cast<int>(d));
            if (!text.empty()) sheet.cells.push_back({row, d + 1, text});
        }
    }
    return sheet;
}

TestSheet mixed_fixture_grid() {
    // Labels follow the 48 half-hour slots: slot / 2 is the 24-hour hour, shown on a 12-hour clock
    // where hours 0 and 12 both print as 12. Example: slot 25 gives hour24 12, so "12:30 PM", and
    // slot 1 gives "12:30".
    std::vector<std::string> labels;
    for (int slot = 0; slot < 48; ++slot) {
        const int hour24 = slot / 2;
        const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
        std::string label = std::to_string(hour12) + (slot % 2 ? ":30" : ":00");
        // Only AM slots other than slot 1 get the suffix. Slot 24 stays "12:00" here but is turned
        // into a time value below.
        if (slot < 24 && slot != 1) label += " AM";  // 12:30 takes AM from the label above
        if (slot == 25) label += " PM";
        if (slot == 26) label += "PM";               // no blank before PM
        labels.push_back(label);                      // later afternoon labels unmarked
    }
    TestSheet sheet = weekly_grid_sheet("Week Plan", labels, [](int slot, int day) -> std::string {
        if (day == 0 && slot == 0) return "";
        if (day == 0 && slot == 1) return "Sign On";
        if (day == 1 && slot == 10) return "News\nWeather";
        if (day == 3 && slot == 30) return "  Padded   Title  ";
        // Sunday slot 0 is left blank, and every odd slot is empty except Sunday's slot 1, so each
        // program covers an hour. Titles read "Show <hour> <day>"; for example, slot 40 on Monday
        // gives "Show 20 1".
        if (slot % 2 == 1) return "";
        return "Show " + std::to_string(slot / 2) + " " + std::to_string(day);
    });
    sheet.cells.push_back({1, 0, std::string("Times below mix text and time values")});
    // Rows are slot + 4, so row 24 is slot 20, row 6 is slot 2, row 28 is slot 24 and row 51 is
    // slot 47. Column 3 is Tuesday.
    for (auto& cell : sheet.cells) {
        if (cell.row == 4 + 20 && cell.column == 3) cell.value = 42.0;  // a number in a day cell
        if (cell.column != 0) continue;
        if (cell.row == 4 + 2) cell.value = TimeValue{1.0 / 24.0};   // 1:00 AM
        if (cell.row == 4 + 24) cell.value = TimeValue{0.5};         // 12:00 PM
        if (cell.row == 4 + 47) cell.value = TimeValue{47.0 / 48.0}; // 11:30 PM
    }
    return sheet;
}

void write_test_xlsx(const std::filesystem::path& path, const std::vector<TestSheet>& sheets) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    std::map<std::string, lxw_format*> formats;
    // Caches one format per number-format code, so each distinct code adds a single format to the
    // workbook however many cells use it.
    const auto format_of = [&](const std::string& code) {
        lxw_format*& format = formats[code];
        if (format == nullptr) {
            format = workbook_add_format(workbook);
            format_set_num_format(format, code.c_str());
        }
        return format;
    };
    for (const auto& sheet : sheets) {
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
        for (const auto& cell : sheet.cells) {
            const auto column = static_cast<lxw_col_t>(cell.column);
            if (const auto* text = std::get_if<std::string>(&cell.value)) {
                worksheet_write_string(worksheet, cell.row, column, text->c_str(), nullptr);
            } else if (const auto* number = std::get_if<double>(&cell.value)) {
                worksheet_write_number(worksheet, cell.row, column, *number, nullptr);
            } else if (const auto* time = std::get_if<TimeValue>(&cell.value)) {
                worksheet_write_number(worksheet, cell.row, column, time->day_fraction, format_of(time->format));
            } else {
                const auto& formula = std::get<FormulaValue>(cell.value);
                // Only formulas flagged as time get a format. The cached result is written so a
                // reader sees a value without recalculating.
                lxw_format* format = formula.time ? format_of("h:mm AM/PM") : nullptr;
                if (const auto* result = std::get_if<std::string>(&formula.result)) {
                    worksheet_write_formula_str(worksheet, cell.row, column, formula.formula.c_str(), format,
                                                result->c_str());
                } else {
                    worksheet_write_formula_num(worksheet, cell.row, column, formula.formula.c_str(), format,
                                                std::get<double>(formula.result));
                }
            }
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path.string());
}

// An .xlsb file is a zip of BIFF12 parts: content types, package relationships, the workbook part
// listing the sheets, one part per sheet, shared strings and styles. Sheet N (1-based) is part
// sheetN.bin, with relationship id rIdN.
void write_test_xlsb(const std::filesystem::path& path, const std::vector<TestSheet>& sheets) {
    using tolvane::encode_biff12_record;
    namespace b = tolvane::biff12;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
    std::list<std::string> keep;

    std::string sheet_overrides;
    // One content-type override per sheet part, numbered from 1 to match the part names used
    // below.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        sheet_overrides += R"(<Override PartName="/xl/worksheets/sheet)" + std::to_string(i + 1) +
                           R"(.bin" ContentType="application/vnd.ms-excel.worksheet"/>)";
    }
    add_member(archive, keep, "[Content_Types].xml",
               std::string(R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
               R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
               R"(<Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>)"
               R"(<Override PartName="/xl/sharedStrings.bin" ContentType="application/vnd.ms-excel.sharedStrings"/>)"
               R"(<Override PartName="/xl/styles.bin" ContentType="application/vnd.ms-excel.styles"/>)") +
                   sheet_overrides + "</Types>");
    add_member(archive, keep, "_rels/.rels",
               R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>)");

    // Shared strings: every text cell goes through the table (as Excel writes them).
    std::vector<std::string> strings;
    // Record types of the enclosing begin/end pairs.
    constexpr std::uint32_t begin_book = 131, end_book = 132, begin_sheets = 143, end_sheets = 144;
    constexpr std::uint32_t begin_sheet = 129, end_sheet = 130, begin_sst = 159, end_sst = 160;
    constexpr std::uint32_t begin_style_sheet = 278, end_style_sheet = 279, begin_formats = 615, end_formats = 616;
    // The workbook part opens here and gets one sheet entry per sheet in the loop; its closing
    // records are appended only after the loop.
    std::string workbook_bin = encode_biff12_record(begin_book, "") +
                               encode_biff12_record(b::workbook_properties, u32(0) + u32(0) + wide("")) +
                               encode_biff12_record(begin_sheets, "");
    std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        // Entry fields are a leading zero, the sheet id i + 1, the relationship id and the sheet
        // name. Entries are written in input order, which fixes the sheet order of the workbook.
        workbook_bin += encode_biff12_record(b::bundled_sheet, u32(0) + u32(static_cast<std::uint32_t>(i + 1)) +
                                                                   wide(id) + wide(sheets[i].name));
        rels += R"(<Relationship Id=")" + id +
                R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
                std::to_string(i + 1) + R"(.bin"/>)";

        std::string sheet_bin = encode_biff12_record(begin_sheet, "") + encode_biff12_record(b::begin_sheet_data, "");
        // Cells are sorted by row, then column; stable_sort keeps two cells at the same position
        // in their input order.
        std::vector<TestCell> cells = sheets[i].cells;
        std::stable_sort(cells.begin(), cells.end(), [](const TestCell& a, const TestCell& c) {
            return a.row != c.row ? a.row < c.row : a.column < c.column;
        });
        // Starts at -1 so the first cell, even on row 0, opens a row; a new row header follows
        // each change of row. Example: cells in rows 0, 0 and 3 give two row headers.
        std::int64_t current_row = -1;
        for (const auto& cell : cells) {
            if (cell.row != current_row) {
                sheet_bin += encode_biff12_record(b::row_header, u32(cell.row) + u32(0) + u16(300) + std::string(3, '\0') + u32(0));
                current_row = cell.row;
            }
            if (const auto* text = std::get_if<std::string>(&cell.value)) {
                // Every text cell gets a new index (strings.size() before the push), even when its
                // text repeats. The table is shared by all sheets because strings lives outside
                // the sheet loop.
                sheet_bin += encode_biff12_record(b::cell_shared_string,
                                                  u32(cell.column) + u32(0) + u32(static_cast<std::uint32_t>(strings.size())));
                strings.push_back(*text);
            } else if (const auto* number = std::get_if<double>(&cell.value)) {
                sheet_bin += encode_biff12_record(b::cell_real, u32(cell.column) + u32(0) + f64(*number));
            } else if (const auto* time = std::get_if<TimeValue>(&cell.value)) {
                // Style 1 carries a time-of-day number format.
                sheet_bin += encode_biff12_record(b::cell_real, u32(cell.column) + u32(1) + f64(time->day_fraction));
            } else {
                // Formula cells: the cached result, then flags and an empty formula.
                const auto& formula = std::get<FormulaValue>(cell.value);
                const std::string tail = u16(0) + u32(0) + u32(0);
                if (const auto* result = std::get_if<std::string>(&formula.result)) {
                    sheet_bin += encode_biff12_record(b::formula_string, u32(cell.column) + u32(0) + wide(*result) + tail);
                } else {
                    // A time formula takes style 1, like TimeValue cells. A text result is written
                    // as a formula_string record with style 0.
                    sheet_bin += encode_biff12_record(b::formula_number, u32(cell.column) + u32(formula.time ? 1 : 0) +
                                                                             f64(std::get<double>(formula.result)) + tail);
                }
            }
        }
        sheet_bin += encode_biff12_record(b::end_sheet_data, "") + encode_biff12_record(end_sheet, "");
        add_member(archive, keep, "xl/worksheets/sheet" + std::to_string(i + 1) + ".bin", sheet_bin);
    }
    // The shared string and style parts are linked from the workbook relationships under ids that
    // cannot clash with the rId1..rIdN sheet ids.
    rels += R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.bin"/>)";
    rels += R"(<Relationship Id="rIdY" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.bin"/>)";
    rels += "</Relationships>";
    // Closing the sheet list and the book only after every sheet entry is in keeps the begin/end
    // pairs nested.
    workbook_bin += encode_biff12_record(end_sheets, "") + encode_biff12_record(end_book, "");
    add_member(archive, keep, "xl/workbook.bin", workbook_bin);
    add_member(archive, keep, "xl/_rels/workbook.bin.rels", rels);

    const auto count = static_cast<std::uint32_t>(strings.size());
    // Both counts are the number of text cells, since no string is deduplicated.
    std::string shared = encode_biff12_record(begin_sst, u32(count) + u32(count));
    // Each item is a zero flag byte followed by the counted UTF-16 text.
    for (const auto& text : strings) shared += encode_biff12_record(b::shared_string_item, std::string(1, '\0') + wide(text));
    shared += encode_biff12_record(end_sst, "");
    add_member(archive, keep, "xl/sharedStrings.bin", shared);

    const std::string xf_tail(12, '\0');
    // One custom number format, id 164, holding "h:mm AM/PM".
    std::string styles = encode_biff12_record(begin_style_sheet, "") + encode_biff12_record(begin_formats, u32(1)) +
                         encode_biff12_record(b::number_format, u16(164) + wide("h:mm AM/PM")) +
                         encode_biff12_record(end_formats, "");
    // Two cell formats: index 0 uses number format 0 and index 1 uses 164, which is why time cells
    // above carry style 1.
    styles += encode_biff12_record(b::begin_cell_formats, u32(2));
    styles += encode_biff12_record(b::cell_format, u16(0) + u16(0) + xf_tail);
    styles += encode_biff12_record(b::cell_format, u16(0) + u16(164) + xf_tail);
    styles += encode_biff12_record(b::end_cell_formats, "") + encode_biff12_record(end_style_sheet, "");
    add_member(archive, keep, "xl/styles.bin", styles);

    // zip_close reads every buffer in keep and writes the archive, so keep must live until here.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

std::vector<TestSheet> formula_grid_workbook() {
    // Same header rows as weekly_grid_sheet, but column A is built from formulas: slot 0 holds
    // midnight as a time value, and every later slot adds 1/48 to the row above.
    TestSheet grid{"Weekly", {}};
    grid.cells.push_back({0, 0, std::string("Weekly grid with formulas")});
    grid.cells.push_back({3, 0, std::string("Central")});
    const char* days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (std::uint32_t d = 0; d < 7; ++d) grid.cells.push_back({3, d + 1, std::string(days[d])});
    for (std::uint32_t slot = 0; slot < 48; ++slot) {
        const std::uint32_t row = 4 + slot;
        if (slot == 0) {
            grid.cells.push_back({row, 0, TimeValue{0.0}});
        } else {
            // Formula row numbers are 1-based while row is 0-based, so "=A" + row refers to the
            // previous slot. Example: slot 1 is row 5, which is Excel row 6, and its formula =A5
            // reads slot 0; its cached result is 1/48.
            grid.cells.push_back({row, 0, FormulaValue{"=A" + std::to_string(row) + "+1/48", slot / 48.0, true}});
        }
        // Odd slots carry only the time, so programs fill whole hours.
        if (slot % 2 != 0) continue;
        const std::string hour = std::to_string(slot / 2);
        grid.cells.push_back({row, 1, std::string("Sunday Show " + hour)});
        const std::string monday = "Weekday Show " + hour;
        grid.cells.push_back({row, 2, monday});
        for (std::uint32_t d = 3; d <= 6; ++d) {
            // Tuesday to Friday copy Monday's cell of the same row through a formula (row + 1 is
            // the same row in 1-based form), with Monday's text as the cached result.
            grid.cells.push_back({row, d, FormulaValue{"=C" + std::to_string(row + 1), monday, false}});
        }
        grid.cells.push_back({row, 7, std::string("Saturday Show " + hour)});
    }
    TestSheet durations{"Durations", {}};
    // A second sheet holds values longer than one day, under an elapsed-hours format and a clock
    // format; 1.25 is one day and six hours.
    durations.cells.push_back({0, 0, TimeValue{1.25, "[hh]:mm"}});
    durations.cells.push_back({1, 0, TimeValue{2.75, "h:mm"}});
    return {grid, durations};
}

namespace {

// BIFF8 records of the .xls writer.
std::string biff_record(std::uint16_t type, const std::string& data) {
    // A record is a 2-byte type, a 2-byte data length and the data; the length is cast to 16 bits.
    return u16(type) + u16(static_cast<std::uint16_t>(data.size())) + data;
}

// Characters of a BIFF8 string: one byte each when all fit, else UTF-16.
struct BiffChars {
    // UTF-16 units of the text; wide is set when any unit exceeds 0xFF, so all characters are then
    // written as two bytes.
    std::u16string units;
    bool wide = false;
};

BiffChars biff_chars(const std::string& text) {
    BiffChars chars;
    // Reuses wide() and drops its 4-byte count, then reassembles each little-endian pair into a
    // unit. Example: é stays a single byte (0xE9), while U+3000 sets wide.
    const std::string counted = wide(text).substr(4);
    for (std::size_t i = 0; i + 1 < counted.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(counted[i]) |
                                                (static_cast<unsigned char>(counted[i + 1]) << 8));
        chars.units.push_back(unit);
        if (unit > 0xFF) chars.wide = true;
    }
    return chars;
}

std::string char_bytes(const std::u16string& units, bool wide_chars) {
    std::string out;
    for (const char16_t unit : units) out += wide_chars ? u16(unit) : std::string(1, static_cast<char>(unit));
    return out;
}

// XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count).
std::string biff_string(const std::string& text, bool short_count) {
    const BiffChars chars = biff_chars(text);
    const auto count = static_cast<std::uint16_t>(chars.units.size());
    // The count of units takes one byte in the short form or two bytes otherwise. A flag byte
    // follows: 1 for UTF-16, 0 for one byte per character.
    return (short_count ? std::string(1, static_cast<char>(count)) : u16(count)) +
           std::string(1, chars.wide ? '\x01' : '\x00') + char_bytes(chars.units, chars.wide);
}

// The shared string table in an SST record and as many CONTINUE records as
// `max_record` asks for. A string's header never splits; its characters may,
// and the continuation then starts with a flag byte of its own; rich-text runs
// split anywhere.
std::string shared_string_records(const std::vector<std::string>& strings, std::size_t max_record, bool rich) {
    // The first record starts with two equal counts, total and unique, because strings holds one
    // entry per text cell.
    std::vector<std::string> records{u32(static_cast<std::uint32_t>(strings.size())) +
                                     u32(static_cast<std::uint32_t>(strings.size()))};
    // Bytes left in the current record; max_record caps each record's data size.
    const auto room = [&] { return max_record - records.back().size(); };
    for (const auto& text : strings) {
        const BiffChars chars = biff_chars(text);
        std::string header = u16(static_cast<std::uint16_t>(chars.units.size())) +
                             std::string(1, static_cast<char>((chars.wide ? 0x01 : 0x00) | (rich ? 0x08 : 0x00)));
        if (rich) header += u16(1);
        // The string header (count, flags and, for rich text, a run count of 1) starts a fresh
        // record when it does not fit whole.
        if (room() < header.size()) records.emplace_back();
        records.back() += header;
        std::size_t done = 0;
        // For UTF-16 text a single byte of room is not enough, so the split waits for a new record
        // rather than halving a unit.
        const std::size_t unit = chars.wide ? 2 : 1;
        while (done < chars.units.size()) {
            // A record of continued characters begins with its own flag byte. Example: with
            // max_record 20 and a first record at 8 bytes, a 16-character narrow string's 3-byte
            // header leaves room for 9 characters; a new record then holds the flag byte and the
            // other 7.
            if (room() < unit) records.emplace_back(1, chars.wide ? '\x01' : '\x00');
            const std::size_t n = std::min(room() / unit, chars.units.size() - done);
            records.back() += char_bytes(chars.units.substr(done, n), chars.wide);
            done += n;
        }
        if (rich) {
            // The single run's four bytes go one at a time, starting a new record with no flag
            // byte whenever the current one is full.
            for (const char byte : u16(0) + u16(0)) {
                if (room() == 0) records.emplace_back();
                records.back() += byte;
            }
        }
    }
    std::string out = biff_record(0x00FC, records.front());
    for (std::size_t i = 1; i < records.size(); ++i) out += biff_record(0x003C, records[i]);
    return out;
}

std::string le_double_bytes(double value) { return f64(value); }

// A whole number that fits an RK value (30-bit integer), as RK.
std::optional<std::uint32_t> rk_of(double value) {
    // Whole numbers in [-2^29, 2^29) are shifted left two bits with 0x2 in the low bits; anything
    // else returns nullopt and is written as an 8-byte double record. Examples: 7 gives 30, -1
    // gives 0xFFFFFFFE, and 1.5 gives nullopt.
    if (value != std::floor(value) || value < -(1 << 29) || value >= (1 << 29)) return std::nullopt;
    return (static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) << 2) | 0x2;
}

// Chain terminator and unused-entry values for both allocation tables.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;

// A version 3 compound file (512-byte sectors) holding one "Workbook" stream.
std::string compound_file(const std::string& stream, bool mini) {
    std::vector<std::string> sectors;
    std::vector<std::uint32_t> fat;
    // Appends data as a chain of consecutive 512-byte sectors, zero-padding the last one, and
    // links each table entry to the next sector index. Example: 1100 bytes starting at sector 3
    // fill sectors 3 to 5, with entries 4, 5 and end of chain. Empty data takes no sector.
    const auto add_chain = [&](const std::string& data) -> std::uint32_t {
        if (data.empty()) return kEndOfChain;
        const auto start = static_cast<std::uint32_t>(sectors.size());
        for (std::size_t at = 0; at < data.size(); at += 512) {
            std::string sector = data.substr(at, 512);
            sector.resize(512, '\0');
            sectors.push_back(sector);
            fat.push_back(at + 512 < data.size() ? static_cast<std::uint32_t>(sectors.size()) : kEndOfChain);
        }
        return start;
    };
    std::uint32_t stream_start = 0, root_start = kEndOfChain, mini_fat_start = kEndOfChain;
    std::uint32_t root_size = 0, mini_fat_sectors = 0;
    // In mini mode the stream is cut into 64-byte mini sectors held inside the root entry's chain,
    // with its own mini allocation table. Otherwise it takes regular sectors from sector 0. Either
    // way the Workbook entry starts at 0.
    if (mini) {
        std::string mini_stream = stream;
        mini_stream.resize((stream.size() + 63) / 64 * 64, '\0');
        std::string mini_fat;
        const std::size_t count = mini_stream.size() / 64;
        // Mini sectors chain in order. Example: a 300-byte stream pads to 320 bytes, five mini
        // sectors with entries 1, 2, 3, 4 and end of chain.
        for (std::size_t i = 0; i < count; ++i) mini_fat += u32(i + 1 < count ? static_cast<std::uint32_t>(i + 1) : kEndOfChain);
        root_start = add_chain(mini_stream);
        root_size = static_cast<std::uint32_t>(mini_stream.size());
        mini_fat_start = add_chain(mini_fat);
        mini_fat_sectors = static_cast<std::uint32_t>((mini_fat.size() + 511) / 512);
    } else {
        stream_start = add_chain(stream);
    }
    // Each directory entry is 128 bytes. It holds the UTF-16 name with a terminator, padded to 64
    // bytes, then the name length in bytes including the terminator, the type and colour, both
    // siblings set free, and the child. After 36 zero bytes come the start sector, the size and a
    // final zero.
    const auto entry = [](const std::string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                          std::uint32_t size) {
        std::string e;
        for (const char c : name) e += u16(static_cast<std::uint16_t>(c));
        e += u16(0);
        e.resize(64, '\0');
        e += u16(static_cast<std::uint16_t>(2 * (name.size() + 1)));
        e += static_cast<char>(type);
        e += '\x01';  // black
        e += u32(kFree) + u32(kFree) + u32(child);
        e += std::string(16 + 4 + 16, '\0');  // class, state, times
        e += u32(start) + u32(size) + u32(0);
        return e;
    };
    // The root's child is entry 1, the Workbook stream, and empty entries fill the rest of the
    // 512-byte directory sector, which holds four entries.
    std::string directory = entry("Root Entry", 5, 1, root_start, root_size) +
                            entry("Workbook", 2, kFree, stream_start, static_cast<std::uint32_t>(stream.size()));
    while (directory.size() < 512) directory += entry("", 0, kFree, 0, 0);
    const std::uint32_t directory_start = add_chain(directory);

    // The allocation table covers itself.
    std::size_t fat_sectors = 1;
    while ((sectors.size() + fat_sectors) > fat_sectors * 128) ++fat_sectors;
    // The table sectors come after every data, mini-table and directory sector. The loop above
    // grows their count until 128 entries per sector cover all sectors, the table's own included.
    // Example: 10 sectors need one table sector; 200 need two.
    std::vector<std::uint32_t> fat_ids;
    for (std::size_t i = 0; i < fat_sectors; ++i) {
        fat_ids.push_back(static_cast<std::uint32_t>(sectors.size() + i));
    }
    // The table's own sectors get this marker instead of a chain link, and the rest of the last
    // table sector is padded with kFree.
    for (std::size_t i = 0; i < fat_sectors; ++i) fat.push_back(0xFFFFFFFD);
    fat.resize(fat_sectors * 128, kFree);
    // After the signature, the header gives version 3 with 512-byte sectors and 64-byte mini
    // sectors (shifts 9 and 6), the table sector count and the directory's first sector. It also
    // gives the 4096-byte cutoff below which streams live in the mini stream, and the mini table's
    // start and sector count.
    std::string header = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0') + u16(0x3E) +
                         u16(3) + u16(0xFFFE) + u16(9) + u16(6) + std::string(6, '\0') + u32(0) +
                         u32(static_cast<std::uint32_t>(fat_sectors)) + u32(directory_start) + u32(0) +
                         u32(4096) + u32(mini_fat_start) + u32(mini_fat_sectors) + u32(kEndOfChain) + u32(0);
    // 76 bytes of fields plus 109 four-byte table-sector ids make a 512-byte header, so sector n
    // starts at byte 512 × (n + 1).
    for (std::size_t i = 0; i < 109; ++i) header += u32(i < fat_ids.size() ? fat_ids[i] : kFree);
    std::string out = header;
    for (const auto& sector : sectors) out += sector;
    // The allocation table is written last, at the sector ids given to it in fat_ids.
    for (const std::uint32_t value : fat) out += u32(value);
    return out;
}

}  // namespace

std::string test_xls_bytes(const std::vector<TestSheet>& sheets, const XlsLayout& layout) {
    // Cell styles: 0 general, 1.. one per time format met, in order.
    std::vector<std::string> time_formats;
    // Style index for a time format code: codes get 1, 2, ... in the order first met, and a repeat
    // returns the earlier index. Example: "h:mm AM/PM", "[hh]:mm" and "h:mm AM/PM" give 1, 2 and
    // 1.
    const auto style_of = [&](const std::string& code) {
        const auto at = std::find(time_formats.begin(), time_formats.end(), code);
        if (at != time_formats.end()) return static_cast<std::uint16_t>(1 + (at - time_formats.begin()));
        time_formats.push_back(code);
        return static_cast<std::uint16_t>(time_formats.size());
    };
    std::vector<std::string> strings;
    // Row, column and style, two bytes each; row and column are cast to 16 bits.
    const auto cell_head = [](const TestCell& cell, std::uint16_t style) {
        return u16(static_cast<std::uint16_t>(cell.row)) + u16(static_cast<std::uint16_t>(cell.column)) + u16(style);
    };
    const std::string bof_tail = u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(0x06);
    std::vector<std::string> sheet_streams;
    for (const auto& sheet : sheets) {
        std::vector<TestCell> cells = sheet.cells;
        std::stable_sort(cells.begin(), cells.end(), [](const TestCell& a, const TestCell& c) {
            return a.row != c.row ? a.row < c.row : a.column < c.column;
        });
        // Each sheet substream opens with the same record as the globals, differing only in its
        // second field, and closes with the 0x000A record appended after its cells.
        std::string out = biff_record(0x0809, u16(0x0600) + u16(0x0010) + bof_tail);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const TestCell& cell = cells[i];
            if (const auto* text = std::get_if<std::string>(&cell.value)) {
                // With label_records, each text is written inline in its cell record. Otherwise
                // the cell holds an index into strings, and the text goes into the shared string
                // table in the globals.
                if (layout.label_records) {
                    out += biff_record(0x0204, cell_head(cell, 0) + biff_string(*text, false));
                } else {
                    out += biff_record(0x00FD, cell_head(cell, 0) + u32(static_cast<std::uint32_t>(strings.size())));
                    strings.push_back(*text);
                }
            } else if (const auto* number = std::get_if<double>(&cell.value)) {
                // Numbers that are not whole, or fall outside the RK range, are written as a full
                // 8-byte double.
                const auto rk = rk_of(*number);
                if (!rk) {
                    out += biff_record(0x0203, cell_head(cell, 0) + le_double_bytes(*number));
                    continue;
                }
                // Whole numbers in adjacent columns of the row share one MULRK.
                std::size_t last = i;
                // With layout.mulrk, later cells join while they are on the same row, in the next
                // column and whole numbers in range. Example: 1, 2 and 3 at columns 2, 3 and 4
                // become one record with three entries, from column 2 to column 4.
                while (layout.mulrk && last + 1 < cells.size() && cells[last + 1].row == cell.row &&
                       cells[last + 1].column == cells[last].column + 1 &&
                       std::holds_alternative<double>(cells[last + 1].value) &&
                       rk_of(std::get<double>(cells[last + 1].value))) {
                    ++last;
                }
                if (last == i) {
                    out += biff_record(0x027E, cell_head(cell, 0) + u32(*rk));
                    continue;
                }
                // The record holds the row and first column, then a style and RK value per cell,
                // then the last column.
                std::string data = u16(static_cast<std::uint16_t>(cell.row)) + u16(static_cast<std::uint16_t>(cell.column));
                for (std::size_t k = i; k <= last; ++k) data += u16(0) + u32(*rk_of(std::get<double>(cells[k].value)));
                data += u16(static_cast<std::uint16_t>(cells[last].column));
                out += biff_record(0x00BD, data);
                // Skips the cells just written; the loop's ++i then moves past last.
                i = last;
            } else if (const auto* time = std::get_if<TimeValue>(&cell.value)) {
                // Time cells keep their full double under the style of their own format code.
                out += biff_record(0x0203, cell_head(cell, style_of(time->format)) + le_double_bytes(time->day_fraction));
            } else {
                const auto& formula = std::get<FormulaValue>(cell.value);
                // Time formulas use the style for "h:mm AM/PM", registering that code if no cell
                // has met it yet.
                const std::uint16_t style = formula.time ? style_of("h:mm AM/PM") : 0;
                // The cached result, flags, a chain field and an empty formula.
                const std::string tail = u16(0) + u32(0) + u16(0);
                if (const auto* result = std::get_if<std::string>(&formula.result)) {
                    // A text result does not fit the 8 result bytes, so the text follows in its
                    // own record right after the formula record.
                    out += biff_record(0x0006, cell_head(cell, style) + std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + tail);
                    out += biff_record(0x0207, biff_string(*result, false));
                } else {
                    out += biff_record(0x0006, cell_head(cell, style) + le_double_bytes(std::get<double>(formula.result)) + tail);
                }
            }
        }
        out += biff_record(0x000A, "");
        sheet_streams.push_back(out);
    }

    // Builds the globals substream: one number format per time format, with ids from 164; a
    // general style, plus one style per format in the same order, so style k uses format 163 + k;
    // one sheet entry per sheet, with its stream offset; then the shared strings, unless texts are
    // inline. It must run after every sheet stream is built, since building them fills
    // time_formats and strings.
    const auto globals = [&](const std::vector<std::uint32_t>& offsets) {
        std::string out = biff_record(0x0809, u16(0x0600) + u16(0x0005) + bof_tail);
        for (std::size_t i = 0; i < time_formats.size(); ++i) {
            out += biff_record(0x041E, u16(static_cast<std::uint16_t>(164 + i)) + biff_string(time_formats[i], false));
        }
        out += biff_record(0x00E0, u16(0) + u16(0) + std::string(16, '\0'));
        for (std::size_t i = 0; i < time_formats.size(); ++i) {
            out += biff_record(0x00E0, u16(0) + u16(static_cast<std::uint16_t>(164 + i)) + std::string(16, '\0'));
        }
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // Each sheet entry is the sheet's byte offset in the whole stream, two zero bytes, and
            // its name with a one-byte count.
            out += biff_record(0x0085, u32(offsets[i]) + u16(0) + biff_string(sheets[i].name, true));
        }
        if (!layout.label_records) out += shared_string_records(strings, layout.max_record, layout.rich_strings);
        return out + biff_record(0x000A, "");
    };
    std::vector<std::uint32_t> offsets(sheets.size(), 0);
    // The globals are built once with zero offsets to measure them; their size does not depend on
    // the offsets, which are fixed 4-byte fields. Example: 300 bytes of globals and sheets of 1000
    // and 500 bytes give offsets 300 and 1300.
    auto position = static_cast<std::uint32_t>(globals(offsets).size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = position;
        position += static_cast<std::uint32_t>(sheet_streams[i].size());
    }
    // The second build carries the real offsets and has the same size as the first.
    std::string stream = globals(offsets);
    for (const auto& sheet : sheet_streams) stream += sheet;
    // Spreadsheet programs keep the stream out of the mini stream by padding it.
    if (!layout.mini_stream && stream.size() < 4096) stream.resize(4096, '\0');
    // Without padding, a stream under 4096 bytes is placed in the mini stream; mini_stream layouts
    // keep it there.
    return compound_file(stream, layout.mini_stream);
}

void write_test_xls(const std::filesystem::path& path, const std::vector<TestSheet>& sheets, const XlsLayout& layout) {
    // The stream state is checked only after the write, so a failed open and a failed write both
    // end in the exception.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << test_xls_bytes(sheets, layout);
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_test_ods(const std::filesystem::path& path, const std::string& sheet_name, const std::string& table_rows) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
    std::list<std::string> keep;
    add_member(archive, keep, "mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    // The mimetype member goes in first, then content.xml with one table. sheet_name and
    // table_rows are inserted into the XML as given, so they must already be valid XML.
    add_member(archive, keep, "content.xml",
               R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
               R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
               R"(<office:body><office:spreadsheet><table:table table:name=")" + sheet_name + R"(">)" + table_rows +
                   "</table:table></office:spreadsheet></office:body></office:document-content>");
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

// One string cell. A repeat count above 1 adds the columns-repeated attribute, so one element
// stands for that many columns. text is inserted as given.
std::string ods_text_cell(const std::string& text, unsigned repeated) {
    const std::string repeat =
        repeated > 1 ? " table:number-columns-repeated=\"" + std::to_string(repeated) + "\"" : std::string();
    return "<table:table-cell" + repeat + R"( office:value-type="string"><text:p>)" + text + "</text:p></table:table-cell>";
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-sheets-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder,
    // which becomes path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path, ignored);
}

}  // namespace tolvane::testing
