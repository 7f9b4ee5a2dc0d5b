#pragma once
// The sender thread of one running output: paced datagrams of transport packets,
// optionally behind an RTP header, with STT refresh, continuity-counter rewriting and
// periodic rebuilds of the stream.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "config/app_config.h"
#include "config/output_route.h"
#include "config/schedule_event.h"
#include "live/live_output.h"
#include "platform/udp_socket.h"

namespace tolvane::psip {
struct RebuildState;
}

namespace tolvane {

inline constexpr std::size_t kTsPacketSize = 188;
inline constexpr std::size_t kRtpHeaderSize = 12;
inline constexpr std::size_t kMaxPacketsPerDatagram = 7;
inline constexpr std::uint16_t kPsipBasePid = 0x1FFB;

// The route's sending settings, fixed when the loop starts.
struct SenderSettings {
    std::size_t packets_per_datagram = 7;         // 1..7
    std::uint64_t rate_bps = 10'000;              // transport-stream payload rate, at least 10 kbit/s
    std::int64_t stt_interval_ns = 1'000'000'000; // at least 100 ms
    bool send_stt = false;
    bool rtp = false;
    std::uint8_t rtp_payload_type = 0;            // 7 bits
    std::uint32_t rtp_ssrc = 0;
};

// packets_per_datagram 0 gives 1 and above 7 gives 7; bitrate below 10 kbit/s gives
// 10 kbit/s; an STT interval below 100 ms gives 100 ms; RTP when the protocol is exactly
// "RTP / MPEG-TS".
SenderSettings sender_settings_for(const OutputRoute& route, const PsipSettings& psip);

// A stream as the loop sends it: whole packets, and what the loop must know of each.
struct SenderStream {
    std::vector<std::uint8_t> bytes;  // whole 188-byte packets
    std::vector<std::uint8_t> marks;  // one PacketMark set per packet
};

enum PacketMark : std::uint8_t {
    // On the PSIP base PID, with its section going on in the next packet on that PID (the
    // stream repeats): an STT datagram there would cut the section.
    kBaseSectionGoesOn = 1,
    // Carries a whole STT section: it goes out as a fresh STT of the second it leaves in.
    kWholeStt = 2,
};

// The marks of a stream of whole packets; `marks` lends its memory.
SenderStream prepare_sender_stream(std::vector<std::uint8_t> stream, std::vector<std::uint8_t> marks = {});

// The outcome of one rebuild.
struct FinishedBuild {
    bool ok = false;         // false: the build reported problems or could not run
    bool unchanged = false;  // ok, and the stream is the one being sent but for the time in
                             // its STT, which leaves fresh anyway: nothing to swap in
    SenderStream stream;     // when ok and not unchanged
};

// Everything the loop touches outside itself, so that it can run on a real socket with the
// system clocks or on a fake socket with fake clocks. The production set owns the socket
// and the copies of the route's configuration and events.
struct SenderIo {
    // One send of the whole datagram on the connected socket: the byte count the socket
    // reported, or nothing when the send failed.
    std::function<std::optional<std::size_t>(const std::uint8_t* data, std::size_t size)> send;
    std::function<std::int64_t()> monotonic_ns;
    std::function<std::int64_t()> wall_unix_ns;  // precise system time, ns since 1970 UTC
    std::function<void(std::int64_t nanoseconds)> sleep_ns;
    // Rebuilds run beside the sending, never on its path. start_rebuild starts one and
    // returns at once, taking the stream last replaced (possibly empty), whose memory the
    // build may reuse; false (the stream left alone) when it could not start one at this
    // moment. take_rebuild gives the outcome once the build is done, and nothing while it
    // runs.
    std::function<bool(SenderStream& retired)> start_rebuild;
    std::function<std::optional<FinishedBuild>()> take_rebuild;
    // The packets of one STT section for the current second.
    std::function<std::vector<std::uint8_t>()> stt_packets;
};

// The production set: sends on the connected socket, uses the system clocks and sleep,
// rebuilds with the table builder on the build threads all outputs share (rebuild_worker.h;
// the output's build under way is finished when the set is released) and takes fresh STT
// packets from the STT builder. `source` holds the output's build inputs and state (which
// the set owns from now on), as the build that made the stream it starts with left them:
// a rebuild that would repeat that stream is left out.
SenderIo system_sender_io(platform::UdpSocket socket, std::shared_ptr<psip::RebuildState> source);

// Ticks of the 90 kHz RTP clock that a datagram of the given packets lasts at the rate:
// packets x 1504 / rate x 90000, truncated.
std::uint32_t rtp_timestamp_step(std::size_t packets, std::uint64_t rate_bps);

// Sends until the stop flag is seen, then sets `running` false and releases the io
// (closing the socket it owns). Reports only through the statistics.
void live_send_loop(SenderIo io, const SenderSettings& settings,
                    std::vector<std::uint8_t> transport_stream, const std::atomic<bool>& stop_flag,
                    LiveOutputStats& stats);

// What a sender thread is given at start; it owns all of it.
struct SenderInputs {
    SenderIo io;
    SenderSettings settings;
    std::vector<std::uint8_t> transport_stream;
    std::shared_ptr<std::atomic<bool>> stop_flag;
    std::shared_ptr<LiveOutputStats> stats;
};

// The thread entry. An internal fault (an exception, an allocation failure) ends this
// sender alone: it is caught here and `running` is set false, so the watchdog resets
// the output instead of the whole program ending.
void sender_thread_main(SenderInputs inputs);

}  // namespace tolvane
