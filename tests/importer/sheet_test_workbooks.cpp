#include "sheet_test_workbooks.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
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

// The archive reads the member data when it is closed, so the texts are kept
// in `keep` until then.
void add_member(zip_t* archive, std::list<std::string>& keep, const std::string& name, std::string data) {
    keep.push_back(std::move(data));
    zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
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

TestSheet mixed_fixture_grid() {
    std::vector<std::string> labels;
    for (int slot = 0; slot < 48; ++slot) {
        const int hour24 = slot / 2;
        const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
        std::string label = std::to_string(hour12) + (slot % 2 ? ":30" : ":00");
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
        if (slot % 2 == 1) return "";
        return "Show " + std::to_string(slot / 2) + " " + std::to_string(day);
    });
    sheet.cells.push_back({1, 0, std::string("Times below mix text and time values")});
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
    std::list<std::string> keep;

    std::string sheet_overrides;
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
    std::string workbook_bin = encode_biff12_record(begin_book, "") +
                               encode_biff12_record(b::workbook_properties, u32(0) + u32(0) + wide("")) +
                               encode_biff12_record(begin_sheets, "");
    std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        workbook_bin += encode_biff12_record(b::bundled_sheet, u32(0) + u32(static_cast<std::uint32_t>(i + 1)) +
                                                                   wide(id) + wide(sheets[i].name));
        rels += R"(<Relationship Id=")" + id +
                R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
                std::to_string(i + 1) + R"(.bin"/>)";

        std::string sheet_bin = encode_biff12_record(begin_sheet, "") + encode_biff12_record(b::begin_sheet_data, "");
        std::vector<TestCell> cells = sheets[i].cells;
        std::stable_sort(cells.begin(), cells.end(), [](const TestCell& a, const TestCell& c) {
            return a.row != c.row ? a.row < c.row : a.column < c.column;
        });
        std::int64_t current_row = -1;
        for (const auto& cell : cells) {
            if (cell.row != current_row) {
                sheet_bin += encode_biff12_record(b::row_header, u32(cell.row) + u32(0) + u16(300) + std::string(3, '\0') + u32(0));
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
        sheet_bin += encode_biff12_record(b::end_sheet_data, "") + encode_biff12_record(end_sheet, "");
        add_member(archive, keep, "xl/worksheets/sheet" + std::to_string(i + 1) + ".bin", sheet_bin);
    }
    rels += R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.bin"/>)";
    rels += R"(<Relationship Id="rIdY" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.bin"/>)";
    rels += "</Relationships>";
    workbook_bin += encode_biff12_record(end_sheets, "") + encode_biff12_record(end_book, "");
    add_member(archive, keep, "xl/workbook.bin", workbook_bin);
    add_member(archive, keep, "xl/_rels/workbook.bin.rels", rels);

    const auto count = static_cast<std::uint32_t>(strings.size());
    std::string shared = encode_biff12_record(begin_sst, u32(count) + u32(count));
    for (const auto& text : strings) shared += encode_biff12_record(b::shared_string_item, std::string(1, '\0') + wide(text));
    shared += encode_biff12_record(end_sst, "");
    add_member(archive, keep, "xl/sharedStrings.bin", shared);

    const std::string xf_tail(12, '\0');
    std::string styles = encode_biff12_record(begin_style_sheet, "") + encode_biff12_record(begin_formats, u32(1)) +
                         encode_biff12_record(b::number_format, u16(164) + wide("h:mm AM/PM")) +
                         encode_biff12_record(end_formats, "");
    styles += encode_biff12_record(b::begin_cell_formats, u32(2));
    styles += encode_biff12_record(b::cell_format, u16(0) + u16(0) + xf_tail);
    styles += encode_biff12_record(b::cell_format, u16(0) + u16(164) + xf_tail);
    styles += encode_biff12_record(b::end_cell_formats, "") + encode_biff12_record(end_style_sheet, "");
    add_member(archive, keep, "xl/styles.bin", styles);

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
