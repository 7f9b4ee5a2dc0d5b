// How old the STTs are that a receiver gets from a running sender: a large guide (14 days
// on 4 channels, eit_count 128, ETT on) sent at 2 Mbit/s with seven packets per datagram
// to 127.0.0.1, read back for a while (60 s unless a number of seconds is given). Every
// STT, the stream's own and the separate STT datagrams, is compared with the wall clock
// at its arrival. Goal: every STT within 2 s. Uses the computer's clock and zone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/local_datetime.h"
#include "guide_station.h"
#include "live/live_output.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/table_versions.h"

using namespace tolvane;

namespace {

constexpr std::int64_t kGpsEpochUnixSeconds = 315964800;

// Half-hour programs for 14 days from the start of the current local hour.
std::vector<ScheduleEvent> fourteen_days(const AppConfig& config) {
    // Programs start at the top of the current local hour, so minutes, seconds and nanoseconds are
    // zeroed before any event is derived.
    LocalDateTime start = local_now_datetime();
    start.minute = start.second = 0;
    start.nanosecond = 0;
    std::vector<ScheduleEvent> events;
    for (const ChannelProfile& c : config.channels) {
        // 14 days of 48 half hours gives 672 events per channel, so the four-channel station built
        // below has 2,688 events.
        for (int n = 0; n < 14 * 48; ++n) {
            ScheduleEvent e;
            e.channel = c.name;
            e.start = add_seconds(start, std::int64_t{n} * 1800);
            e.end = add_seconds(e.start, 1800);
            // Titles repeat every 50 programs, while each description carries its own number.
            e.title = "Program " + std::to_string(n % 50);
            e.description = "Episode " + std::to_string(n) + " of a program with a synopsis of usual length.";
            events.push_back(e);
        }
    }
    return events;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    // The receiving socket is bound first so that the sender can be pointed at its port.
    const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
    // An 8 MiB receive buffer lets bursts of datagrams queue while the loop is busy, rather than
    // being dropped.
    const int big = 8 << 20;
    ::setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero, so the system picks a free one; getsockname below reads it back
    // into sin.
    if (::bind(rx, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        std::perror("bind");
        return 1;
    }
    socklen_t len = sizeof sin;
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&sin), &len);

    const AppConfig config = bench::guide_station(4);
    const std::vector<ScheduleEvent> events = fourteen_days(config);
    OutputRoute route;
    route.name = "STT bench";
    route.protocol = kProtocolRtp;
    route.enabled = true;
    route.destination = "127.0.0.1";
    route.port = ntohs(sin.sin_port);
    route.network_interface = "127.0.0.1";
    route.ttl = 1;
    route.bitrate_kbps = 2000;
    route.packets_per_datagram = 7;
    route.rtp_payload_type = 33;
    route.psip = config.psip;

    psip::TableVersions versions;
    psip::PsipBuildResult built = psip::build_psip_tables(config, events, false, &versions);
    if (!built.problems.empty()) {
        std::fprintf(stderr, "build problem: %s\n", built.problems.front().c_str());
        return 1;
    }
    // One pass of the stream at 2 Mbit/s; for example, 10,000 packets of 188 bytes is 1,880,000
    // bytes, or 7.52 s.
    const double cycle_seconds = static_cast<double>(built.transport_stream.size()) * 8.0 / 2'000'000.0;
    std::printf("Stream: %zu packets, one cycle %.2f s at 2 Mbit/s\n", built.packet_count, cycle_seconds);
    // The stream and the versions that the build filled in are both handed to the sender.
    auto handle = start_live_output(route, config, events, std::move(built.transport_stream), std::move(versions));
    if (!handle.ok()) {
        std::fprintf(stderr, "%s\n", handle.error().c_str());
        return 1;
    }

    std::size_t in_stream = 0, separate = 0;
    double worst = 0.0, worst_in_stream = 0.0, worst_separate = 0.0;
    std::vector<std::uint8_t> buf(2048);
    // The deadline is taken on the monotonic clock, so a change of the wall clock does not shorten
    // or lengthen the run.
    const std::int64_t until = platform::monotonic_ns() + static_cast<std::int64_t>(seconds * 1e9);
    while (platform::monotonic_ns() < until) {
        pollfd p{rx, POLLIN, 0};
        // The 100 ms poll timeout makes the loop recheck the deadline even when nothing arrives.
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(rx, buf.data(), buf.size(), 0);
        // Datagrams are a 12-byte RTP header followed by 188-byte packets; anything shorter than
        // one packet is skipped.
        if (n < 12 + 188) continue;
        const double arrival = static_cast<double>(platform::now_unix_ns()) / 1e9;
        const std::size_t packets = (static_cast<std::size_t>(n) - 12) / 188;
        for (std::size_t i = 0; i < packets; ++i) {
            const std::uint8_t* t = buf.data() + 12 + i * 188;
            const unsigned pid = ((t[1] & 0x1Fu) << 8) | t[2];
            // Only STT sections are kept: the PSIP base PID, with the payload-unit-start bit set
            // and table id 0xCD read just past the pointer field.
            if (pid != 0x1FFB || !(t[1] & 0x40) || t[5] != 0xCD) continue;
            const std::uint32_t gps = (std::uint32_t{t[14]} << 24) | (std::uint32_t{t[15]} << 16) |
                                      (std::uint32_t{t[16]} << 8) | t[17];
            // The section's GPS seconds, less its GPS-to-UTC offset at t[18], plus the GPS epoch
            // in Unix seconds, gives the STT's Unix time.
            const double stt = static_cast<double>(std::int64_t{gps} - t[18] + kGpsEpochUnixSeconds);
            // The absolute difference is taken, so an STT that is ahead of the clock counts just
            // as much as one that is behind it.
            const double age = std::abs(arrival - stt);
            worst = std::max(worst, age);
            // A datagram holding a single packet is counted as a separate STT datagram; the
            // stream's datagrams carry seven.
            if (packets == 1) {
                ++separate;
                worst_separate = std::max(worst_separate, age);
            } else {
                ++in_stream;
                worst_in_stream = std::max(worst_in_stream, age);
            }
        }
    }
    stop_live_output(handle.value());
    std::printf("STTs received: %zu in the stream, %zu separate, over %.0f s\n", in_stream, separate, seconds);
    std::printf("Largest distance from the wall clock: %.2f s (in the stream %.2f s, separate %.2f s); goal <= 2 s%s\n",
                worst, worst_in_stream, worst_separate, worst <= 2.0 ? "" : "  ** over goal **");
    ::close(rx);
    // The exit status is 0 only when the goal was met and both kinds of STT were seen; otherwise
    // it is 2.
    return worst <= 2.0 && in_stream > 0 && separate > 0 ? 0 : 2;
}
