#include "sheet_test_workbooks.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "importer/sheet_biff12.h"

namespace tolvane::testing {
namespace {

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
    std::u16string units;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            units.push_back(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            units.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (text[i + 1] & 0x3F)));
            ++i;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
            units.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) |
                                                  (text[i + 2] & 0x3F)));
            i += 2;
        }
    }
    std::string out = u32(static_cast<std::uint32_t>(units.size()));
    for (char16_t unit : units) out += u16(unit);
    return out;
}

std::string f64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}

void add_member(zip_t* archive, const std::string& name, const std::string& data) {
    void* copy = std::malloc(data.size() + 1);
    std::memcpy(copy, data.data(), data.size());
    zip_source_t* source = zip_source_buffer(archive, copy, data.size(), 1);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
        throw std::runtime_error("cannot add " + name);
    }
}

}  // namespace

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
            const std::string text = programs(static_cast<int>(slot), static_cast<int>(d));
            if (!text.empty()) sheet.cells.push_back({row, d + 1, text});
        }
    }
    return sheet;
}

void write_test_xlsx(const std::filesystem::path& path, const std::vector<TestSheet>& sheets) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_format* time_format = workbook_add_format(workbook);
    format_set_num_format(time_format, "h:mm AM/PM");
    for (const auto& sheet : sheets) {
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
        for (const auto& cell : sheet.cells) {
            if (const auto* text = std::get_if<std::string>(&cell.value)) {
                worksheet_write_string(worksheet, cell.row, static_cast<lxw_col_t>(cell.column), text->c_str(), nullptr);
            } else if (const auto* number = std::get_if<double>(&cell.value)) {
                worksheet_write_number(worksheet, cell.row, static_cast<lxw_col_t>(cell.column), *number, nullptr);
            } else {
                worksheet_write_number(worksheet, cell.row, static_cast<lxw_col_t>(cell.column),
                                       std::get<TimeValue>(cell.value).day_fraction, time_format);
            }
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path.string());
}

void write_test_xlsb(const std::filesystem::path& path, const std::vector<TestSheet>& sheets) {
    using tolvane::encode_biff12_record;
    namespace b = tolvane::biff12;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());

    add_member(archive, "[Content_Types].xml",
               R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
               R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
               R"(<Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/></Types>)");
    add_member(archive, "_rels/.rels",
               R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>)");

    // Shared strings: every text cell goes through the table (as Excel writes them).
    std::vector<std::string> strings;
    std::string workbook_bin = encode_biff12_record(b::workbook_properties, u32(0) + u32(0) + wide(""));
    std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        workbook_bin += encode_biff12_record(b::bundled_sheet, u32(0) + u32(static_cast<std::uint32_t>(i + 1)) +
                                                                   wide(id) + wide(sheets[i].name));
        rels += R"(<Relationship Id=")" + id +
                R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
                std::to_string(i + 1) + R"(.bin"/>)";

        std::string sheet_bin = encode_biff12_record(b::begin_sheet_data, "");
        std::vector<TestCell> cells = sheets[i].cells;
        std::stable_sort(cells.begin(), cells.end(), [](const TestCell& a, const TestCell& c) {
            return a.row != c.row ? a.row < c.row : a.column < c.column;
        });
        std::int64_t current_row = -1;
        for (const auto& cell : cells) {
            if (cell.row != current_row) {
                sheet_bin += encode_biff12_record(b::row_header, u32(cell.row) + u32(0) + u16(0) + std::string(3, '\0'));
                current_row = cell.row;
            }
            if (const auto* text = std::get_if<std::string>(&cell.value)) {
                sheet_bin += encode_biff12_record(b::cell_shared_string,
                                                  u32(cell.column) + u32(0) + u32(static_cast<std::uint32_t>(strings.size())));
                strings.push_back(*text);
            } else if (const auto* number = std::get_if<double>(&cell.value)) {
                sheet_bin += encode_biff12_record(b::cell_real, u32(cell.column) + u32(0) + f64(*number));
            } else {
                // Style 1 carries the time-of-day number format.
                sheet_bin += encode_biff12_record(
                    b::cell_real, u32(cell.column) + u32(1) + f64(std::get<TimeValue>(cell.value).day_fraction));
            }
        }
        sheet_bin += encode_biff12_record(b::end_sheet_data, "");
        add_member(archive, "xl/worksheets/sheet" + std::to_string(i + 1) + ".bin", sheet_bin);
    }
    rels += R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.bin"/>)";
    rels += R"(<Relationship Id="rIdY" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.bin"/>)";
    rels += "</Relationships>";
    add_member(archive, "xl/workbook.bin", workbook_bin);
    add_member(archive, "xl/_rels/workbook.bin.rels", rels);

    std::string shared;
    for (const auto& text : strings) shared += encode_biff12_record(b::shared_string_item, std::string(1, '\0') + wide(text));
    add_member(archive, "xl/sharedStrings.bin", shared);

    const std::string xf_tail(12, '\0');
    std::string styles = encode_biff12_record(b::number_format, u16(164) + wide("h:mm AM/PM"));
    styles += encode_biff12_record(b::begin_cell_formats, u32(2));
    styles += encode_biff12_record(b::cell_format, u16(0) + u16(0) + xf_tail);
    styles += encode_biff12_record(b::cell_format, u16(0) + u16(164) + xf_tail);
    styles += encode_biff12_record(b::end_cell_formats, "");
    add_member(archive, "xl/styles.bin", styles);

    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-sheets-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace tolvane::testing
