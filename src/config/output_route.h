#pragma once
// Output route, PSIP settings and guide source records.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

namespace json {
class Reader;
class Writer;
}  // namespace json

struct PsipSettings {
    std::uint16_t tsid = 1;                  // required
    std::uint32_t stt_interval_ms = 1000;    // required
    std::uint16_t eit_start_pid = 0x1D00;    // required
    std::uint8_t eit_count = 4;              // required
    bool ett_enabled = true;                 // required
    std::uint16_t ett_start_pid = 0x1E00;    // required
    bool send_stt = true;                    // default true (when the object is present)
    bool send_mgt = true;                    // default true
    bool send_tvct = true;                   // default true
    bool send_eit = true;                    // default true

    bool operator==(const PsipSettings&) const = default;
};

// The built-in settings ("GUIDE INJECTION": MGT, EIT, ETT; STT and TVCT off).
PsipSettings default_psip_settings();

struct OutputRoute {
    std::string name;                        // required
    std::string protocol;                    // required
    bool enabled = false;                    // required
    bool auto_start = false;                 // default false
    bool auto_restart = true;                // default true
    std::string destination;                 // required
    std::uint16_t port = 0;                  // required
    std::string network_interface;           // required
    std::uint16_t source_port = 0;           // required
    std::uint32_t ttl = 0;                   // required
    std::uint32_t bitrate_kbps = 0;          // required
    std::uint8_t packets_per_datagram = 0;   // required
    std::uint8_t rtp_payload_type = 0;       // required
    std::uint32_t rtp_ssrc = 0;              // required
    std::string remote_path;                 // required
    std::string username;                    // required
    bool transmit_a110 = false;              // required
    bool eas_passthrough = false;            // required
    bool include_psi_test_wrapper = false;   // default false
    std::string channel_name;                // default ""
    std::string guide_channel;               // default ""
    PsipSettings psip = default_psip_settings();  // default default_psip_settings()

    bool operator==(const OutputRoute&) const = default;
};

std::optional<OutputRoute> copy_output_route(const OutputRoute* route);

// The records' JSON objects, inside a containing text.
bool read_psip_settings(json::Reader& reader, PsipSettings& out);
void write_psip_settings(json::Writer& writer, const PsipSettings& settings);
bool read_output_route(json::Reader& reader, OutputRoute& out);
void write_output_route(json::Writer& writer, const OutputRoute& route);

struct GuideSource {
    std::string name;
    std::string source_type;
    bool enabled = false;
    std::string host;
    std::uint16_t port = 0;
    std::string path;
    std::string username;
    std::uint16_t days_ahead = 0;
    std::uint32_t interval_minutes = 0;

    bool operator==(const GuideSource&) const = default;
};

bool read_guide_source(json::Reader& reader, GuideSource& out);
void write_guide_source(json::Writer& writer, const GuideSource& source);

// Protocol names.
inline constexpr const char* kProtocolUdpUnicast = "UDP Unicast";
inline constexpr const char* kProtocolUdpMulticast = "UDP Multicast";
inline constexpr const char* kProtocolRtp = "RTP / MPEG-TS";

}  // namespace tolvane
