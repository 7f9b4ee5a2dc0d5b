#pragma once
// MPEG-2 long-form sections, their CRC-32, and 188-byte transport packets.
// Every table this program sends is one section; a build collects its sections and
// turns them into one transport stream with assemble_transport_stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane::psip {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t TS_PACKET_SIZE = 188;
inline constexpr std::uint8_t TS_SYNC_BYTE = 0x47;
// PID of the STT, MGT and TVCT.
inline constexpr std::uint16_t PSIP_BASE_PID = 0x1FFB;
// Largest whole section (header, payload and CRC) of the MGT, EIT and ETT.
inline constexpr std::size_t MAX_SECTION_BYTES = 4096;
// Largest whole section of the STT, TVCT, PAT and PMT (MPEG-2 and ATSC A/65 limit).
inline constexpr std::size_t MAX_SHORT_SECTION_BYTES = 1024;

// One built table.
struct PsipSection {
    std::string name;        // "STT", "MGT", "TVCT", "PAT", "PMT {}", "EIT-{} {}", "ETT {} {}"
    std::uint16_t pid = 0;   // the PID that carries it
    Bytes bytes;             // the complete section, header to CRC
};

// Next continuity counter (0..15) of each PID; a PID not yet present starts at 0.
using ContinuityMap = std::unordered_map<std::uint16_t, std::uint8_t>;

// CRC-32/MPEG-2: polynomial 0x04C11DB7, preset all ones, no reflection, no final XOR.
std::uint32_t crc32_mpeg2(std::span<const std::uint8_t> bytes);

// The complete section: 8 header bytes (version 0, current, section 0 of 0), the
// payload and the CRC. Never fails; only the low 12 bits of section_length are written.
Bytes wrap_psip_section(std::uint8_t table_id, std::uint16_t table_id_extension,
                        std::span<const std::uint8_t> payload);

// Sets version_number (0..31) in a complete section and brings its CRC up to date
// without running the CRC over the whole section again.
void set_section_version(Bytes& section, std::uint8_t version);

// Appends the section's packets to `stream`, advancing the PID's counter in `counters`.
// An empty section appends nothing.
void packetize_section(std::uint16_t pid, std::span<const std::uint8_t> section,
                       ContinuityMap& counters, Bytes& stream);

// The section size limit that applies to a table_id: 1024 for the STT, TVCT, PAT and
// PMT, 4096 for every other table.
std::size_t max_section_bytes(std::uint8_t table_id);

struct AssembledStream {
    Bytes transport_stream;                 // whole 188-byte packets
    std::vector<std::string> table_summary; // "{}  PID 0x{:04X}  {} bytes", one per section
    std::size_t packet_count = 0;
};

// Verifies, packetises (new continuity counters) and summarises the sections in order;
// every defect is appended to `problems`, and every section is still packetised.
AssembledStream assemble_transport_stream(const std::vector<PsipSection>& sections,
                                          std::vector<std::string>& problems);

namespace detail {

// Transport packets a section of this many bytes takes (0 for an empty one).
std::size_t packets_for(std::size_t section_bytes);
// Writes the section's packets_for(size) packets at `out`, stuffed with 0xFF, starting at
// the PID's next continuity counter `counter`, which is advanced; returns the end.
std::uint8_t* write_packets(std::uint16_t pid, const std::uint8_t* section, std::size_t size,
                            std::uint8_t& counter, std::uint8_t* out);
// "{}  PID 0x{:04X}  {} bytes"
std::string summary_line(std::string_view name, std::uint16_t pid, std::size_t size);
// "{}: section exceeds {} bytes" with the table's limit.
std::string section_size_problem(std::string_view name, std::uint8_t table_id);
// "MPEG-TS sync-byte verification failed" once when a packet does not begin with 0x47.
void check_sync_bytes(const Bytes& stream, std::vector<std::string>& problems);

}  // namespace detail

}  // namespace tolvane::psip
