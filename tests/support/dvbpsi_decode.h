#pragma once
// An independent check of built transport streams: libdvbpsi reassembles and decodes
// every section (verifying each CRC), and the decoded tables are handed back as plain
// structs for the tests to compare with what was meant.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::testing {

struct DecodedStt {
    std::uint8_t version = 0;
    std::uint32_t system_time = 0;
    std::uint8_t gps_utc_offset = 0;
    // libdvbpsi 1.3 shifts the first byte out of this 16-bit field, so only the low
    // byte (DS_hour) reaches us; byte-exact tests cover the rest.
    std::uint16_t daylight_savings = 0;
};

struct DecodedMgtTable {
    std::uint16_t table_type = 0;
    std::uint16_t pid = 0;
    std::uint8_t version = 0;
    std::uint32_t number_bytes = 0;
};

struct DecodedMgt {
    std::uint8_t version = 0;
    std::vector<DecodedMgtTable> tables;
};

struct DecodedServiceElement {
    std::uint8_t stream_type = 0;
    std::uint16_t pid = 0;
    std::string language;
};

struct DecodedVctChannel {
    std::u16string short_name;  // seven UTF-16 units, zeros kept
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t modulation = 0;
    std::uint32_t carrier_frequency = 0;
    std::uint16_t channel_tsid = 0;
    std::uint16_t program_number = 0;
    std::uint8_t etm_location = 0;
    bool access_controlled = false;
    bool hidden = false;
    bool hide_guide = false;
    std::uint8_t service_type = 0;
    std::uint16_t source_id = 0;
    bool has_service_location = false;
    std::uint16_t pcr_pid = 0;
    std::vector<DecodedServiceElement> elements;
};

struct DecodedVct {
    std::uint16_t tsid = 0;
    std::uint8_t version = 0;
    bool cable = false;
    std::vector<DecodedVctChannel> channels;
};

struct DecodedEitEvent {
    std::uint16_t event_id = 0;
    std::uint32_t start_time = 0;
    std::uint8_t etm_location = 0;
    std::uint32_t length_seconds = 0;
    std::string title;  // the text of the title's multiple string structure
};

struct DecodedEit {
    std::uint16_t pid = 0;
    std::uint16_t source_id = 0;
    std::uint8_t version = 0;
    std::vector<DecodedEitEvent> events;
};

struct DecodedEtt {
    std::uint16_t pid = 0;
    std::uint16_t extension = 0;
    std::uint8_t version = 0;
    std::uint32_t etm_id = 0;
    std::string text;  // the text of the message's multiple string structure
};

struct DecodedPat {
    std::uint16_t tsid = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> programs;  // (number, PMT PID)
};

struct DecodedPmt {
    std::uint16_t pid = 0;
    std::uint16_t program_number = 0;
    std::uint16_t pcr_pid = 0;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> streams;  // (stream_type, PID)
};

struct DecodedStream {
    // libdvbpsi error messages (a bad CRC among them), continuity-counter breaks,
    // packets without sync byte, sections that no decoder accepted.
    std::vector<std::string> errors;
    std::size_t section_count = 0;  // sections started in the stream
    std::vector<DecodedPat> pats;
    std::vector<DecodedPmt> pmts;
    std::vector<DecodedStt> stts;
    std::vector<DecodedMgt> mgts;
    std::vector<DecodedVct> tvcts;
    std::vector<DecodedEit> eits;
    std::vector<DecodedEtt> etts;

    std::size_t decoded_count() const {
        return pats.size() + pmts.size() + stts.size() + mgts.size() + tvcts.size() + eits.size() +
               etts.size();
    }
};

// A capture decoded as a receiver would: one libdvbpsi decoder per PID for the whole
// capture, so a table is delivered once per version (as receivers cache), a section cut by
// another one on its PID is lost with an error, and every continuity break is noted.
struct DecodedCapture {
    DecodedStream tables;                 // delivered tables; libdvbpsi errors in tables.errors
    std::vector<std::string> cut_sections;       // a new section began before one was complete
    std::vector<std::string> continuity_errors;
    std::map<std::uint8_t, std::size_t> whole_sections;  // by table_id: sections received whole
};
DecodedCapture decode_capture_with_dvbpsi(std::span<const std::uint8_t> packets);

// Demultiplexes the stream by PID and decodes every section with libdvbpsi, each with a
// decoder of its own (the decoders skip sections whose version they have seen, and all
// of ours are version 0). PIDs listed as PMTs in a PAT decode as PMTs; every other
// PID goes through libdvbpsi's table demultiplexer with the ATSC decoders.
DecodedStream decode_with_dvbpsi(std::span<const std::uint8_t> transport_stream);

}  // namespace tolvane::testing
