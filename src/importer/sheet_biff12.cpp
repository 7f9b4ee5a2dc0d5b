/*
 * Decodes the record stream of binary workbook parts and the little-endian fields inside each
 * record, and encodes records for tests. Biff12Reader::next reads the type and the size as 7-bit
 * groups, least significant first, where a set high bit means another byte follows, then hands out
 * a view of the payload. Once it sets `broken`, every later call returns none. A caller walks a
 * part with next and wraps each payload in Biff12Fields, whose reads share and advance one
 * position. Record payloads are views into the part's data, so that data must outlive them.
 */
#include "importer/sheet_biff12.h"

#include <cstring>

#include "config/text.h"

namespace tolvane {

std::optional<Biff12Record> Biff12Reader::next() {
    // Once broken is set the reader yields nothing more, so a truncated part stops the walk for
    // good.
    if (broken || position >= data.size()) return std::nullopt;
    std::uint32_t type = 0;
    // Type takes at most two 7-bit groups; a third continuation byte or running out of data marks
    // the part broken. E.g. bytes E9 04 give 0x69 | 4 << 7 = 617, begin_cell_formats.
    for (int i = 0;; ++i) {
        if (position >= data.size() || i == 2) {
            broken = true;
            return std::nullopt;
        }
        const auto byte = static_cast<std::uint8_t>(data[position++]);
        type |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) break;
    }
    std::uint32_t size = 0;
    // Size takes at most four groups, so the largest payload is 2^28 - 1 bytes.
    for (int i = 0;; ++i) {
        if (position >= data.size() || i == 4) {
            broken = true;
            return std::nullopt;
        }
        const auto byte = static_cast<std::uint8_t>(data[position++]);
        size |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) break;
    }
    // Comparing against the bytes left, rather than adding position and size, cannot overflow.
    if (size > data.size() - position) {
        broken = true;
        return std::nullopt;
    }
    Biff12Record record{type, data.substr(position, size)};
    position += size;
    return record;
}

std::optional<std::uint8_t> Biff12Fields::u8() {
    // Comparing the remaining bytes keeps position + 1 from overflowing; a short payload gives
    // none and leaves position where it was.
    if (payload.size() - position < 1) return std::nullopt;
    return static_cast<std::uint8_t>(payload[position++]);
}

std::optional<std::uint16_t> Biff12Fields::u16() {
    if (payload.size() - position < 2) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(payload.data() + position);
    position += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::optional<std::uint32_t> Biff12Fields::u32() {
    if (payload.size() - position < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(payload.data() + position);
    position += 4;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::optional<double> Biff12Fields::f64() {
    if (payload.size() - position < 8) return std::nullopt;
    std::uint64_t bits = 0;
    // Builds the value from byte 7 down to byte 0, so byte 0 ends lowest whatever the host byte
    // order; memcpy then reinterprets the bits as a double.
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | static_cast<unsigned char>(payload[position + static_cast<std::size_t>(i)]);
    }
    position += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<std::string> Biff12Fields::nullable_wide_string() {
    const std::size_t start = position;
    const auto count = u32();
    // An unreadable count gives none; 0xFFFFFFFF gives an empty string, so a missing string and an
    // empty one look alike to the caller.
    if (!count) return std::nullopt;
    if (*count == 0xFFFFFFFFu) return std::string();
    // Rewinds so wide_string reads the count again itself.
    position = start;
    return wide_string();
}

std::optional<std::string> Biff12Fields::wide_string() {
    const auto count = u32();
    // The count is in two-byte UTF-16 units; dividing the remaining bytes avoids overflowing count
    // * 2. On this failure the count has already been consumed.
    if (!count || *count > (payload.size() - position) / 2) return std::nullopt;
    std::string out;
    out.reserve(*count);
    const auto* p = reinterpret_cast<const unsigned char*>(payload.data() + position);
    for (std::uint32_t i = 0; i < *count; ++i) {
        std::uint32_t unit = p[2 * i] | (p[2 * i + 1] << 8);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < *count) {
            const std::uint32_t low = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Unpaired surrogates become U+FFFD, so no lone surrogate reaches the UTF-8 output.
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        append_utf8(out, unit);
    }
    // Advances past all units at once, including the second half of each pair skipped by ++i.
    position += static_cast<std::size_t>(*count) * 2;
    return out;
}

std::string spreadsheet_error_text(std::uint8_t code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#ERROR!";
    }
}

// Bit 1 picks the integer form and bit 0 the division by 100. E.g. 0x193: bit 1 set gives 0x193 >>
// 2 = 100, bit 0 set gives 1.0.
double rk_number(std::uint32_t rk) {
    double value;
    if (rk & 0x2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The 30 stored bits become the top of the double's 64 bits; all lower bits are zero.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x1) ? value / 100.0 : value;
}

std::string encode_biff12_record(std::uint32_t type, std::string_view payload) {
    std::string out;
    // Writes the same 7-bit groups next reads; a zero type or size still takes one byte, and 617
    // becomes E9 04.
    do {
        std::uint8_t byte = type & 0x7F;
        type >>= 7;
        if (type != 0) byte |= 0x80;
        out += static_cast<char>(byte);
    } while (type != 0);
    auto size = static_cast<std::uint32_t>(payload.size());
    do {
        std::uint8_t byte = size & 0x7F;
        size >>= 7;
        if (size != 0) byte |= 0x80;
        out += static_cast<char>(byte);
    } while (size != 0);
    out += payload;
    return out;
}

}  // namespace tolvane
