// Sections, CRC-32/MPEG-2 and transport packets.
#include <gtest/gtest.h>

#include <string>

#include "psip/section.h"
#include "psip_fixtures.h"

namespace tolvane::psip {
namespace {

// Copies each character as one byte, so "123456789" becomes the nine ASCII bytes that the CRC
// check value below is defined over.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A filler "section" of n bytes for packet tests (packetising does not read the bytes).
Bytes filler(std::size_t n) {
    // With i % 251 the bytes cycle through 0..250, so neighbouring bytes differ and a byte copied
    // to the wrong offset fails the comparison.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 251);
    return b;
}

// Continuity counter of packet i of a stream.
int counter_of(const Bytes& stream, std::size_t i) { return stream[i * 188 + 3] & 0x0F; }

TEST(Crc32Mpeg2, CheckValueAndZeroOverCompleteSection) {
    // 0x0376E6E7 is the check value of CRC-32/MPEG-2 over the ASCII digits 1 to 9; for empty input
    // the result is the register's preset.
    EXPECT_EQ(crc32_mpeg2(bytes_of("123456789")), 0x0376E6E7u);
    EXPECT_EQ(crc32_mpeg2(Bytes{}), 0xFFFFFFFFu);  // preset all ones, no final XOR
    // A wrapped section ends with its own big-endian CRC. With no final XOR, a CRC run over a
    // section and its CRC gives 0; 300 payload bytes make a 312-byte section here.
    const Bytes section = wrap_psip_section(0xCB, 0x0102, filler(300));
    EXPECT_EQ(crc32_mpeg2(section), 0u);
}

TEST(Crc32Mpeg2, MatchesBitwiseDefinitionAtEveryLengthAndAlignment) {
    Bytes data(300);
    // A fixed seed and the unsigned step x = x * 1103515245 + 12345, which wraps mod 2^32, give
    // the same 300 varied bytes on every run; bits 16 to 23 of x become each byte.
    std::uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    // Offsets 0 to 7 cover every start position modulo 8, and lengths run from 0 up to 40 -
    // offset, so empty input and short tails are checked too; the ASSERT stops at the first
    // mismatch and prints offset and length.
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t len = 0; len + offset <= 40; ++len) {
            const Bytes part(data.begin() + offset, data.begin() + offset + len);
            ASSERT_EQ(crc32_mpeg2(part), test::reference_crc(part)) << offset << " " << len;
        }
    // The full 300 bytes, longer than any slice above.
    EXPECT_EQ(crc32_mpeg2(data), test::reference_crc(data));
}

TEST(WrapPsipSection, EmptyPayloadGivesTwelveBytesWithSectionLengthNine) {
    // 12 bytes are the 8-byte header and the 4-byte CRC. section_length 9 counts the 5 header
    // bytes after the length field plus the CRC.
    const Bytes s = wrap_psip_section(0xC7, 0x0000, {});
    ASSERT_EQ(s.size(), 12u);
    // 0xF0 is syntax indicator 1, private indicator 1, reserved 11 and length bits 0; then 0x09,
    // extension 0x0000, 0xC1 (reserved 11, version 0, current_next 1), section_number 0 and
    // last_section_number 0.
    const Bytes header{0xC7, 0xF0, 0x09, 0x00, 0x00, 0xC1, 0x00, 0x00};
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 8), header);
    EXPECT_EQ(crc32_mpeg2(s), 0u);
}

TEST(WrapPsipSection, PrivateIndicatorOnlyForPsipTableIds) {
    struct Case {
        std::uint8_t table_id;
        std::uint8_t high_half;
    };
    // Table ids 0x00, 0x02 and 0xC6 keep the private indicator clear (0xB0). 0xC7, 0xC8 and 0xCB
    // to 0xCD set it (0xF0).
    for (const Case c : {Case{0x00, 0xB0}, Case{0x02, 0xB0}, Case{0xC6, 0xB0}, Case{0xC7, 0xF0},
                         Case{0xC8, 0xF0}, Case{0xCB, 0xF0}, Case{0xCC, 0xF0}, Case{0xCD, 0xF0}}) {
        // 0x123 = 291 payload bytes; the 12-bit length field does not fit in byte 2 alone.
        const Bytes s = wrap_psip_section(c.table_id, 0x1234, Bytes(0x123));
        SCOPED_TRACE(static_cast<int>(c.table_id));
        EXPECT_EQ(s[1] & 0xF0, c.high_half);
        // section_length = P + 9 = 0x12C, split over bytes 1 and 2.
        EXPECT_EQ(s[1] & 0x0F, 0x01);
        EXPECT_EQ(s[2], 0x2C);
        // Bytes 3 and 4 hold the table_id_extension 0x1234, high byte first.
        EXPECT_EQ(s[3], 0x12);
        EXPECT_EQ(s[4], 0x34);
    }
}

TEST(PacketizeSection, PacketLayoutAndPadding) {
    ContinuityMap counters;
    Bytes stream;
    const Bytes section = filler(22);
    // One packet: 4-byte header, pointer_field, the 22 section bytes up to offset 27, then 161
    // stuffing bytes.
    packetize_section(0x1FFB, section, counters, stream);
    ASSERT_EQ(stream.size(), 188u);
    EXPECT_EQ(stream[0], 0x47);
    EXPECT_EQ(stream[1], 0x5F);  // payload_unit_start + PID high bits
    EXPECT_EQ(stream[2], 0xFB);
    // adaptation_field_control 01 (payload only) and continuity counter 0, as the map starts
    // empty.
    EXPECT_EQ(stream[3], 0x10);
    EXPECT_EQ(stream[4], 0x00);  // pointer_field
    EXPECT_EQ(Bytes(stream.begin() + 5, stream.begin() + 27), section);
    for (std::size_t i = 27; i < 188; ++i) ASSERT_EQ(stream[i], 0xFF) << i;
}

TEST(PacketizeSection, PacketCountsAtTheBoundaries) {
    struct Case {
        std::size_t length;
        std::size_t packets;
    };
    // The first packet takes 183 section bytes (the pointer_field uses one) and each later packet
    // takes 184. So 367 = 183 + 184 still fits in two. For 4096, 183 + 21 * 184 = 4047 is short,
    // so 23 packets are needed.
    for (const Case c : {Case{1, 1}, Case{183, 1}, Case{184, 2}, Case{367, 2}, Case{368, 3}, Case{4096, 23}}) {
        ContinuityMap counters;
        Bytes stream;
        packetize_section(0x1D00, filler(c.length), counters, stream);
        EXPECT_EQ(stream.size(), c.packets * 188) << c.length;
    }
}

TEST(PacketizeSection, SectionOf183BytesFillsOnePacketAnd184SpillsOneByte) {
    ContinuityMap counters;
    Bytes stream;
    const Bytes exact = filler(183);
    packetize_section(0x1D00, exact, counters, stream);
    ASSERT_EQ(stream.size(), 188u);
    // 183 bytes leave no room for stuffing after the pointer_field.
    EXPECT_EQ(Bytes(stream.begin() + 5, stream.end()), exact);  // no 0xFF at all

    stream.clear();
    const Bytes longer = filler(184);
    packetize_section(0x1D00, longer, counters, stream);
    ASSERT_EQ(stream.size(), 376u);
    EXPECT_EQ(stream[188 + 1], 0x1D);  // no payload_unit_start in the second packet
    // Continuation packets have no pointer_field, so byte 4 already carries the section's 184th
    // byte.
    EXPECT_EQ(stream[188 + 4], longer[183]);
    for (std::size_t i = 188 + 5; i < 376; ++i) ASSERT_EQ(stream[i], 0xFF);
}

TEST(PacketizeSection, EmptySectionAppendsNothing) {
    ContinuityMap counters;
    Bytes stream;
    packetize_section(0x1D00, {}, counters, stream);
    EXPECT_TRUE(stream.empty());
    // operator[] inserts 0 for an absent key, so either no entry or a zero counter passes.
    EXPECT_TRUE(counters.empty() || counters[0x1D00] == 0);
}

TEST(PacketizeSection, CountersWrapAndEachPidCountsOnItsOwn) {
    ContinuityMap counters;
    Bytes stream;
    // Each 10-byte section is one packet. The 4-bit counter runs 0..15 over the first sixteen
    // packets and wraps to 0 on the seventeenth.
    for (int i = 0; i < 17; ++i) packetize_section(0x1FFB, filler(10), counters, stream);
    EXPECT_EQ(counter_of(stream, 15), 15);
    EXPECT_EQ(counter_of(stream, 16), 0);  // the 17th packet

    // Clearing the map restarts every PID at 0.
    counters.clear();
    stream.clear();
    packetize_section(0x1D00, filler(200), counters, stream);  // counters 0, 1
    packetize_section(0x1D00, filler(10), counters, stream);   // 2
    packetize_section(0x1E00, filler(10), counters, stream);   // 0
    packetize_section(0x1D00, filler(10), counters, stream);   // 3
    ASSERT_EQ(stream.size(), 5u * 188);
    EXPECT_EQ(counter_of(stream, 0), 0);
    EXPECT_EQ(counter_of(stream, 1), 1);
    EXPECT_EQ(counter_of(stream, 2), 2);
    EXPECT_EQ(counter_of(stream, 3), 0);
    EXPECT_EQ(counter_of(stream, 4), 3);
}

TEST(AssembleTransportStream, EmptyListGivesNothing) {
    std::vector<std::string> problems;
    const AssembledStream a = assemble_transport_stream({}, problems);
    EXPECT_TRUE(a.transport_stream.empty());
    EXPECT_TRUE(a.table_summary.empty());
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(a.packet_count, 0u);
}

TEST(AssembleTransportStream, SummaryLinesPacketsAndFreshCounters) {
    std::vector<PsipSection> sections{
        {"MGT", 0x1FFB, wrap_psip_section(0xC7, 0, Bytes(5))},
        {"EIT-0 Guide 1", 0x1D00, wrap_psip_section(0xCB, 1, Bytes(300))},
    };
    std::vector<std::string> problems{"earlier problem"};
    // The problem list is appended to, not replaced. Each call starts its own counters, so packets
    // on different PIDs both begin at 0.
    const AssembledStream a = assemble_transport_stream(sections, problems);
    EXPECT_EQ(problems, std::vector<std::string>{"earlier problem"});
    // Name, two spaces, PID as four upper-case hex digits, two spaces, whole section size: 5 + 12
    // = 17 and 300 + 12 = 312. At 312 bytes the EIT needs two packets, counters 0 and 1.
    EXPECT_EQ(a.table_summary,
              (std::vector<std::string>{"MGT  PID 0x1FFB  17 bytes", "EIT-0 Guide 1  PID 0x1D00  312 bytes"}));
    EXPECT_EQ(a.packet_count, 3u);
    EXPECT_EQ(a.transport_stream.size(), 3u * 188);
    EXPECT_EQ(counter_of(a.transport_stream, 0), 0);
    EXPECT_EQ(counter_of(a.transport_stream, 1), 0);
    EXPECT_EQ(counter_of(a.transport_stream, 2), 1);
}

TEST(AssembleTransportStream, DamagedSectionIsReportedAndStillSent) {
    Bytes damaged = wrap_psip_section(0xCC, 1, Bytes(20));
    // Flipping one CRC bit makes the CRC over the section non-zero.
    damaged.back() ^= 0x01;
    // An empty section fails the CRC check too (CRC of nothing is 0xFFFFFFFF). It adds a summary
    // line but no packet, so only the damaged section's one packet is sent.
    std::vector<PsipSection> sections{{"ETT Guide 1 4285", 0x1E00, damaged},
                                      {"Nothing", 0x1E01, {}}};
    std::vector<std::string> problems;
    const AssembledStream a = assemble_transport_stream(sections, problems);
    EXPECT_EQ(problems, (std::vector<std::string>{"ETT Guide 1 4285: CRC verification failed",
                                                  "Nothing: CRC verification failed"}));
    EXPECT_EQ(a.table_summary.size(), 2u);
    EXPECT_EQ(a.table_summary[1], "Nothing  PID 0x1E01  0 bytes");
    ASSERT_EQ(a.packet_count, 1u);
    // The damaged 32-byte section (12 + 20) is sent as it is, right after the pointer_field.
    EXPECT_EQ(Bytes(a.transport_stream.begin() + 5, a.transport_stream.begin() + 5 + 32), damaged);
}

TEST(AssembleTransportStream, SizeLimitsPerTable) {
    // Whole-section sizes of 12 + P bytes; 1024 for STT, TVCT, PAT and PMT, 4096 otherwise.
    struct Case {
        std::uint8_t table_id;
        std::size_t section_bytes;
        const char* problem;  // nullptr: passes
    };
    const Case cases[] = {
        {0xCB, 4096, nullptr},
        {0xCB, 4097, "T: section exceeds 4096 bytes"},
        {0xC7, 4096, nullptr},
        {0xC7, 4097, "T: section exceeds 4096 bytes"},
        {0xCC, 4097, "T: section exceeds 4096 bytes"},
        {0xC8, 1024, nullptr},
        {0xC8, 1025, "T: section exceeds 1024 bytes"},
        {0xCD, 1025, "T: section exceeds 1024 bytes"},
        {0x00, 1024, nullptr},
        {0x00, 1025, "T: section exceeds 1024 bytes"},
        {0x02, 1025, "T: section exceeds 1024 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.table_id) + " " + std::to_string(c.section_bytes));
        std::vector<std::string> problems;
        // A payload of section_bytes - 12 makes the whole section exactly section_bytes long. Each
        // limit itself passes, and one byte more fails.
        const AssembledStream a = assemble_transport_stream(
            {{"T", 0x1FFB, wrap_psip_section(c.table_id, 1, Bytes(c.section_bytes - 12))}}, problems);
        // One problem line per oversized section, named by its label. The summary still lists the
        // section.
        if (c.problem) EXPECT_EQ(problems, std::vector<std::string>{c.problem});
        else EXPECT_TRUE(problems.empty());
        EXPECT_EQ(a.table_summary.size(), 1u);
    }
}

}  // namespace
}  // namespace tolvane::psip
