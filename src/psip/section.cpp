#include "psip/section.h"

#include "psip/byte_writer.h"
#include "psip/crc32.h"

#include <algorithm>
#include <array>

namespace tolvane::psip {
namespace {

// "{}  PID 0x{:04X}  {} bytes"
std::string summary_line(const PsipSection& section) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(section.name.size() + 32);
    line += section.name;
    line += "  PID 0x";
    for (int shift = 12; shift >= 0; shift -= 4) line += kHex[(section.pid >> shift) & 0xF];
    line += "  ";
    line += std::to_string(section.bytes.size());
    line += " bytes";
    return line;
}

}  // namespace

std::uint32_t crc32_mpeg2(std::span<const std::uint8_t> bytes) {
    return detail::crc32_mpeg2_update(0xFFFFFFFFu, bytes.data(), bytes.size());
}

Bytes detail::finish_section(Bytes out, std::uint8_t table_id, std::uint16_t table_id_extension) {
    const std::size_t section_length = out.size() - 8 + 9;  // payload + 5 header bytes + CRC
    out[0] = table_id;
    out[1] = static_cast<std::uint8_t>((table_id >= 0xC7 ? 0xF0 : 0xB0) | ((section_length >> 8) & 0x0F));
    out[2] = static_cast<std::uint8_t>(section_length & 0xFF);
    out[3] = static_cast<std::uint8_t>(table_id_extension >> 8);
    out[4] = static_cast<std::uint8_t>(table_id_extension & 0xFF);
    out[5] = 0xC1;  // reserved 11, version_number 0, current_next_indicator 1
    out[6] = 0x00;  // section_number
    out[7] = 0x00;  // last_section_number
    const std::uint32_t crc = crc32_mpeg2(out);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
    return out;
}

Bytes wrap_psip_section(std::uint8_t table_id, std::uint16_t table_id_extension,
                        std::span<const std::uint8_t> payload) {
    Bytes out = detail::start_section(payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return detail::finish_section(std::move(out), table_id, table_id_extension);
}

namespace {

// The CRC register change caused by flipping version bit j (bits 1..5 of byte 5) when
// `zeros` more bytes follow before the CRC: the CRC is linear in its input, so the
// change is the flipped bits shifted through that many zero bytes.
constexpr std::size_t kVersionPatchZeros = MAX_SECTION_BYTES;
using VersionPatchTable = std::array<std::array<std::uint32_t, 5>, kVersionPatchZeros + 1>;

const VersionPatchTable& version_patch_table() {
    static const VersionPatchTable table = [] {
        VersionPatchTable t{};
        std::array<std::uint32_t, 5> reg{};
        for (int j = 0; j < 5; ++j) reg[j] = detail::crc32_mpeg2_byte_table()[1u << (j + 1)];
        for (std::size_t z = 0; z <= kVersionPatchZeros; ++z) {
            t[z] = reg;
            for (auto& r : reg) r = (r << 8) ^ detail::crc32_mpeg2_byte_table()[r >> 24];
        }
        return t;
    }();
    return table;
}

}  // namespace

void set_section_version(Bytes& section, std::uint8_t version) {
    if (section.size() < 12) return;
    const std::uint8_t old_byte = section[5];
    const std::uint8_t new_byte = static_cast<std::uint8_t>((old_byte & 0xC1) | ((version & 0x1F) << 1));
    if (new_byte == old_byte) return;
    section[5] = new_byte;
    const std::size_t crc_at = section.size() - 4;
    const std::size_t zeros = crc_at - 6;
    std::uint32_t crc = 0;
    for (int shift = 24, i = 0; shift >= 0; shift -= 8, ++i)
        crc |= std::uint32_t{section[crc_at + i]} << shift;
    if (zeros <= kVersionPatchZeros) {
        const auto& patch = version_patch_table()[zeros];
        const unsigned diff = static_cast<unsigned>((old_byte ^ new_byte) >> 1) & 0x1F;
        for (int j = 0; j < 5; ++j)
            if (diff & (1u << j)) crc ^= patch[j];
    } else {
        crc = crc32_mpeg2(std::span<const std::uint8_t>(section.data(), crc_at));
    }
    for (int shift = 24, i = 0; shift >= 0; shift -= 8, ++i)
        section[crc_at + i] = static_cast<std::uint8_t>(crc >> shift);
}

void packetize_section(std::uint16_t pid, std::span<const std::uint8_t> section,
                       ContinuityMap& counters, Bytes& stream) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < section.size()) {
        std::uint8_t& next = counters[pid];  // inserts 0 when absent
        const std::uint8_t counter = next & 0x0F;
        next = static_cast<std::uint8_t>((counter + 1) % 16);

        const std::size_t start = stream.size();
        stream.resize(start + TS_PACKET_SIZE, 0xFF);
        std::uint8_t* packet = stream.data() + start;
        packet[0] = TS_SYNC_BYTE;
        packet[1] = static_cast<std::uint8_t>((first ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
        packet[2] = static_cast<std::uint8_t>(pid & 0xFF);
        packet[3] = static_cast<std::uint8_t>(0x10 | counter);
        std::size_t offset = 4;
        if (first) packet[offset++] = 0x00;  // pointer_field
        std::size_t take = TS_PACKET_SIZE - offset;
        if (take > section.size() - pos) take = section.size() - pos;
        std::copy(section.begin() + static_cast<std::ptrdiff_t>(pos),
                  section.begin() + static_cast<std::ptrdiff_t>(pos + take), packet + offset);
        pos += take;
        first = false;
    }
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

AssembledStream assemble_transport_stream(const std::vector<PsipSection>& sections,
                                          std::vector<std::string>& problems) {
    AssembledStream out;
    out.table_summary.reserve(sections.size());
    ContinuityMap counters;
    std::size_t packets = 0;
    for (const PsipSection& s : sections) {
        const std::size_t len = s.bytes.size();
        if (len > 0) packets += len <= 183 ? 1 : 1 + (len - 183 + 183) / 184;  // 1 + ceil((len-183)/184)
    }
    out.transport_stream.reserve(packets * TS_PACKET_SIZE);

    for (const PsipSection& section : sections) {
        if (section.bytes.empty() || crc32_mpeg2(section.bytes) != 0)
            problems.push_back(section.name + ": CRC verification failed");
        if (!section.bytes.empty()) {
            const std::size_t limit = max_section_bytes(section.bytes[0]);
            if (section.bytes.size() > limit)
                problems.push_back(section.name + ": section exceeds " + std::to_string(limit) +
                                   " bytes");
        }
        packetize_section(section.pid, section.bytes, counters, out.transport_stream);
        out.table_summary.push_back(summary_line(section));
    }

    for (std::size_t at = 0; at + TS_PACKET_SIZE <= out.transport_stream.size();
         at += TS_PACKET_SIZE) {
        if (out.transport_stream[at] != TS_SYNC_BYTE) {
            problems.push_back("MPEG-TS sync-byte verification failed");
            break;
        }
    }
    out.packet_count = out.transport_stream.size() / TS_PACKET_SIZE;
    return out;
}

}  // namespace tolvane::psip
