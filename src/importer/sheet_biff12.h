#pragma once
// The record layer of binary workbooks (.xlsb, BIFF12): each record is a
// variable-length type (1-2 bytes of 7 bits), a variable-length size (1-4
// bytes of 7 bits) and the payload. Readers check every length against the
// data they hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

struct Biff12Record {
    std::uint32_t type = 0;
    std::string_view payload;
};

// Walks the records of one part. `next` gives none at the end, and sets
// `broken` when the data ends inside a record.
struct Biff12Reader {
    std::string_view data;
    std::size_t position = 0;
    bool broken = false;

    std::optional<Biff12Record> next();
};

// Little-endian fields of a record payload; every read checks the length.
struct Biff12Fields {
    std::string_view payload;
    std::size_t position = 0;

    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<double> f64();
    // XLWideString: a 32-bit character count and UTF-16LE text, as UTF-8.
    std::optional<std::string> wide_string();
    // XLNullableWideString: as above, or the count 0xFFFFFFFF for no string.
    std::optional<std::string> nullable_wide_string();
};

// Record types read by the workbook, shared-string, style and sheet readers.
namespace biff12 {
constexpr std::uint32_t row_header = 0;
constexpr std::uint32_t cell_blank = 1;
constexpr std::uint32_t cell_rk = 2;
constexpr std::uint32_t cell_error = 3;
constexpr std::uint32_t cell_bool = 4;
constexpr std::uint32_t cell_real = 5;
constexpr std::uint32_t cell_string = 6;
constexpr std::uint32_t cell_shared_string = 7;
constexpr std::uint32_t formula_string = 8;
constexpr std::uint32_t formula_number = 9;
constexpr std::uint32_t formula_bool = 10;
constexpr std::uint32_t formula_error = 11;
constexpr std::uint32_t shared_string_item = 19;
constexpr std::uint32_t number_format = 44;
constexpr std::uint32_t cell_format = 47;
constexpr std::uint32_t begin_sheet_data = 145;
constexpr std::uint32_t end_sheet_data = 146;
constexpr std::uint32_t workbook_properties = 153;
constexpr std::uint32_t bundled_sheet = 156;
constexpr std::uint32_t begin_cell_formats = 617;
constexpr std::uint32_t end_cell_formats = 618;
}  // namespace biff12

// Shared with the legacy binary reader (.xls), which stores cell values alike:
// the text of an error value code (#DIV/0! and so on), and an RK number (30
// significant bits, as an integer or as the high bits of a double, optionally
// scaled by 100).
std::string spreadsheet_error_text(std::uint8_t code);
double rk_number(std::uint32_t rk);

// Encodes one record (used by the test helper that builds binary workbooks).
std::string encode_biff12_record(std::uint32_t type, std::string_view payload);

}  // namespace tolvane
