// Pacing of the live sender, measured on the real sender loop with the production io,
// sending to a receiver on 127.0.0.1.
//
//   live_pacing [--seconds N] [--outputs M] [--kbps K]
//
// For 200 kbit/s, 2 Mbit/s and 20 Mbit/s, first with one output and then with M outputs
// (default 50) running at once, it reports:
//   - achieved payload bitrate / route bitrate (transport-stream bytes, RTP header not
//     counted, STT datagrams counted, from the departures of each datagram);
//   - the share of sent payload that the receiver got back;
//   - p50, p99 and maximum lateness of each datagram against its ideal departure
//     (loop start + payload bytes before it x 8 / rate);
//   - sender CPU time per second of sending (% of one core), mean and maximum per output.
// Goals: rate within 0.1%, p99 lateness under 2 ms, under 0.5% of one core per output at
// 200 kbit/s, and no degradation with many outputs.

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "config/app_config.h"
#include "live/live_sender.h"
#include "live/output_socket.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"

using namespace tolvane;

namespace {

struct Departure {
    std::int64_t at_ns;
    std::uint32_t payload_bytes;
};

struct Output {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<LiveOutputStats> stats = std::make_shared<LiveOutputStats>();
    std::shared_ptr<std::atomic<std::int64_t>> loop_start = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::vector<Departure>> departures = std::make_shared<std::vector<Departure>>();
    std::uint16_t source_port = 0;
    std::thread thread;
    std::int64_t cpu_start_ns = 0;
    std::int64_t cpu_end_ns = 0;
    std::uint64_t received_payload = 0;
};

std::int64_t thread_cpu_ns(std::thread& t) {
    clockid_t id;
    if (pthread_getcpuclockid(t.native_handle(), &id) != 0) return 0;
    timespec ts{};
    clock_gettime(id, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

ChannelProfile bench_channel() {
    ChannelProfile c;
    c.name = "BENCH-DT";
    c.output_group = "BENCH";
    c.major = 30;
    c.minor = 1;
    c.program_number = 1;
    c.pmt_pid = 0x30;
    c.pcr_pid = 0x31;
    c.video_pid = 0x31;
    c.audio_pid = 0x34;
    c.source_id = 1;
    c.enabled = true;
    return c;
}

std::vector<ScheduleEvent> bench_events() {
    std::vector<ScheduleEvent> events;
    const platform::CivilTime now = platform::local_now();
    LocalDateTime start{now.year, static_cast<std::uint8_t>(now.month), static_cast<std::uint8_t>(now.day),
                        static_cast<std::uint8_t>(now.hour), 0, 0, 0};
    for (int i = 0; i < 48; ++i) {
        ScheduleEvent e;
        e.channel = "BENCH-DT";
        e.start = add_seconds(start, std::int64_t{i} * 1800);
        e.end = add_seconds(e.start, 1800);
        e.weekday = weekday_of(e.start.date());
        e.title = "Bench Program " + std::to_string(i + 1);
        e.description = "A program of the pacing benchmark.";
        events.push_back(e);
    }
    return events;
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

struct RunResult {
    double worst_rate_error = 0;  // |achieved / route - 1|, largest over the outputs
    double mean_rate_ratio = 0;
    double delivered = 0;         // received payload / sent payload, over all outputs
    double p50_ms = 0, p99_ms = 0, max_ms = 0;
    double mean_cpu_pct = 0, max_cpu_pct = 0;
};

RunResult run(std::uint32_t kbps, int outputs, double seconds) {
    // One receiver socket on 127.0.0.1 for all outputs, told apart by source port.
    const int rx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int big = 64 << 20;
    ::setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(rx, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    socklen_t len = sizeof sin;
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&sin), &len);
    const std::uint16_t port = ntohs(sin.sin_port);

    AppConfig config;
    config.channels = {bench_channel()};
    config.psip = default_psip_settings();
    config.psip.send_stt = true;
    config.psip.send_tvct = true;
    OutputRoute route;
    route.name = "Pacing bench";
    route.protocol = kProtocolRtp;
    route.enabled = true;
    route.destination = "127.0.0.1";
    route.port = port;
    route.network_interface = "127.0.0.1";
    route.ttl = 1;
    route.bitrate_kbps = kbps;
    route.packets_per_datagram = 7;
    route.rtp_payload_type = 33;
    route.channel_name = "BENCH-DT";
    route.psip = config.psip;
    const auto events = bench_events();
    const auto built = psip::build_psip_tables(config, events, false);
    if (!built.problems.empty()) {
        std::fprintf(stderr, "build problem: %s\n", built.problems.front().c_str());
        std::exit(1);
    }

    const double expected_datagrams = seconds * kbps * 1000.0 / 8.0 / 1316.0 * 1.2 + 100;
    std::vector<Output> outs(static_cast<std::size_t>(outputs));
    std::unordered_map<std::uint16_t, std::size_t> by_port;
    for (std::size_t i = 0; i < outs.size(); ++i) {
        auto socket = open_output_socket(route);
        if (!socket.ok()) {
            std::fprintf(stderr, "%s\n", socket.error().c_str());
            std::exit(1);
        }
        sockaddr_in local{};
        socklen_t l = sizeof local;
        ::getsockname(socket->fd, reinterpret_cast<sockaddr*>(&local), &l);
        outs[i].source_port = ntohs(local.sin_port);
        by_port[outs[i].source_port] = i;
        outs[i].departures->reserve(static_cast<std::size_t>(expected_datagrams));

        SenderInputs inputs;
        inputs.io = system_sender_io(std::move(socket).value(), route, config, events);
        // Record each departure: the instant just before the send, and its payload.
        auto real_send = inputs.io.send;
        auto departures = outs[i].departures;
        auto real_mono = inputs.io.monotonic_ns;
        auto start = outs[i].loop_start;
        inputs.io.monotonic_ns = [real_mono, start] {
            const std::int64_t t = real_mono();
            std::int64_t zero = 0;
            start->compare_exchange_strong(zero, t);  // the loop's first reading is its start
            return t;
        };
        inputs.io.send = [real_send, departures](const std::uint8_t* data, std::size_t size) {
            const std::int64_t t = platform::monotonic_ns();
            auto sent = real_send(data, size);
            if (sent) departures->push_back({t, static_cast<std::uint32_t>(size - kRtpHeaderSize)});
            return sent;
        };
        inputs.settings = sender_settings_for(route, config.psip);
        inputs.transport_stream = built.transport_stream;
        inputs.stop_flag = outs[i].stop;
        inputs.stats = outs[i].stats;
        outs[i].thread = std::thread(sender_thread_main, std::move(inputs));
    }
    for (auto& o : outs) o.cpu_start_ns = thread_cpu_ns(o.thread);

    std::atomic<bool> receiving{true};
    std::thread receiver([&] {
        std::vector<std::uint8_t> buf(2048);
        sockaddr_in from{};
        while (receiving.load()) {
            pollfd p{rx, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            for (;;) {
                socklen_t fl = sizeof from;
                const ssize_t n =
                    ::recvfrom(rx, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n < 0) break;
                auto it = by_port.find(ntohs(from.sin_port));
                if (it != by_port.end() && n > 12) outs[it->second].received_payload += static_cast<std::size_t>(n) - 12;
            }
        }
    });

    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
    for (auto& o : outs) o.cpu_end_ns = thread_cpu_ns(o.thread);
    const std::int64_t measured_until = platform::monotonic_ns();
    for (auto& o : outs) o.stop->store(true);
    for (auto& o : outs) o.thread.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    receiving = false;
    receiver.join();
    ::close(rx);

    RunResult r;
    const double rate = kbps * 1000.0;
    std::vector<double> lateness_ms;
    double sent_payload = 0, received_payload = 0, ratio_sum = 0;
    std::vector<double> cpu;
    for (auto& o : outs) {
        const auto& d = *o.departures;
        const std::int64_t start = o.loop_start->load();
        std::uint64_t before = 0;
        for (const auto& dep : d) {
            const double ideal = static_cast<double>(start) + static_cast<double>(before) * 8.0 / rate * 1e9;
            lateness_ms.push_back((static_cast<double>(dep.at_ns) - ideal) / 1e6);
            before += dep.payload_bytes;
            sent_payload += dep.payload_bytes;
        }
        received_payload += static_cast<double>(o.received_payload);
        if (d.size() >= 2) {
            const double ratio =
                static_cast<double>(before - d.back().payload_bytes) * 8.0 / (static_cast<double>(d.back().at_ns - start) / 1e9) / rate;
            ratio_sum += ratio;
            r.worst_rate_error = std::max(r.worst_rate_error, std::abs(ratio - 1.0));
        }
        const double elapsed = static_cast<double>(measured_until - start);
        cpu.push_back(static_cast<double>(o.cpu_end_ns - o.cpu_start_ns) / elapsed * 100.0);
    }
    r.mean_rate_ratio = ratio_sum / static_cast<double>(outs.size());
    r.delivered = sent_payload > 0 ? received_payload / sent_payload : 0;
    r.max_ms = lateness_ms.empty() ? 0 : *std::max_element(lateness_ms.begin(), lateness_ms.end());
    r.p99_ms = percentile(lateness_ms, 0.99);
    r.p50_ms = percentile(lateness_ms, 0.50);
    for (double c : cpu) {
        r.mean_cpu_pct += c / static_cast<double>(cpu.size());
        r.max_cpu_pct = std::max(r.max_cpu_pct, c);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int many = 50;
    std::vector<std::uint32_t> rates = {200, 2000, 20000};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--outputs") == 0) many = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--kbps") == 0) rates = {static_cast<std::uint32_t>(std::atoi(argv[i + 1]))};
    }
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("live sender pacing, %.0f s per run, RTP, 7 packets per datagram, STT datagrams on, "
                "load average %.2f on %u cores\n",
                seconds, load[0], std::thread::hardware_concurrency());
    std::printf("%-9s %7s %12s %12s %9s %9s %9s %9s %9s %9s\n", "rate", "outputs", "rate ratio", "worst error",
                "received", "p50 ms", "p99 ms", "max ms", "cpu %", "cpu max %");
    bool all_met = true;
    for (std::uint32_t kbps : rates) {
        RunResult single{};
        for (int outputs : {1, many}) {
            const RunResult r = run(kbps, outputs, seconds);
            std::printf("%-9s %7d %12.6f %11.4f%% %8.2f%% %9.3f %9.3f %9.3f %9.3f %9.3f\n",
                        (std::to_string(kbps) + "k").c_str(), outputs, r.mean_rate_ratio, r.worst_rate_error * 100,
                        r.delivered * 100, r.p50_ms, r.p99_ms, r.max_ms, r.mean_cpu_pct, r.max_cpu_pct);
            bool met = r.worst_rate_error <= 0.001 && r.p99_ms < 2.0;
            if (kbps == 200) met = met && r.max_cpu_pct < 0.5;
            if (outputs == 1) single = r;
            else met = met && r.p99_ms < std::max(2.0, single.p99_ms * 2);
            if (!met) all_met = false;
        }
    }
    std::printf("goals %s\n", all_met ? "met" : "NOT met (see the rows above)");
    return 0;
}
