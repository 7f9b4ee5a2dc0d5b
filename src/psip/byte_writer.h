#pragma once
// Big-endian field writers shared by the table encoders (internal to src/psip).

#include <cstdint>
#include <span>

#include "psip/section.h"

namespace tolvane::psip::detail {

// Sections are written straight into a byte buffer, one after another where a build
// collects them: begin_section leaves room for the 8 header bytes and gives where the
// section starts, the encoder appends its payload, end_section writes the header and
// leaves the last 4 bytes for the CRC, and seal_section writes the CRC over the finished
// bytes (once, after the version_number is in place).
inline std::size_t begin_section(Bytes& out) {
    const std::size_t at = out.size();
    out.resize(at + 8);
    return at;
}
void end_section(Bytes& out, std::size_t at, std::uint8_t table_id, std::uint16_t table_id_extension);
void seal_section(std::uint8_t* section, std::size_t size);
// begin_section, the payload, end_section.
void append_section(Bytes& out, std::uint8_t table_id, std::uint16_t table_id_extension,
                    std::span<const std::uint8_t> payload);

inline void put_u8(Bytes& out, unsigned value) { out.push_back(static_cast<std::uint8_t>(value & 0xFF)); }

inline void put_u16(Bytes& out, unsigned value) {
    put_u8(out, value >> 8);
    put_u8(out, value);
}

inline void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, value >> 16);
    put_u16(out, value & 0xFFFF);
}

// Three reserved 1 bits and a 13-bit PID.
inline void put_pid(Bytes& out, unsigned pid) {
    put_u8(out, 0xE0 | ((pid >> 8) & 0xFF));
    put_u8(out, pid);
}

inline void put_language_eng(Bytes& out) {
    out.push_back('e');
    out.push_back('n');
    out.push_back('g');
}

}  // namespace tolvane::psip::detail
