// Pacing of the live sender, measured on the real sender loop with the production io,
// sending to a receiver on 127.0.0.1, beside a bare reference loop run the same way in
// the same run, so that a loaded machine shows as load and not as the sender.
//
//   live_pacing [--seconds N] [--outputs M] [--kbps K] [--rounds R] [--largest-only] [--small-only]
//
// The reference loop sends datagrams of the same size at the same rate on a socket set up
// the same way: send, then sleep to the next due time (one cumulative schedule from its
// start, sleeps of at most 25 ms, as the sender). Nothing else.
//
// Small station (one channel, 48 half-hour programs), at 200 kbit/s, 2 Mbit/s and
// 20 Mbit/s, with one output and then M outputs (default 50):
//   - achieved payload bitrate / route bitrate (transport-stream bytes, RTP header not
//     counted, STT datagrams counted, from the departures of each datagram);
//   - the share of sent payload that the receiver got back;
//   - p50, p99 and maximum lateness of each datagram against its ideal departure
//     (loop start + payload bytes before it x 8 / rate);
//   - sender CPU time per second of sending (% of one core), mean and maximum per output.
//   Goals: rate within 0.1%, p99 lateness under 2 ms, under 0.5% of one core per output
//   at 200 kbit/s, and no degradation with many outputs.
//
// Largest station (16 channels, eit_count 128, ETT on, two weeks of 15-minute programs:
// 21,504 events, about 25,400 packets) at 20 Mbit/s with 1, 10 and 50 outputs: p99 and
// maximum lateness of the senders beside the reference loop with as many outputs, first
// in a steady window, where each rebuild finds the stream unchanged but for its STT, then
// in a window whose wall clock is moved so that EIT-0 moves to the next block a few
// seconds in: every output then rebuilds in full and swaps in a new stream ("new"), as
// all outputs do together every three hours. Rows come from R rounds
// (default 3) of the reference and then the senders, each row showing the medians of its
// rounds. Goal: the senders' maximum lateness within 1 ms of the reference loop's, and
// under 5 ms on a quiet machine.

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "config/app_config.h"
#include "guide_station.h"
#include "live/live_sender.h"
#include "live/output_socket.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/rebuild_state.h"

using namespace tolvane;

namespace {

constexpr std::int64_t kMaxSleepNs = 25'000'000;

struct Departure {
    std::int64_t at_ns;
    std::uint32_t payload_bytes;
};

struct Output {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<LiveOutputStats> stats = std::make_shared<LiveOutputStats>();
    std::shared_ptr<std::atomic<std::int64_t>> loop_start = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::vector<Departure>> departures = std::make_shared<std::vector<Departure>>();
    std::shared_ptr<std::atomic<std::uint64_t>> rebuilds = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> new_streams = std::make_shared<std::atomic<std::uint64_t>>(0);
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

LocalDateTime start_of_this_hour() {
    const platform::CivilTime now = platform::local_now();
    return LocalDateTime{now.year, static_cast<std::uint8_t>(now.month), static_cast<std::uint8_t>(now.day),
                         static_cast<std::uint8_t>(now.hour), 0, 0, 0};
}

std::vector<ScheduleEvent> small_schedule() {
    std::vector<ScheduleEvent> events;
    const LocalDateTime start = start_of_this_hour();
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

struct Station {
    const char* name;
    AppConfig config;
    std::vector<ScheduleEvent> events;
    std::vector<std::uint8_t> stream;  // built once, to check the station and size its cycle
};

Station small_station() {
    Station s{"small", {}, small_schedule(), {}};
    s.config.channels = {bench_channel()};
    s.config.psip = default_psip_settings();
    s.config.psip.send_stt = true;
    s.config.psip.send_tvct = true;
    return s;
}

Station largest() {
    Station s{"largest", bench::guide_station(), {}, {}};
    s.events = bench::two_weeks_of_programs(s.config, naive_seconds(start_of_this_hour()));
    return s;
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
    std::uint64_t rebuilds = 0;     // good rebuilds, over all outputs
    std::uint64_t new_streams = 0;  // of them, streams that differ and were swapped in
};

// The bare reference: the same datagrams at the same rate, send then sleep to the next
// due time, nothing else.
void reference_loop(platform::UdpSocket socket, std::uint64_t rate_bps, std::size_t payload_bytes,
                    std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<std::atomic<std::int64_t>> loop_start,
                    std::shared_ptr<std::vector<Departure>> departures) {
    std::vector<std::uint8_t> datagram(kRtpHeaderSize + payload_bytes, 0x47);
    const std::int64_t start = platform::monotonic_ns();
    loop_start->store(start);
    std::uint64_t sent_bytes = 0;
    while (!stop->load(std::memory_order_acquire)) {
        const std::int64_t t = platform::monotonic_ns();
        if (platform::udp_send(socket, datagram.data(), datagram.size())) {
            departures->push_back({t, static_cast<std::uint32_t>(payload_bytes)});
            sent_bytes += payload_bytes;
        }
        const std::int64_t due = start + static_cast<std::int64_t>(static_cast<double>(sent_bytes) * 8e9 /
                                                                   static_cast<double>(rate_bps));
        for (;;) {
            if (stop->load(std::memory_order_acquire)) break;
            const std::int64_t now = platform::monotonic_ns();
            if (now >= due) break;
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(due - now, kMaxSleepNs)));
        }
    }
}

// Moves the wall clock so that EIT-0 moves to the next three-hour block `after_ns` from now:
// at that moment every sender rebuilds in full and swaps in a new stream.
void move_block_change_to(std::int64_t after_ns) {
    platform::set_wall_clock_offset_for_tests(0);
    constexpr std::int64_t kBlockNs = 10800LL * 1'000'000'000;
    const std::int64_t change_real = platform::now_unix_ns() + after_ns;
    platform::set_wall_clock_offset_for_tests((change_real / kBlockNs + 1) * kBlockNs - change_real);
}

RunResult run(const Station& station, std::uint32_t kbps, int outputs, double seconds, bool reference) {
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
    route.channel_name = station.config.channels.front().name;
    route.psip = station.config.psip;

    // Everything is set up first, then all loops start together; lateness counts from
    // then until the end of the measurement, for the senders and the reference alike.
    const double expected_datagrams = seconds * kbps * 1000.0 / 8.0 / 1316.0 * 1.2 + 100;
    std::vector<Output> outs(static_cast<std::size_t>(outputs));
    std::vector<std::function<void()>> bodies;
    std::unordered_map<std::uint16_t, std::size_t> by_port;
    for (std::size_t i = 0; i < outs.size(); ++i) {
        auto socket = open_output_socket(route);
        if (!socket.ok()) {
            std::fprintf(stderr, "%s\n", socket.error().c_str());
            std::exit(1);
        }
        sockaddr_in local{};
        socklen_t l = sizeof local;
        ::getsockname(static_cast<int>(socket->fd), reinterpret_cast<sockaddr*>(&local), &l);
        outs[i].source_port = ntohs(local.sin_port);
        by_port[outs[i].source_port] = i;
        // Room for every departure, its pages touched before the measurement.
        outs[i].departures->resize(static_cast<std::size_t>(expected_datagrams));
        outs[i].departures->clear();
        if (reference) {
            auto held = std::make_shared<platform::UdpSocket>(std::move(socket).value());
            bodies.push_back([held, kbps, o = &outs[i]] {
                reference_loop(std::move(*held), std::uint64_t{kbps} * 1000, 7 * kTsPacketSize, o->stop, o->loop_start,
                               o->departures);
            });
            continue;
        }

        // As an output start does: the output's first build, whose state its rebuilds carry on.
        auto source = std::make_shared<psip::RebuildState>(station.config, station.events, false);
        psip::PsipBuildResult built = psip::rebuild_psip_tables(*source);
        if (!built.problems.empty()) {
            std::fprintf(stderr, "build problem: %s\n", built.problems.front().c_str());
            std::exit(1);
        }
        SenderInputs inputs;
        inputs.io = system_sender_io(std::move(socket).value(), std::move(source));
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
        auto real_take = inputs.io.take_rebuild;
        auto rebuilds = outs[i].rebuilds;
        auto new_streams = outs[i].new_streams;
        inputs.io.take_rebuild = [real_take, rebuilds, new_streams] {
            auto done = real_take();
            if (done && done->ok) rebuilds->fetch_add(1);
            if (done && done->ok && !done->unchanged) new_streams->fetch_add(1);
            return done;
        };
        inputs.settings = sender_settings_for(route, station.config.psip);
        inputs.transport_stream = std::move(built.transport_stream);
        inputs.stop_flag = outs[i].stop;
        inputs.stats = outs[i].stats;
        auto held = std::make_shared<SenderInputs>(std::move(inputs));
        bodies.push_back([held] { sender_thread_main(std::move(*held)); });
    }
    for (std::size_t i = 0; i < outs.size(); ++i) outs[i].thread = std::thread(bodies[i]);
    bodies.clear();
    const std::int64_t measured_from = platform::monotonic_ns();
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
            if (dep.at_ns >= measured_from && dep.at_ns <= measured_until)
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
        const double elapsed = static_cast<double>(measured_until - measured_from);
        cpu.push_back(static_cast<double>(o.cpu_end_ns - o.cpu_start_ns) / elapsed * 100.0);
        r.rebuilds += o.rebuilds->load();
        r.new_streams += o.new_streams->load();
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

void build_stream(Station& station) {
    const auto built = psip::build_psip_tables(station.config, station.events, false);
    if (!built.problems.empty()) {
        std::fprintf(stderr, "build problem: %s\n", built.problems.front().c_str());
        std::exit(1);
    }
    station.stream = built.transport_stream;
}

void print_load() {
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("load average %.2f on %u cores\n", load[0], std::thread::hardware_concurrency());
}

bool small_station_rows(const std::vector<std::uint32_t>& rates, int many, double seconds) {
    Station station = small_station();
    build_stream(station);
    std::printf("\nSmall station, %.0f s per run, RTP, 7 packets per datagram, STT datagrams on; ", seconds);
    print_load();
    std::printf("%-9s %7s %12s %12s %9s %9s %9s %9s %9s %9s %9s %9s\n", "rate", "outputs", "rate ratio", "worst error",
                "received", "p50 ms", "p99 ms", "max ms", "ref p99", "ref max", "cpu %", "cpu max %");
    bool all_met = true;
    for (std::uint32_t kbps : rates) {
        RunResult single{};
        for (int outputs : {1, many}) {
            const RunResult ref = run(station, kbps, outputs, seconds, true);
            const RunResult r = run(station, kbps, outputs, seconds, false);
            std::printf("%-9s %7d %12.6f %11.4f%% %8.2f%% %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f\n",
                        (std::to_string(kbps) + "k").c_str(), outputs, r.mean_rate_ratio, r.worst_rate_error * 100,
                        r.delivered * 100, r.p50_ms, r.p99_ms, r.max_ms, ref.p99_ms, ref.max_ms, r.mean_cpu_pct,
                        r.max_cpu_pct);
            bool met = r.worst_rate_error <= 0.001 && r.p99_ms < 2.0;
            if (kbps == 200) met = met && r.max_cpu_pct < 0.5;
            if (outputs == 1) single = r;
            else met = met && r.p99_ms < std::max(2.0, single.p99_ms * 2);
            if (!met) all_met = false;
        }
    }
    std::printf("small station goals %s\n", all_met ? "met" : "NOT met (see the rows above)");
    return all_met;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool largest_station_rows(const std::vector<int>& output_counts, double seconds, int rounds) {
    Station station = largest();
    build_stream(station);
    const double cycle_s = static_cast<double>(station.stream.size()) * 8.0 / 20e6;
    std::printf("\nLargest station: %zu events, %zu packets (one cycle %.2f s at 20 Mbit/s), %d rounds of %.0f s "
                "per row, the reference and the senders in turn; ",
                station.events.size(), station.stream.size() / kTsPacketSize, cycle_s, rounds, seconds);
    print_load();
    std::printf("%-13s %7s %9s %9s %9s %9s %10s %9s %9s %9s %9s %9s\n", "window", "outputs", "p99 ms", "max ms",
                "ref p99", "ref max", "max - ref", "received", "rebuilds", "new", "cpu %", "ref cpu %");
    bool steady_met = true, change_met = true;
    for (const bool block_change : {false, true}) {
        for (int outputs : output_counts) {
            // Each round measures the reference, then the senders; the row shows the medians.
            std::vector<double> p99, max, ref_p99, ref_max, delivered, cpu, ref_cpu, excess;
            std::uint64_t rebuilds = 0;
            std::uint64_t new_streams = 0;
            for (int round = 0; round < rounds; ++round) {
                const RunResult ref = run(station, 20000, outputs, seconds, true);
                // A few seconds into the senders' run (after setting up), EIT-0 moves on.
                if (block_change) move_block_change_to(4'000'000'000);
                const RunResult r = run(station, 20000, outputs, seconds, false);
                platform::set_wall_clock_offset_for_tests(0);
                new_streams += r.new_streams;
                p99.push_back(r.p99_ms);
                max.push_back(r.max_ms);
                ref_p99.push_back(ref.p99_ms);
                ref_max.push_back(ref.max_ms);
                excess.push_back(r.max_ms - ref.max_ms);
                delivered.push_back(r.delivered);
                cpu.push_back(r.mean_cpu_pct);
                ref_cpu.push_back(ref.mean_cpu_pct);
                rebuilds += r.rebuilds;
                if (rounds > 1)
                    std::printf("  round %d: p99 %.3f max %.3f, reference p99 %.3f max %.3f, rebuilds %llu (new %llu)\n",
                                round + 1, r.p99_ms, r.max_ms, ref.p99_ms, ref.max_ms,
                                static_cast<unsigned long long>(r.rebuilds),
                                static_cast<unsigned long long>(r.new_streams));
            }
            const double row_excess = median(excess);
            std::printf("%-13s %7d %9.3f %9.3f %9.3f %9.3f %10.3f %8.2f%% %9llu %9llu %9.3f %9.3f\n",
                        block_change ? "block change" : "steady", outputs, median(p99), median(max), median(ref_p99),
                        median(ref_max), row_excess, median(delivered) * 100, static_cast<unsigned long long>(rebuilds),
                        static_cast<unsigned long long>(new_streams), median(cpu), median(ref_cpu));
            if (block_change) change_met = change_met && row_excess <= 1.0 && new_streams >= std::uint64_t(outputs) * rounds;
            else steady_met = steady_met && row_excess <= 1.0 && rebuilds > 0;
        }
    }
    std::printf("largest station goal (maximum lateness within 1 ms of the reference loop's): steady %s, "
                "with a block change %s\n",
                steady_met ? "met" : "NOT met", change_met ? "met" : "NOT met");
    return steady_met && change_met;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int many = 50;
    int rounds = 3;
    bool small = true, large = true;
    std::vector<int> largest_counts = {1, 10, 50};
    std::vector<std::uint32_t> rates = {200, 2000, 20000};
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--seconds") == 0 && has_value) seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--outputs") == 0 && has_value) many = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--kbps") == 0 && has_value)
            rates = {static_cast<std::uint32_t>(std::atoi(argv[++i]))};
        else if (std::strcmp(argv[i], "--rounds") == 0 && has_value) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--largest-only") == 0) small = false;
        else if (std::strcmp(argv[i], "--small-only") == 0) large = false;
        else if (std::strcmp(argv[i], "--largest-outputs") == 0 && has_value) largest_counts = {std::atoi(argv[++i])};
    }
    std::printf("live sender pacing beside a bare reference loop (ref p99, ref max), sending to 127.0.0.1\n");
    if (small) small_station_rows(rates, many, seconds);
    if (large) largest_station_rows(largest_counts, seconds, rounds);
    return 0;
}
