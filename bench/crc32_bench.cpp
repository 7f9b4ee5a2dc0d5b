// CRC-32/MPEG-2 throughput of each path (one table look-up per byte, sixteen-byte slices,
// carry-less multiply) beside memcpy of the same buffer, measured in turns in one run so
// that a loaded machine slows both alike. Sizes: a typical ETT section, a large EIT, the
// section limit, and the transport stream of the largest station (25,383 packets).
// Goal: the path crc32_mpeg2 uses reaches at least 25% of memcpy's speed on the stream.
//
//   crc32_bench [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "psip/crc32.h"

namespace {

using Clock = std::chrono::steady_clock;
using CrcFn = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

volatile std::uint32_t g_sink = 0;

// Seconds per call over one batch of `repeats` calls.
double seconds_per_call(const std::function<void()>& call, std::size_t repeats) {
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < repeats; ++i) call();
    return std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(repeats);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 41;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    using namespace tolvane::psip::detail;
    struct Path {
        const char* name;
        CrcFn run;
    };
    std::vector<Path> paths{{"bytewise", crc32_mpeg2_bytewise}, {"sliced-16", crc32_mpeg2_sliced}};
    if (crc32_mpeg2_clmul_available()) paths.push_back({"carry-less", crc32_mpeg2_clmul});
    const char* chosen = crc32_mpeg2_clmul_available() ? "carry-less" : "sliced-16";

    std::printf("CRC-32/MPEG-2 against memcpy of the same buffer, median of %d rounds; crc32_mpeg2 uses %s\n",
                rounds, chosen);
    std::printf("%-10s %10s %12s %12s %9s\n", "path", "bytes", "CRC MB/s", "memcpy MB/s", "ratio");
    bool met = false;
    for (std::size_t size : {std::size_t{91}, std::size_t{1024}, std::size_t{4096}, std::size_t{25383 * 188}}) {
        std::vector<std::uint8_t> source(size);
        std::uint32_t seed = 12345;
        for (auto& b : source) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        std::vector<std::uint8_t> target(size);
        const std::size_t repeats = std::max<std::size_t>(1, (1u << 20) / size);
        for (const Path& path : paths) {
            // Alternate the two measurements so that both see the same load.
            std::vector<double> crc_times, copy_times;
            for (int r = 0; r < rounds; ++r) {
                crc_times.push_back(
                    seconds_per_call([&] { g_sink = g_sink ^ path.run(0xFFFFFFFFu, source.data(), size); }, repeats));
                copy_times.push_back(seconds_per_call([&] {
                    std::memcpy(target.data(), source.data(), size);
                    g_sink = g_sink ^ target[size / 2];
                }, repeats));
            }
            std::sort(crc_times.begin(), crc_times.end());
            std::sort(copy_times.begin(), copy_times.end());
            const double crc = crc_times[crc_times.size() / 2];
            const double copy = copy_times[copy_times.size() / 2];
            const double mb = static_cast<double>(size) / 1e6;
            const double ratio = copy / crc;
            std::printf("%-10s %10zu %12.0f %12.0f %8.1f%%\n", path.name, size, mb / crc, mb / copy, ratio * 100);
            if (size == 25383 * 188 && std::strcmp(path.name, chosen) == 0) met = ratio >= 0.25;
        }
    }
    std::printf("goal (crc32_mpeg2 at least 25%% of memcpy on the stream) %s\n", met ? "met" : "NOT met");
    return 0;
}
