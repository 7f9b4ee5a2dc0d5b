// Starting real senders to a receiver on 127.0.0.1 and reading their datagrams back.

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "live/live_output.h"
#include "platform/net_interfaces.h"
#include "psip/psip_tables.h"
#include "station_fixture.h"
#include "support/dvbpsi_decode.h"
#include "support/tz_and_clock.h"
#include "ts_checks.h"
#include "udp_receiver.h"

namespace tolvane {
namespace {

using testing::UdpReceiver;

constexpr std::int64_t kSep1Noon = 1'788'264'000;  // 2026-09-01 12:00:00 UTC

// A wall clock that only the test moves.
struct SteppedWallClock {
    // Atomic because the installed hook reads it while the test thread advances it during sending.
    std::atomic<std::int64_t> ns{kSep1Noon * 1'000'000'000};
    // The hook captures this, so the object must outlive every output that reads the clock.
    SteppedWallClock() {
        platform::set_wall_clock_for_tests([this] { return ns.load(); });
    }
    ~SteppedWallClock() { platform::set_wall_clock_for_tests(nullptr); }
};

std::vector<std::uint8_t> built_stream(const AppConfig& config, const std::vector<ScheduleEvent>& events) {
    // The problems list must be empty; the bytes are returned even when that expectation fails.
    auto built = psip::build_psip_tables(config, events, false);
    EXPECT_TRUE(built.problems.empty());
    return built.transport_stream;
}

// The system_time of a packet that starts an STT section; nothing for other packets.
std::optional<std::uint32_t> stt_time(const std::vector<std::uint8_t>& p) {
    // Only packets on PID 0x1FFB with payload_unit_start_indicator (bit 0x40 of byte 1) can start
    // a section.
    if (testing::packet_pid(p) != 0x1FFB || (p[1] & 0x40) == 0) return std::nullopt;
    // Byte 4 is the pointer_field and the section starts after it, with no adaptation field
    // expected; for pointer 0 the table_id sits at byte 5.
    const std::size_t at = 5 + p[4];
    // The section must reach its system_time bytes and carry the STT table_id 0xCD.
    if (at + 13 > p.size() || p[at] != 0xCD) return std::nullopt;
    // system_time is the big-endian 32-bit field at section bytes 9 to 12, after table_id,
    // section_length, table_id_extension, the version byte, the two section numbers and
    // protocol_version.
    return (std::uint32_t{p[at + 9]} << 24) | (std::uint32_t{p[at + 10]} << 16) | (std::uint32_t{p[at + 11]} << 8) |
           p[at + 12];
}

TEST(LiveOutput, RtpStreamReadBackIsWellFormedGapFreeAcrossARebuildAndDecodes) {
    testing::ScopedTimeZone utc("UTC");
    SteppedWallClock wall;
    UdpReceiver rx;
    ASSERT_GE(rx.fd, 0);
    const AppConfig config = testing::station_config();
    const auto events = testing::station_events();
    auto handle = start_live_output(testing::loop_route(rx.port), config, events, built_stream(config, events));
    ASSERT_TRUE(handle.ok()) << handle.error();

    // Read until the sender has rebuilt its stream at least once: the STT inside the
    // cyclic buffer then carries a later time (the test moves the clock 100 ms a datagram).
    std::vector<std::vector<std::uint8_t>> datagrams;
    std::set<std::uint32_t> buffer_stt_times;
    // Two distinct buffer STT times show a rebuilt stream was swapped in; the 2000-datagram cap
    // ends the read if it never is.
    while (buffer_stt_times.size() < 2 && datagrams.size() < 2000) {
        auto d = rx.receive(5000);
        ASSERT_TRUE(d) << "no datagram after " << datagrams.size();
        // Datagrams of 200 bytes or less are the separate STT datagrams (12-byte RTP header plus
        // one packet), so only STTs inside the cyclic buffer count here.
        if (d->size() > 200)
            for (const auto& p : testing::datagram_packets(*d, true))
                if (auto t = stt_time(p)) buffer_stt_times.insert(*t);
        datagrams.push_back(std::move(*d));
        wall.ns += 100'000'000;
    }
    // Stop first, then drain what is still queued, so the counts below can match the sender's
    // stats.
    stop_live_output(handle.value());
    EXPECT_FALSE(handle->stats->running.load());
    while (auto d = rx.receive(200)) datagrams.push_back(std::move(*d));
    ASSERT_EQ(buffer_stt_times.size(), 2u);

    testing::ContinuityChecker continuity;
    std::vector<std::uint8_t> stream;
    std::uint32_t timestamp = 0;
    std::uint64_t bytes = 0, packets = 0;
    ASSERT_EQ(datagrams.front().size(), 200u);  // the STT datagram comes first
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        const auto& d = datagrams[i];
        // 1328 is the 12-byte RTP header plus 7 packets of 188 bytes.
        ASSERT_TRUE(d.size() == 1328 || d.size() == 200) << d.size();
        const auto f = testing::rtp_fields(d);
        // 0x80 is RTP version 2 with no padding, extension or CSRC; 0x21 is no marker and payload
        // type 33, MPEG-2 transport.
        EXPECT_EQ(f.first, 0x80);
        EXPECT_EQ(f.second, 0x21);
        // The sequence counts every datagram from 0, STT datagrams included.
        EXPECT_EQ(f.sequence, static_cast<std::uint16_t>(i));
        EXPECT_EQ(f.timestamp, timestamp);
        EXPECT_EQ(f.ssrc, 0x0BADCAFEu);
        // The timestamp is the running sum of these steps, one per datagram size, starting at 0.
        timestamp += d.size() == 1328 ? 4737 : 676;
        // true skips the 12-byte RTP header.
        for (const auto& p : testing::datagram_packets(d, true)) {
            EXPECT_EQ(p[0], 0x47);
            continuity.add(p);
            stream.insert(stream.end(), p.begin(), p.end());
            ++packets;
        }
        bytes += d.size();
    }
    EXPECT_TRUE(continuity.jumps.empty()) << continuity.jumps.front();
    // More than 16 packets on 0x1FFB means its 4-bit counter wrapped at least once without a jump.
    EXPECT_GT(continuity.packets[0x1FFB], 16u);

    // The stats must equal what the receiver got, so no datagram was lost on the loopback path.
    EXPECT_EQ(handle->stats->datagrams_sent.load(), datagrams.size());
    EXPECT_EQ(handle->stats->packets_sent.load(), packets);
    EXPECT_EQ(handle->stats->bytes_sent.load(), bytes);
    EXPECT_EQ(handle->stats->send_errors.load(), 0u);
    // The last send lies after noon in milliseconds, since the test only ever advances the clock.
    EXPECT_GT(handle->stats->last_send_unix_ms.load(), static_cast<std::uint64_t>(kSep1Noon) * 1000);

    // The concatenated packets decode as ATSC tables; the TSID and the programme title come from
    // the station fixture.
    const auto decoded = testing::decode_with_dvbpsi(stream);
    EXPECT_TRUE(decoded.errors.empty()) << decoded.errors.front();
    EXPECT_GE(decoded.stts.size(), 3u);
    EXPECT_FALSE(decoded.mgts.empty());
    ASSERT_FALSE(decoded.tvcts.empty());
    EXPECT_EQ(decoded.tvcts.front().tsid, 0x0ABC);
    ASSERT_FALSE(decoded.eits.empty());
    EXPECT_FALSE(decoded.etts.empty());
    bool programme_seen = false;
    for (const auto& eit : decoded.eits)
        for (const auto& e : eit.events) programme_seen |= e.title == "Program 1";
    EXPECT_TRUE(programme_seen);
}

TEST(LiveOutput, PlainUdpDatagramSizesFollowPacketsPerDatagram) {
    struct Case {
        std::uint8_t ppd;
        std::size_t normal_size;
    } cases[] = {{7, 1316}, {9, 1316}, {0, 188}, {2, 376}};
    testing::ScopedTimeZone utc("UTC");
    testing::ScopedWallClock wall(kSep1Noon);
    const AppConfig config = testing::station_config();
    for (const auto& c : cases) {
        SCOPED_TRACE("packets per datagram " + std::to_string(c.ppd));
        UdpReceiver rx;
        // Plain UDP has no RTP header, so the STT datagram is a bare 188-byte packet.
        OutputRoute route = testing::loop_route(rx.port, kProtocolUdpUnicast);
        route.packets_per_datagram = c.ppd;
        // 2000 kbit/s keeps the eight reads short.
        route.bitrate_kbps = 2000;
        auto handle = start_live_output(route, config, {}, built_stream(config, {}));
        ASSERT_TRUE(handle.ok()) << handle.error();
        std::vector<std::size_t> sizes;
        for (int i = 0; i < 8; ++i) {
            auto d = rx.receive(5000);
            ASSERT_TRUE(d);
            sizes.push_back(d->size());
        }
        stop_live_output(handle.value());
        EXPECT_EQ(sizes[0], 188u);  // the STT datagram
        for (std::size_t i = 1; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], c.normal_size);
    }
}

TEST(LiveOutput, StopEndsTheSenderAndReleasingTheHandleStopsItToo) {
    testing::ScopedTimeZone utc("UTC");
    testing::ScopedWallClock wall(kSep1Noon);
    const AppConfig config = testing::station_config();
    UdpReceiver rx;
    OutputRoute slow = testing::loop_route(rx.port);
    slow.bitrate_kbps = 10;  // a wait of over a second after each datagram
    auto handle = start_live_output(slow, config, {}, built_stream(config, {}));
    ASSERT_TRUE(handle.ok()) << handle.error();
    EXPECT_TRUE(handle->stats->running.load());  // set before the thread runs
    // The first datagram leaves before the long wait, so its arrival shows the thread runs.
    ASSERT_TRUE(rx.receive(5000));
    stop_live_output(handle.value());
    EXPECT_FALSE(handle->stats->running.load());
    // Stopping joins the thread, so its handle is no longer joinable.
    EXPECT_FALSE(handle->join_handle.joinable());
    stop_live_output(handle.value());  // a second stop returns at once

    std::shared_ptr<LiveOutputStats> stats;
    {
        auto second = start_live_output(slow, config, {}, built_stream(config, {}));
        ASSERT_TRUE(second.ok()) << second.error();
        stats = second->stats;
        EXPECT_TRUE(stats->running.load());
    }
    EXPECT_FALSE(stats->running.load());
}

// The hook is cleared on every exit from the test, including early ones.
struct EnumerationGuard {
    ~EnumerationGuard() { platform::net_set_adapter_enumeration_for_tests(nullptr); }
};

TEST(LiveOutput, RefusalsComeInOrderWithTheirMessages) {
    testing::ScopedTimeZone utc("UTC");
    testing::ScopedWallClock wall(kSep1Noon);
    const AppConfig config = testing::station_config();
    const std::vector<std::uint8_t> good = built_stream(config, {});
    UdpReceiver rx;
    struct Case {
        const char* name;
        std::function<void(OutputRoute&)> change;
        std::size_t stream_bytes;  // 0 takes the built stream
        bool empty_stream;
        std::string message;       // a message ending in ": " is compared as its beginning
    } cases[] = {
        {"200-byte stream", [](OutputRoute&) {}, 200, false, "Generated transport stream is invalid."},
        {"empty stream", [](OutputRoute&) {}, 0, true, "Generated transport stream is invalid."},
        {"376 bytes pass on to the route", [](OutputRoute& r) { r.enabled = false; }, 376, false,
         "The selected output route is disabled."},
        {"disabled before protocol", [](OutputRoute& r) { r.enabled = false; r.protocol = "FTP"; }, 0, false,
         "The selected output route is disabled."},
        {"lower-case protocol", [](OutputRoute& r) { r.protocol = "udp unicast"; }, 0, false,
         "Select a UDP or RTP output route."},
        {"FTP", [](OutputRoute& r) { r.protocol = "FTP"; }, 0, false, "Select a UDP or RTP output route."},
        {"ASI", [](OutputRoute& r) { r.protocol = "ASI (hardware)"; }, 0, false, "Select a UDP or RTP output route."},
        {"TCP", [](OutputRoute& r) { r.protocol = "TCP Schedule Export"; }, 0, false,
         "Select a UDP or RTP output route."},
        {"blank destination", [](OutputRoute& r) { r.destination = "  "; }, 0, false, "Invalid destination: "},
        {"blank interface", [](OutputRoute& r) { r.network_interface = " "; }, 0, false,
         "Select a specific IPv4 network interface before transmitting."},
        {"adapter name", [](OutputRoute& r) { r.network_interface = "Ethernet"; }, 0, false,
         "Interface must be an IP address, such as 127.0.0.1."},
        {"IPv6 interface", [](OutputRoute& r) { r.network_interface = "::1"; }, 0, false,
         "Select a specific IPv4 network interface before transmitting."},
        {"any-address interface", [](OutputRoute& r) { r.network_interface = "0.0.0.0"; }, 0, false,
         "Select a specific IPv4 network interface before transmitting."},
        {"unassigned interface", [](OutputRoute& r) { r.network_interface = " 192.0.2.77 "; }, 0, false,
         "Interface 192.0.2.77 is not assigned to this computer. Select an available interface."},
        {"loopback to another host", [](OutputRoute& r) { r.destination = "10.0.0.5"; }, 0, false,
         "The loopback interface can only send to the local TSReader destination."},
        {"loopback to IPv6", [](OutputRoute& r) { r.destination = "::1"; }, 0, false,
         "The loopback interface can only send to the local TSReader destination."},
        {"source port in use", [&](OutputRoute& r) { r.source_port = rx.port; }, 0, false,
         "Could not open the UDP socket: "},
        {"TTL the system refuses", [](OutputRoute& r) { r.ttl = 300; }, 0, false, "Could not set multicast TTL: "},
    };
    // The cases also fix the order of checks: the stream is checked before the route, a disabled
    // route before its protocol, and 376 bytes of sync bytes pass the stream check where 200 bytes
    // do not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh loop route to the receiver.
        OutputRoute route = testing::loop_route(rx.port);
        // Protocol names match exactly (the lower-case one is refused), the interface must be a
        // literal IPv4 address assigned here, trimmed before the check, and a loopback interface
        // may send only to the local destination.
        c.change(route);
        std::vector<std::uint8_t> stream = good;
        if (c.empty_stream) stream.clear();
        else if (c.stream_bytes) stream.assign(c.stream_bytes, 0x47);
        auto result = start_live_output(route, config, {}, stream);
        ASSERT_FALSE(result.ok());
        // Messages ending in ": " carry a system detail after them, so only the prefix is compared
        // and some detail must follow.
        if (c.message.size() > 2 && c.message.substr(c.message.size() - 2) == ": ") {
            EXPECT_EQ(result.error().substr(0, c.message.size()), c.message) << result.error();
            EXPECT_GT(result.error().size(), c.message.size());
        } else {
            EXPECT_EQ(result.error(), c.message);
        }
    }
    EXPECT_FALSE(rx.receive(100)) << "a refused start sent a datagram";

    EnumerationGuard guard;
    // A failing enumeration refuses the start with the system's message after a fixed prefix.
    platform::net_set_adapter_enumeration_for_tests(
        [] { return Result<std::vector<platform::NetAdapterAddress>>(fail("Operation not permitted")); });
    // The default loop route passes the earlier checks, so it reaches the interface lookup.
    auto result = start_live_output(testing::loop_route(rx.port), config, {}, good);
    EXPECT_EQ(result.error(), "Could not read Windows network interfaces: Operation not permitted");
}

}  // namespace
}  // namespace tolvane
