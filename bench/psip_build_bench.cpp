// Rebuild cost of the largest station (16 channels, eit_count 128, ETT on, two weeks of
// 15-minute programs: 21,504 events, 25,383 packets) as a fraction of the sender's
// one-second rebuild period, and CRC-32 throughput against a plain memory copy of the
// same bytes, measured in the same run. The sender's rebuild is rebuild_psip_tables with
// the output's state, its retired stream handed back as the sender's builder does.
// Goal: the sender's rebuild at most 1% of the period on one core (its thread's CPU
// time); wall time is printed beside it, as on a loaded machine it includes waiting.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/local_datetime.h"
#include "guide_station.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/rebuild_state.h"
#include "psip/section.h"

namespace {

using namespace tolvane;

constexpr std::int64_t kScheduleStartUtc = 1767225600;  // 2026-01-01 00:00:00 UTC

struct Fixture {
    AppConfig config = bench::guide_station();
    // Local wall-clock times; the benchmark runs with TZ=UTC, so local equals UTC.
    std::vector<ScheduleEvent> events = bench::two_weeks_of_programs(config, kScheduleStartUtc);
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_BuildPsipTables(benchmark::State& state) {
    const Fixture& f = fixture();
    std::size_t packets = 0;
    for (auto _ : state) {
        psip::PsipBuildResult r = psip::build_psip_tables(f.config, f.events, true);
        packets = r.packet_count;
        benchmark::DoNotOptimize(r.transport_stream.data());
    }
    state.counters["packets"] = static_cast<double>(packets);
}
BENCHMARK(BM_BuildPsipTables)->Unit(benchmark::kMillisecond);

// The sender's rebuild: the output's state carried from build to build, the stream of
// the build before handed back for reuse.
void BM_SenderRebuild(benchmark::State& state) {
    const Fixture& f = fixture();
    psip::RebuildState rebuild(f.config, f.events, true);
    rebuild.spare_stream = psip::rebuild_psip_tables(rebuild).transport_stream;
    for (auto _ : state) {
        psip::PsipBuildResult r = psip::rebuild_psip_tables(rebuild);
        benchmark::DoNotOptimize(r.transport_stream.data());
        rebuild.spare_stream = std::move(r.transport_stream);
    }
}
BENCHMARK(BM_SenderRebuild)->Unit(benchmark::kMillisecond);

const psip::Bytes& stream_bytes() {
    static const psip::Bytes bytes =
        psip::build_psip_tables(fixture().config, fixture().events, true).transport_stream;
    return bytes;
}

void BM_Crc32(benchmark::State& state) {
    const psip::Bytes& bytes = stream_bytes();
    for (auto _ : state) benchmark::DoNotOptimize(psip::crc32_mpeg2(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Crc32);

void BM_Memcpy(benchmark::State& state) {
    const psip::Bytes& bytes = stream_bytes();
    psip::Bytes target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Memcpy);

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Median seconds of `runs` calls: the thread's CPU time and the wall time.
struct Timing {
    double cpu = 0;
    double wall = 0;
};
template <class F>
Timing median_seconds(int runs, F&& f) {
    std::vector<double> cpu, wall;
    for (int i = 0; i < runs; ++i) {
        const double c0 = thread_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        f();
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cpu.push_back(thread_cpu_seconds() - c0);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

void print_summary() {
    const Fixture& f = fixture();
    psip::PsipBuildResult last;
    const Timing build = median_seconds(15, [&] { last = psip::build_psip_tables(f.config, f.events, true); });
    psip::RebuildState state(f.config, f.events, true);
    state.spare_stream = psip::rebuild_psip_tables(state).transport_stream;
    const Timing rebuild = median_seconds(31, [&] {
        psip::PsipBuildResult r = psip::rebuild_psip_tables(state);
        state.spare_stream = std::move(r.transport_stream);
    });
    const psip::Bytes& bytes = stream_bytes();
    psip::Bytes target(bytes.size());
    std::uint32_t sink = 0;
    // The CRC and the copy in turns, so that both see the same load.
    std::vector<double> crc_walls, copy_walls;
    for (int i = 0; i < 31; ++i) {
        crc_walls.push_back(median_seconds(1, [&] { sink ^= psip::crc32_mpeg2(bytes); }).wall);
        copy_walls.push_back(median_seconds(1, [&] {
                                 std::memcpy(target.data(), bytes.data(), bytes.size());
                                 benchmark::ClobberMemory();
                             }).wall);
    }
    std::sort(crc_walls.begin(), crc_walls.end());
    std::sort(copy_walls.begin(), copy_walls.end());
    const Timing crc{0, crc_walls[crc_walls.size() / 2]};
    const Timing copy{0, copy_walls[copy_walls.size() / 2]};
    const double mb = static_cast<double>(bytes.size()) / 1e6;
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("\nStation: %d channels, eit_count 128, ETT on, %zu events; %zu sections, %zu packets, problems %zu; "
                "load average %.2f\n",
                bench::kLargestChannels, f.events.size(), last.table_summary.size(), last.packet_count, last.problems.size(), load[0]);
    std::printf("Build at output start (summary lines, no state): %.2f ms CPU = %.2f%% of the 1 s period "
                "(wall %.2f ms)\n",
                build.cpu * 1e3, build.cpu * 100.0, build.wall * 1e3);
    std::printf("Sender rebuild: %.2f ms CPU = %.2f%% of the 1 s rebuild period (wall %.2f ms); goal <= 1%%: %s\n",
                rebuild.cpu * 1e3, rebuild.cpu * 100.0, rebuild.wall * 1e3, rebuild.cpu <= 0.01 ? "met" : "NOT met");
    std::printf("CRC-32/MPEG-2: %.0f MB/s; memcpy: %.0f MB/s; CRC at %.1f%% of memcpy's speed; goal >= 25%%: %s (%u)\n",
                mb / crc.wall, mb / copy.wall, copy.wall / crc.wall * 100.0, copy.wall / crc.wall >= 0.25 ? "met" : "NOT met",
                sink & 1u);
}

}  // namespace

int main(int argc, char** argv) {
    // Fixed zone and clock, so every run builds the same stream.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    platform::set_wall_clock_for_tests([] { return kScheduleStartUtc * 1'000'000'000; });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
