#pragma once
// Big-endian field writers shared by the table encoders (internal to src/psip).

#include <cstdint>

#include "psip/section.h"

namespace tolvane::psip::detail {

// Section building in one buffer: start_section leaves room for the 8 header bytes,
// the encoder appends its payload, finish_section writes the header and the CRC.
inline Bytes start_section(std::size_t payload_hint) {
    Bytes out;
    out.reserve(8 + payload_hint + 4);
    out.resize(8);
    return out;
}
Bytes finish_section(Bytes section, std::uint8_t table_id, std::uint16_t table_id_extension);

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
