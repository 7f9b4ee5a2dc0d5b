#include "live/live_sender.h"

#include <algorithm>
#include <array>
#include <climits>

namespace tolvane {
namespace {

constexpr std::int64_t kRebuildPeriodNs = 1'000'000'000;
constexpr std::int64_t kMaxPacingSleepNs = 25'000'000;
constexpr std::int64_t kSendFailurePauseNs = 20'000'000;

// Nanoseconds after the loop start at which this many stream bytes are due, rounded.
std::int64_t pacing_target_ns(std::uint64_t stream_bytes, std::uint64_t rate_bps) {
    const unsigned __int128 bits_ns = static_cast<unsigned __int128>(stream_bytes) * 8u * 1'000'000'000u;
    const unsigned __int128 rounded = (bits_ns * 2u + rate_bps) / (2u * static_cast<unsigned __int128>(rate_bps));
    return rounded > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(rounded);
}

void put_be16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Per-PID continuity counters shared by every packet the loop sends.
struct ContinuityMap {
    std::array<std::uint8_t, 8192> next{};  // a PID not yet seen starts at 0

    void append_rewritten(std::vector<std::uint8_t>& out, const std::uint8_t* packet) {
        const std::size_t at = out.size();
        out.insert(out.end(), packet, packet + kTsPacketSize);
        std::uint8_t* p = out.data() + at;
        const std::uint16_t pid = static_cast<std::uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
        const std::uint8_t c = next[pid];
        p[3] = static_cast<std::uint8_t>((p[3] & 0xF0) | c);
        next[pid] = static_cast<std::uint8_t>((c + 1) & 0x0F);
    }
};

std::uint16_t pid_of(const std::uint8_t* p) { return static_cast<std::uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

// The packets currently sent.
struct CyclicBuffer {
    SenderStream stream;
    std::size_t packets = 0;

    const std::uint8_t* packet(std::size_t index) const { return stream.bytes.data() + index * kTsPacketSize; }
    std::uint8_t marks(std::size_t index) const { return stream.marks[index]; }

    // Puts the new stream in place; gives back the one it replaces.
    SenderStream take(SenderStream fresh) {
        SenderStream old = std::move(stream);
        stream = std::move(fresh);
        packets = stream.bytes.size() / kTsPacketSize;
        return old;
    }
};

bool sendable(const SenderStream& s) {
    return !s.bytes.empty() && s.bytes.size() % kTsPacketSize == 0 && s.marks.size() == s.bytes.size() / kTsPacketSize;
}

}  // namespace

SenderStream prepare_sender_stream(std::vector<std::uint8_t> stream, std::vector<std::uint8_t> marks) {
    SenderStream out;
    out.bytes = std::move(stream);
    out.marks = std::move(marks);
    const std::size_t packets = out.bytes.size() / kTsPacketSize;
    out.marks.assign(packets, 0);
    const auto packet = [&](std::size_t i) { return out.bytes.data() + i * kTsPacketSize; };
    // A section on the base PID goes on when the next packet on that PID (the stream
    // repeats) does not start a new one.
    std::size_t first = packets;
    std::size_t last = packets;
    for (std::size_t i = 0; i < packets; ++i) {
        if (pid_of(packet(i)) != kPsipBasePid) continue;
        if (last < packets && (packet(i)[1] & 0x40) == 0) out.marks[last] |= kBaseSectionGoesOn;
        if (first == packets) first = i;
        last = i;
    }
    if (last < packets && (packet(first)[1] & 0x40) == 0) out.marks[last] |= kBaseSectionGoesOn;
    // An STT begins a packet (pointer_field 0, table_id 0xCD) and ends in it.
    for (std::size_t i = 0; i < packets; ++i) {
        const std::uint8_t* p = packet(i);
        if (pid_of(p) == kPsipBasePid && (p[1] & 0x40) != 0 && p[4] == 0x00 && p[5] == 0xCD &&
            (out.marks[i] & kBaseSectionGoesOn) == 0)
            out.marks[i] |= kWholeStt;
    }
    return out;
}

SenderSettings sender_settings_for(const OutputRoute& route, const PsipSettings& psip) {
    SenderSettings s;
    s.packets_per_datagram = std::clamp<std::size_t>(route.packets_per_datagram, 1, kMaxPacketsPerDatagram);
    s.rate_bps = std::uint64_t{std::max<std::uint32_t>(route.bitrate_kbps, 10)} * 1000u;
    s.stt_interval_ns = std::int64_t{std::max<std::uint32_t>(psip.stt_interval_ms, 100)} * 1'000'000;
    s.send_stt = psip.send_stt;
    s.rtp = route.protocol == kProtocolRtp;
    s.rtp_payload_type = static_cast<std::uint8_t>(route.rtp_payload_type & 0x7F);
    s.rtp_ssrc = route.rtp_ssrc;
    return s;
}

std::uint32_t rtp_timestamp_step(std::size_t packets, std::uint64_t rate_bps) {
    if (rate_bps == 0) return UINT32_MAX;
    const unsigned __int128 ticks =
        static_cast<unsigned __int128>(packets) * 1504u * 90000u / rate_bps;
    return ticks > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(ticks);
}

void live_send_loop(SenderIo io, const SenderSettings& settings,
                    std::vector<std::uint8_t> transport_stream, const std::atomic<bool>& stop_flag,
                    LiveOutputStats& stats) {
    if (transport_stream.empty() || transport_stream.size() % kTsPacketSize != 0) {
        // Nothing sendable was handed over; the checks before the start prevent this.
        stats.running.store(false);
        return;
    }
    CyclicBuffer buffer;
    buffer.take(prepare_sender_stream(std::move(transport_stream)));

    const std::size_t n = std::clamp<std::size_t>(settings.packets_per_datagram, 1, kMaxPacketsPerDatagram);
    const std::uint64_t rate = std::max<std::uint64_t>(settings.rate_bps, 1);
    const std::int64_t stt_interval = settings.stt_interval_ns;

    // The next packet of the cyclic buffer; 0 is a cycle boundary.
    std::size_t position = 0;
    // A section on the PSIP base PID has begun and not ended: an STT datagram now would cut it.
    bool base_section_open = false;
    ContinuityMap continuity;
    std::uint16_t rtp_sequence = 0;
    std::uint32_t rtp_timestamp = 0;
    std::uint64_t stream_bytes_sent = 0;
    const std::int64_t loop_start = io.monotonic_ns();
    // The last rebuild: the instant its stream was swapped in, or its failure was seen.
    std::int64_t last_rebuild = loop_start;
    // So that, with STT datagrams on, the first datagram is an STT datagram.
    std::int64_t last_stt = loop_start >= stt_interval ? loop_start - stt_interval : loop_start;

    // A rebuild under way beside the sending; its stream, once done, waiting for the cycle to
    // end; and the stream it replaced, whose memory the next build may reuse.
    bool building = false;
    std::optional<SenderStream> ready;
    SenderStream retired;

    std::vector<std::uint8_t> datagram;
    datagram.reserve(kRtpHeaderSize + kMaxPacketsPerDatagram * kTsPacketSize);

    while (!stop_flag.load(std::memory_order_acquire)) {
        const std::int64_t now = io.monotonic_ns();
        // A rebuild falls due a second after the last one. It is built beside the sending,
        // so no datagram waits for it, and its stream replaces the old one where the cycle
        // ends (also inside a datagram): the EIT blocks a stream carries are at most one
        // build and one cycle older than the swap, and its STT leaves fresh (below).
        if (!building && !ready && now - last_rebuild >= kRebuildPeriodNs) building = io.start_rebuild(retired);
        if (building) {
            if (std::optional<FinishedBuild> done = io.take_rebuild()) {
                building = false;
                if (done->ok && done->unchanged) {
                    // The stream being sent is the new one: its STT leaves fresh.
                    last_rebuild = now;
                } else if (done->ok && sendable(done->stream)) {
                    ready = std::move(done->stream);
                } else {
                    // The old stream stays; the next attempt comes a second from now.
                    stats.send_errors.fetch_add(1, std::memory_order_relaxed);
                    last_rebuild = now;
                }
            }
        }

        datagram.clear();
        if (settings.rtp) {
            datagram.resize(kRtpHeaderSize);
            datagram[0] = 0x80;
            datagram[1] = static_cast<std::uint8_t>(settings.rtp_payload_type & 0x7F);
            put_be16(&datagram[2], rtp_sequence);
            put_be32(&datagram[4], rtp_timestamp);
            put_be32(&datagram[8], settings.rtp_ssrc);
        }

        // A due STT waits while a multi-packet section on its PID is open (an MGT or TVCT
        // cut by it would be lost at the receiver); that takes a few datagrams at most.
        bool stt_datagram = false;
        if (settings.send_stt && now - last_stt >= stt_interval && !base_section_open) {
            const std::vector<std::uint8_t> stt = io.stt_packets();
            if (stt.size() >= kTsPacketSize) {
                continuity.append_rewritten(datagram, stt.data());
                stt_datagram = true;
            }
        }
        std::size_t k = 1;
        if (!stt_datagram) {
            k = n;
            for (std::size_t i = 0; i < n; ++i) {
                if (position == 0 && ready) {
                    retired = buffer.take(std::move(*ready));
                    ready.reset();
                    last_rebuild = now;
                    base_section_open = false;
                }
                const std::uint8_t* packet = buffer.packet(position);
                const std::uint8_t marks = buffer.marks(position);
                // The stream's own STT leaves with the time it leaves at, not the time of
                // its build.
                std::vector<std::uint8_t> fresh_stt;
                if (marks & kWholeStt) {
                    fresh_stt = io.stt_packets();
                    if (fresh_stt.size() >= kTsPacketSize) packet = fresh_stt.data();
                }
                if (pid_of(packet) == kPsipBasePid) base_section_open = (marks & kBaseSectionGoesOn) != 0;
                continuity.append_rewritten(datagram, packet);
                position = position + 1 == buffer.packets ? 0 : position + 1;
            }
        }

        const std::size_t length = std::min<std::size_t>(datagram.size(), INT_MAX);
        const std::optional<std::size_t> sent = io.send(datagram.data(), length);
        if (sent) {
            stats.datagrams_sent.fetch_add(1, std::memory_order_relaxed);
            stats.packets_sent.fetch_add(k, std::memory_order_relaxed);
            stats.bytes_sent.fetch_add(*sent, std::memory_order_relaxed);
            stats.consecutive_send_errors.store(0, std::memory_order_relaxed);
            const std::int64_t wall_ns = io.wall_unix_ns();
            stats.last_send_unix_ms.store(wall_ns < 0 ? 0 : static_cast<std::uint64_t>(wall_ns / 1'000'000),
                                          std::memory_order_relaxed);
            stream_bytes_sent += kTsPacketSize * k;
            if (stt_datagram) last_stt = io.monotonic_ns();
        } else {
            stats.send_errors.fetch_add(1, std::memory_order_relaxed);
            stats.consecutive_send_errors.fetch_add(1, std::memory_order_relaxed);
            io.sleep_ns(kSendFailurePauseNs);
        }

        // The RTP counters advance for every attempt, so a lost datagram shows as a gap.
        rtp_sequence = static_cast<std::uint16_t>(rtp_sequence + 1);
        rtp_timestamp += rtp_timestamp_step(k, rate);

        // One cumulative schedule from the loop start; short sleeps keep the stop flag seen.
        const std::int64_t target = pacing_target_ns(stream_bytes_sent, rate);
        while (!stop_flag.load(std::memory_order_acquire)) {
            const std::int64_t elapsed = io.monotonic_ns() - loop_start;
            if (elapsed >= target) break;
            io.sleep_ns(std::min(target - elapsed, kMaxPacingSleepNs));
        }
    }

    stats.running.store(false, std::memory_order_release);
    buffer = {};
    ready.reset();
    retired = {};
    // Closes the socket, ends the rebuilds (after the one under way) and releases the
    // configuration and event copies.
    io = SenderIo{};
}

void sender_thread_main(SenderInputs inputs) {
    std::shared_ptr<LiveOutputStats> stats = inputs.stats;
    try {
        live_send_loop(std::move(inputs.io), inputs.settings, std::move(inputs.transport_stream),
                       *inputs.stop_flag, *stats);
    } catch (...) {
        // Ends this output only; the watchdog sees `running` false and resets it.
    }
    stats->running.store(false, std::memory_order_release);
}

}  // namespace tolvane
