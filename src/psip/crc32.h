#pragma once
// CRC-32/MPEG-2 (polynomial 0x04C11DB7, preset all ones, no reflection, no final XOR) in
// three ways that give the same values: one table look-up per byte, sixteen bytes per
// step over sixteen tables, and carry-less multiplication where the processor has it.
// crc32_mpeg2 (section.h) picks the fastest one available once, at its first call.
// Every function continues a CRC register: start with 0xFFFFFFFF for a whole message.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane::psip::detail {

inline constexpr std::uint32_t CRC32_MPEG2_POLY = 0x04C11DB7u;

// Entry i is the register after shifting byte i through an empty register.
const std::array<std::uint32_t, 256>& crc32_mpeg2_byte_table();

std::uint32_t crc32_mpeg2_bytewise(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
std::uint32_t crc32_mpeg2_sliced(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// True when this processor has PCLMULQDQ and SSSE3 and this build can use them.
bool crc32_mpeg2_clmul_available();
// Only when crc32_mpeg2_clmul_available(); short runs go to the sliced tables.
std::uint32_t crc32_mpeg2_clmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// The function crc32_mpeg2 uses on this processor.
std::uint32_t crc32_mpeg2_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace tolvane::psip::detail
