/*
 * Builds MPEG-2 long-form sections, keeps their CRC-32 correct, and cuts them into 188-byte
 * transport packets. A section is made in a fixed order: begin_section marks where the 8 header
 * bytes go, the payload is appended, end_section fills the header and appends 4 CRC bytes, and
 * seal_section computes the CRC. wrap_psip_section runs that order for one section.
 * set_section_version changes the version bits and patches the CRC from a precomputed table.
 * assemble_transport_stream checks every section, packetises them in order with one shared
 * continuity map, and summarises each.
 */
#include "psip/section.h"

#include "psip/byte_writer.h"
#include "psip/crc32.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tolvane::psip {

std::uint32_t crc32_mpeg2(std::span<const std::uint8_t> bytes) {
    return detail::crc32_mpeg2_update(0xFFFFFFFFu, bytes.data(), bytes.size());
}

void detail::end_section(Bytes& out, std::size_t at, std::uint8_t table_id, std::uint16_t table_id_extension) {
    // section_length counts every byte after byte 2. For a 10-byte payload, out.size() - at is 18,
    // so the result is 18 - 8 + 9 = 19.
    const std::size_t section_length = out.size() - at - 8 + 9;  // payload + 5 header bytes + CRC
    std::uint8_t* header = out.data() + at;
    header[0] = table_id;
    // Both values set section_syntax_indicator and the two reserved bits; only table_ids from 0xC7
    // up also set private_indicator.
    header[1] = static_cast<std::uint8_t>((table_id >= 0xC7 ? 0xF0 : 0xB0) | ((section_length >> 8) & 0x0F));
    header[2] = static_cast<std::uint8_t>(section_length & 0xFF);
    header[3] = static_cast<std::uint8_t>(table_id_extension >> 8);
    header[4] = static_cast<std::uint8_t>(table_id_extension & 0xFF);
    header[5] = 0xC1;  // reserved 11, version_number 0, current_next_indicator 1
    header[6] = 0x00;  // section_number
    header[7] = 0x00;  // last_section_number
    // The 4 CRC bytes are left as zeros, so seal_section must run after the section is complete
    // and before it is checked or sent.
    out.resize(out.size() + 4);  // the CRC, written by seal_section
}

void detail::seal_section(std::uint8_t* section, std::size_t size) {
    const std::size_t crc_at = size - 4;
    // The CRC covers every byte before the CRC field. Once the CRC is appended, running the CRC
    // over the whole section yields 0, which is what assemble_transport_stream tests.
    const std::uint32_t crc = detail::crc32_mpeg2_update(0xFFFFFFFFu, section, crc_at);
    // Stores the CRC most significant byte first.
    for (int shift = 24, i = 0; shift >= 0; shift -= 8, ++i)
        section[crc_at + i] = static_cast<std::uint8_t>(crc >> shift);
}

void detail::append_section(Bytes& out, std::uint8_t table_id, std::uint16_t table_id_extension,
                            std::span<const std::uint8_t> payload) {
    const std::size_t at = begin_section(out);
    out.insert(out.end(), payload.begin(), payload.end());
    end_section(out, at, table_id, table_id_extension);
}

Bytes wrap_psip_section(std::uint8_t table_id, std::uint16_t table_id_extension,
                        std::span<const std::uint8_t> payload) {
    Bytes out;
    out.reserve(8 + payload.size() + 4);
    detail::append_section(out, table_id, table_id_extension, payload);
    detail::seal_section(out.data(), out.size());
    return out;
}

namespace {

// The CRC register change caused by flipping version bit j (bits 1..5 of byte 5) when
// `zeros` more bytes follow before the CRC: the CRC is linear in its input, so the
// change is the flipped bits shifted through that many zero bytes.
constexpr std::size_t kVersionPatchZeros = MAX_SECTION_BYTES;
using VersionPatchTable = std::array<std::array<std::uint32_t, 5>, kVersionPatchZeros + 1>;

// Entry [z][j] is the CRC change caused by flipping bit j+1 of byte 5 when z bytes follow it. The
// table holds 4097 × 5 entries and is built once, on first use.
const VersionPatchTable& version_patch_table() {
    static const VersionPatchTable table = [] {
        VersionPatchTable t{};
        std::array<std::uint32_t, 5> reg{};
        // Starting register for each bit: the table entry for a byte that has only bit j+1 set,
        // which is that byte already shifted through the CRC.
        for (int j = 0; j < 5; ++j) reg[j] = detail::crc32_mpeg2_byte_table()[1u << (j + 1)];
        for (std::size_t z = 0; z <= kVersionPatchZeros; ++z) {
            t[z] = reg;
            // One byte-wise CRC step with a zero input byte moves each change one byte further.
            for (auto& r : reg) r = (r << 8) ^ detail::crc32_mpeg2_byte_table()[r >> 24];
        }
        return t;
    }();
    return table;
}

}  // namespace

// Returns unchanged for a section under 12 bytes (8 header plus 4 CRC) or when the version bits
// already match.
void set_section_version(Bytes& section, std::uint8_t version) {
    if (section.size() < 12) return;
    const std::uint8_t old_byte = section[5];
    // Keeps the two reserved bits and current_next_indicator and puts the version in bits 1..5.
    // For example, version 3 applied to 0xC1 gives 0xC7.
    const std::uint8_t new_byte = static_cast<std::uint8_t>((old_byte & 0xC1) | ((version & 0x1F) << 1));
    if (new_byte == old_byte) return;
    section[5] = new_byte;
    const std::size_t crc_at = section.size() - 4;
    // Bytes between byte 5 and the CRC. For a 22-byte STT, crc_at is 18 and zeros is 12.
    const std::size_t zeros = crc_at - 6;
    std::uint32_t crc = 0;
    for (int shift = 24, i = 0; shift >= 0; shift -= 8, ++i)
        crc |= std::uint32_t{section[crc_at + i]} << shift;
    // A section with more than kVersionPatchZeros such bytes falls outside the table, so its CRC
    // is computed again in full.
    if (zeros <= kVersionPatchZeros) {
        const auto& patch = version_patch_table()[zeros];
        // Bit j of diff marks a changed version bit, and its patch is XORed into the old CRC.
        const unsigned diff = static_cast<unsigned>((old_byte ^ new_byte) >> 1) & 0x1F;
        for (int j = 0; j < 5; ++j)
            if (diff & (1u << j)) crc ^= patch[j];
    } else {
        crc = crc32_mpeg2(std::span<const std::uint8_t>(section.data(), crc_at));
    }
    for (int shift = 24, i = 0; shift >= 0; shift -= 8, ++i)
        section[crc_at + i] = static_cast<std::uint8_t>(crc >> shift);
}

std::size_t detail::packets_for(std::size_t section_bytes) {
    if (section_bytes == 0) return 0;
    // The first packet carries 183 section bytes, because the pointer_field takes one, and each
    // later packet carries 184. For example, 367 bytes need 1 + 367/184 = 2 packets, and 368 bytes
    // need 3.
    return section_bytes <= 183 ? 1 : 1 + (section_bytes - 183 + 183) / 184;  // 1 + ceil((L - 183) / 184)
}

std::uint8_t* detail::write_packets(std::uint16_t pid, const std::uint8_t* section, std::size_t size,
                                   std::uint8_t& counter, std::uint8_t* out) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < size) {
        const std::uint8_t c = counter & 0x0F;
        // The counter advances once per packet and wraps from 15 to 0.
        counter = static_cast<std::uint8_t>((c + 1) % 16);
        out[0] = TS_SYNC_BYTE;
        // payload_unit_start_indicator is set only on the first packet. Its pointer_field of 0
        // makes the section begin right after it.
        out[1] = static_cast<std::uint8_t>((first ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
        out[2] = static_cast<std::uint8_t>(pid & 0xFF);
        // adaptation_field_control 01, payload only.
        out[3] = static_cast<std::uint8_t>(0x10 | c);
        std::size_t offset = 4;
        if (first) out[offset++] = 0x00;  // pointer_field
        std::size_t take = TS_PACKET_SIZE - offset;
        if (take > size - pos) take = size - pos;
        std::memcpy(out + offset, section + pos, take);
        std::memset(out + offset + take, 0xFF, TS_PACKET_SIZE - offset - take);  // stuffing
        pos += take;
        first = false;
        out += TS_PACKET_SIZE;
    }
    return out;
}

void packetize_section(std::uint16_t pid, std::span<const std::uint8_t> section,
                       ContinuityMap& counters, Bytes& stream) {
    if (section.empty()) return;
    const std::size_t start = stream.size();
    // The stream is grown to the exact packet count before write_packets fills it. counters[pid]
    // creates a 0 entry for a PID seen for the first time.
    stream.resize(start + detail::packets_for(section.size()) * TS_PACKET_SIZE);
    detail::write_packets(pid, section.data(), section.size(), counters[pid], stream.data() + start);
}

std::size_t max_section_bytes(std::uint8_t table_id) {
    switch (table_id) {
        case 0x00:  // PAT
        case 0x02:  // PMT
        case 0xC8:  // TVCT
        case 0xCD:  // STT
            return MAX_SHORT_SECTION_BYTES;
        default:
            return MAX_SECTION_BYTES;
    }
}

std::string detail::summary_line(std::string_view name, std::uint16_t pid, std::size_t size) {
    // "{}  PID 0x{:04X}  {} bytes"
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(name.size() + 32);
    line += name;
    line += "  PID 0x";
    // Four hex digits, high nibble first; for example, PID 0x1FFB gives "1FFB".
    for (int shift = 12; shift >= 0; shift -= 4) line += kHex[(pid >> shift) & 0xF];
    line += "  ";
    line += std::to_string(size);
    line += " bytes";
    return line;
}

std::string detail::section_size_problem(std::string_view name, std::uint8_t table_id) {
    return std::string(name) + ": section exceeds " + std::to_string(max_section_bytes(table_id)) + " bytes";
}

void detail::check_sync_bytes(const Bytes& stream, std::vector<std::string>& problems) {
    // Only whole packets are checked. The first bad sync byte is reported once and the scan stops.
    for (std::size_t at = 0; at + TS_PACKET_SIZE <= stream.size(); at += TS_PACKET_SIZE) {
        if (stream[at] != TS_SYNC_BYTE) {
            problems.push_back("MPEG-TS sync-byte verification failed");
            return;
        }
    }
}

AssembledStream assemble_transport_stream(const std::vector<PsipSection>& sections,
                                          std::vector<std::string>& problems) {
    AssembledStream out;
    out.table_summary.reserve(sections.size());
    ContinuityMap counters;
    std::size_t packets = 0;
    // The packets are counted up front so the stream is allocated once.
    for (const PsipSection& s : sections) packets += detail::packets_for(s.bytes.size());
    out.transport_stream.reserve(packets * TS_PACKET_SIZE);

    for (const PsipSection& section : sections) {
        // An empty section is reported as a CRC failure as well.
        if (section.bytes.empty() || crc32_mpeg2(section.bytes) != 0)
            problems.push_back(section.name + ": CRC verification failed");
        // The first byte is the table_id that selects the size limit.
        if (!section.bytes.empty() && section.bytes.size() > max_section_bytes(section.bytes[0]))
            problems.push_back(detail::section_size_problem(section.name, section.bytes[0]));
        // Packetised even when problems were just reported, so the stream still holds every
        // section.
        packetize_section(section.pid, section.bytes, counters, out.transport_stream);
        out.table_summary.push_back(detail::summary_line(section.name, section.pid, section.bytes.size()));
    }
    detail::check_sync_bytes(out.transport_stream, problems);
    out.packet_count = out.transport_stream.size() / TS_PACKET_SIZE;
    return out;
}

}  // namespace tolvane::psip
