// Measures start-up's reading of the operations log tail on a log of years of use
// (default 300 MB), against reading the same file whole once (the floor of any
// whole-file approach), and the peak memory of each.
//
// Run: ./build/bench/operations_log_tail_bench [megabytes]
// Prints both times, their ratio and the peak resident sizes.

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/operations_log.h"
#include "config/storage_paths.h"
#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace {

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 300;
    char pattern[] = "/tmp/tolvane-log-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    setenv("APPDATA", pattern, 1);
    fs::create_directories(tolvane::app_data_dir());
    {
        std::ofstream out(tolvane::operations_log_path(), std::ios::binary);
        const std::string line =
            "2026-09-01 14:03:27  AUTOMATIC BACKUP — /home/station/Tolvane/Automatic Backups/"
            "Tolvane-Auto-2026-09-01_14-03-27_026.json\n";
        const long long total = megabytes * 1024LL * 1024LL;
        for (long long written = 0; written < total; written += static_cast<long long>(line.size())) out << line;
    }

    const long before = peak_kib();
    auto start = std::chrono::steady_clock::now();
    const auto lines = tolvane::load_operation_log();
    const double tail_s = seconds_since(start);
    const long tail_peak = peak_kib();

    start = std::chrono::steady_clock::now();
    const auto whole = tolvane::platform::read_file_bytes(tolvane::operations_log_path());
    const double whole_s = seconds_since(start);
    const long whole_peak = peak_kib();

    std::printf("log of %ld MB: %zu lines loaded\n", megabytes, lines.size());
    std::printf("tail read:        %.4f s, peak grew by %ld KiB\n", tail_s, tail_peak - before);
    std::printf("whole-file read:  %.4f s, peak grew by %ld KiB (%zu bytes)\n", whole_s, whole_peak - tail_peak,
                whole ? whole->size() : 0);
    std::printf("ratio whole/tail: %.0f\n", tail_s > 0 ? whole_s / tail_s : 0.0);
    fs::remove_all(pattern);
    return 0;
}
