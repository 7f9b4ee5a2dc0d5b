#include "psip/crc32.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOLVANE_CRC32_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tolvane::psip::detail {
namespace {

// kTables[0][i] is the register after shifting byte i through an empty register (entry 1
// is the polynomial); kTables[k][i] is the same followed by k zero bytes, so the sixteen
// bytes of one step are looked up independently of each other.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr CrcTables make_tables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t reg = i << 24;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ CRC32_MPEG2_POLY : reg << 1;
        t[0][i] = reg;
    }
    for (std::size_t k = 1; k < t.size(); ++k)
        for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}

constexpr CrcTables kTables = make_tables();

inline std::uint32_t load_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

const std::array<std::uint32_t, 256>& crc32_mpeg2_byte_table() { return kTables[0]; }

std::uint32_t crc32_mpeg2_bytewise(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    const auto& t = kTables[0];
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ t[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

std::uint32_t crc32_mpeg2_sliced(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    const auto& t = kTables;
    const std::uint8_t* p = data;
    std::size_t n = size;
    for (; n >= 16; n -= 16, p += 16) {
        const std::uint32_t a = crc ^ load_be32(p);
        crc = t[15][a >> 24] ^ t[14][(a >> 16) & 0xFF] ^ t[13][(a >> 8) & 0xFF] ^ t[12][a & 0xFF] ^
              t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^
              t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
    }
    return crc32_mpeg2_bytewise(crc, p, n);
}

#ifdef TOLVANE_CRC32_CLMUL

namespace {

// x^bits mod P, P being the polynomial with its x^32 term: multiplying a block by it
// moves the block `bits` places towards the end of the message, modulo P.
constexpr std::uint64_t x_power_mod(unsigned bits) {
    std::uint64_t r = 1;
    for (unsigned i = 0; i < bits; ++i) {
        r <<= 1;
        if (r & 0x100000000ull) r ^= 0x100000000ull | CRC32_MPEG2_POLY;
    }
    return r;
}

constexpr long long kX128 = static_cast<long long>(x_power_mod(128));
constexpr long long kX192 = static_cast<long long>(x_power_mod(128 + 64));
constexpr long long kX1024 = static_cast<long long>(x_power_mod(1024));
constexpr long long kX1088 = static_cast<long long>(x_power_mod(1024 + 64));

#define TOLVANE_CLMUL_TARGET __attribute__((target("pclmul,ssse3")))

// A 16-byte block as one polynomial of degree below 128: the first byte's top bit is the
// x^127 coefficient (the message's bit order, no reflection).
TOLVANE_CLMUL_TARGET inline __m128i load_block(const std::uint8_t* p) {
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// x * x^d, folded to 128 bits modulo P: the high half times (x^(d+64) mod P) plus the low
// half times (x^d mod P); `k` holds those two constants in its high and low halves.
TOLVANE_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00));
}

}  // namespace

bool crc32_mpeg2_clmul_available() {
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        return (c & bit_PCLMUL) != 0 && (c & bit_SSSE3) != 0;
    }();
    return available;
}

TOLVANE_CLMUL_TARGET std::uint32_t crc32_mpeg2_clmul(std::uint32_t crc, const std::uint8_t* data,
                                                     std::size_t size) {
    constexpr std::size_t kLanes = 8;  // blocks in flight, enough to hide the multiplier's latency
    constexpr std::size_t kStride = kLanes * 16;
    if (size < kStride) return crc32_mpeg2_sliced(crc, data, size);
    const __m128i by_lanes = _mm_set_epi64x(kX1088, kX1024);
    const __m128i by_one = _mm_set_epi64x(kX192, kX128);
    const std::uint8_t* p = data;
    std::size_t n = size;
    // Each lane holds one block of the message 128 bytes ahead of the one it held before;
    // the register is added to the message's first 32 bits.
    __m128i x[kLanes];
    for (std::size_t i = 0; i < kLanes; ++i) x[i] = load_block(p + 16 * i);
    x[0] = _mm_xor_si128(x[0], _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    for (p += kStride, n -= kStride; n >= kStride; p += kStride, n -= kStride) {
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i) x[i] = _mm_xor_si128(fold(x[i], by_lanes), load_block(p + 16 * i));
    }
    __m128i folded = x[0];
    for (std::size_t i = 1; i < kLanes; ++i) folded = _mm_xor_si128(fold(folded, by_one), x[i]);
    for (; n >= 16; p += 16, n -= 16) folded = _mm_xor_si128(fold(folded, by_one), load_block(p));
    // `folded` is congruent to the message so far modulo P; its CRC from an empty
    // register is the register after that message.
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    alignas(16) std::uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(folded, reverse));
    return crc32_mpeg2_sliced(crc32_mpeg2_sliced(0, bytes, sizeof bytes), p, n);
}

#else

bool crc32_mpeg2_clmul_available() { return false; }

std::uint32_t crc32_mpeg2_clmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    return crc32_mpeg2_sliced(crc, data, size);
}

#endif

std::uint32_t crc32_mpeg2_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    using Crc = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);
    static const Crc chosen = crc32_mpeg2_clmul_available() ? crc32_mpeg2_clmul : crc32_mpeg2_sliced;
    return chosen(crc, data, size);
}

}  // namespace tolvane::psip::detail
