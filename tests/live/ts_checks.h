/*
 * Decodes datagrams a test received: the 12-byte RTP header into fields, the payload into 188-byte
 * transport packets, and the continuity counter of each PID across packets. Packets must reach one
 * ContinuityChecker in arrival order, since each is judged against the previous one on its PID.
 */
#pragma once
// Reading datagrams back: RTP header fields, the transport packets, and continuity counters.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tolvane::testing {

struct RtpFields {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
};

// at() throws std::out_of_range on a datagram under 12 bytes; fields are big-endian, so bytes 0x01
// 0x02 at offsets 2 and 3 give sequence 258.
inline RtpFields rtp_fields(const std::vector<std::uint8_t>& d) {
    RtpFields f;
    f.first = d.at(0);
    f.second = d.at(1);
    f.sequence = static_cast<std::uint16_t>((d.at(2) << 8) | d.at(3));
    f.timestamp = (std::uint32_t{d.at(4)} << 24) | (std::uint32_t{d.at(5)} << 16) |
                  (std::uint32_t{d.at(6)} << 8) | d.at(7);
    f.ssrc = (std::uint32_t{d.at(8)} << 24) | (std::uint32_t{d.at(9)} << 16) |
             (std::uint32_t{d.at(10)} << 8) | d.at(11);
    return f;
}

// The 188-byte packets of a datagram, after the RTP header when there is one.
inline std::vector<std::vector<std::uint8_t>> datagram_packets(const std::vector<std::uint8_t>& d, bool rtp) {
    std::vector<std::vector<std::uint8_t>> out;
    const std::size_t start = rtp ? 12 : 0;
    // A remainder under 188 bytes is dropped: 12 + 1316 + 5 bytes yields seven packets.
    for (std::size_t at = start; at + 188 <= d.size(); at += 188)
        out.emplace_back(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + 188));
    return out;
}

inline std::uint16_t packet_pid(const std::vector<std::uint8_t>& p) {
    return static_cast<std::uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
}

// Follows the continuity counter of every PID; records each jump.
struct ContinuityChecker {
    std::map<std::uint16_t, int> last;
    std::map<std::uint16_t, std::size_t> packets;
    std::vector<std::string> jumps;

    void add(const std::vector<std::uint8_t>& packet) {
        const std::uint16_t pid = packet_pid(packet);
        const int cc = packet[3] & 0x0F;
        auto it = last.find(pid);
        // The first packet on a PID only seeds last; the expected counter wraps, so 15 then 0
        // passes but 3 then 5 is recorded.
        if (it != last.end() && ((it->second + 1) & 0x0F) != cc)
            jumps.push_back("PID " + std::to_string(pid) + ": " + std::to_string(it->second) + " -> " +
                            std::to_string(cc) + " at packet " + std::to_string(packets[pid]));
        last[pid] = cc;
        ++packets[pid];
    }
};

}  // namespace tolvane::testing
