// The three CRC-32/MPEG-2 paths (byte table, sixteen-byte slices, carry-less multiply)
// against known check values, the bit-by-bit definition and each other.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "psip/crc32.h"
#include "psip/section.h"
#include "psip_fixtures.h"

namespace tolvane::psip {
namespace {

struct CrcPath {
    const char* name;
    std::function<std::uint32_t(std::uint32_t, const std::uint8_t*, std::size_t)> run;
};

// Every path this processor can run; the carry-less one only where the CPU has it.
std::vector<CrcPath> paths() {
    std::vector<CrcPath> out{
        {"bytewise", detail::crc32_mpeg2_bytewise},
        {"sliced", detail::crc32_mpeg2_sliced},
        {"chosen", detail::crc32_mpeg2_update},
        {"crc32_mpeg2", [](std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
             // The public form always starts from the preset; continue it by hand.
             return crc == 0xFFFFFFFFu ? crc32_mpeg2({p, n}) : detail::crc32_mpeg2_update(crc, p, n);
         }},
    };
    if (detail::crc32_mpeg2_clmul_available()) out.push_back({"carry-less", detail::crc32_mpeg2_clmul});
    return out;
}

Bytes pseudo_random(std::size_t n, std::uint32_t seed) {
    Bytes data(n);
    for (auto& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return data;
}

TEST(Crc32Paths, KnownCheckValues) {
    struct Case {
        std::string text;
        std::uint32_t crc;
    } cases[] = {
        {"123456789", 0x0376E6E7u},  // the catalogued check value of CRC-32/MPEG-2
        {"", 0xFFFFFFFFu},           // preset all ones, no final XOR
        // 64 and more bytes reach the carry-less path; its value from the bit-by-bit
        // definition, which shares no code with any path.
        {std::string(8, '\0') + std::string(100, 'a'), 0},
    };
    cases[2].crc = test::reference_crc(Bytes(cases[2].text.begin(), cases[2].text.end()));
    for (const CrcPath& path : paths()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path.name) + " over " + std::to_string(c.text.size()) + " bytes");
            const auto* p = reinterpret_cast<const std::uint8_t*>(c.text.data());
            EXPECT_EQ(path.run(0xFFFFFFFFu, p, c.text.size()), c.crc);
        }
    }
}

TEST(Crc32Paths, AllPathsAgreeAtEveryLengthAndAlignment) {
    // Lengths around every step size (16 bytes a slice, 64 bytes a carry-less round) and
    // every start offset within a 16-byte line.
    const Bytes data = pseudo_random(700, 7);
    const auto all = paths();
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t len = 0; len + offset <= data.size(); len += (len < 300 ? 1 : 37)) {
            const Bytes part(data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(offset + len));
            const std::uint32_t expected = test::reference_crc(part);
            for (const CrcPath& path : all)
                ASSERT_EQ(path.run(0xFFFFFFFFu, data.data() + offset, len), expected)
                    << path.name << " offset " << offset << " length " << len;
        }
    }
}

TEST(Crc32Paths, ContinuingARegisterEqualsOneRunOverTheWhole) {
    const Bytes data = pseudo_random(5000, 11);
    const std::uint32_t whole = test::reference_crc(data);
    for (const CrcPath& path : paths()) {
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{64}, std::size_t{65},
                                std::size_t{1000}, std::size_t{4999}, std::size_t{5000}}) {
            const std::uint32_t first = path.run(0xFFFFFFFFu, data.data(), cut);
            EXPECT_EQ(path.run(first, data.data() + cut, data.size() - cut), whole) << path.name << " cut " << cut;
        }
    }
}

TEST(Crc32Paths, LargeBuffersAndSectionsWithTheirCrcGiveZero) {
    // A transport stream's worth of bytes, and sections of every size up to the limit
    // closed by their own CRC (the check the assembly makes).
    const Bytes big = pseudo_random(1 << 20, 3);
    const std::uint32_t expected = detail::crc32_mpeg2_bytewise(0xFFFFFFFFu, big.data(), big.size());
    for (const CrcPath& path : paths()) EXPECT_EQ(path.run(0xFFFFFFFFu, big.data(), big.size()), expected) << path.name;
    EXPECT_EQ(expected, test::reference_crc(big));

    for (std::size_t payload : {0, 1, 52, 53, 116, 500, 4084}) {
        const Bytes section = wrap_psip_section(0xCC, 0x0101, pseudo_random(payload, static_cast<std::uint32_t>(payload)));
        EXPECT_EQ(test::reference_crc(section), 0u) << payload;
        for (const CrcPath& path : paths())
            EXPECT_EQ(path.run(0xFFFFFFFFu, section.data(), section.size()), 0u) << path.name << " " << payload;
    }
}

}  // namespace
}  // namespace tolvane::psip
