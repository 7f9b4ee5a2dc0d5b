#pragma once
// What every fuzz target shares: a private data folder (APPDATA), UTC, a fixed wall
// clock, so that a crash found once reproduces from its input alone.

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tolvane::fuzz {

inline const std::filesystem::path& work_folder() {
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/tolvane-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) abort();
        setenv("APPDATA", pattern, 1);
        setenv("TZ", "UTC", 1);
        tzset();
        // 2026-09-01 14:03:27.026 UTC
        platform::set_wall_clock_for_tests([] { return std::int64_t{1788271407026} * 1'000'000; });
        // The folder goes when the run ends, whichever way it ends normally.
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(work_folder(), ec); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Writes the input to a file of the given name in the work folder.
inline std::filesystem::path put_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = work_folder() / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
    std::fclose(file);
    return path;
}

// Stops the run with a message: the input broke a property the reader promises.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    abort();
}

}  // namespace tolvane::fuzz

#define TOLVANE_FUZZ_INIT                                                   \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                    \
        tolvane::fuzz::work_folder();                                       \
        return 0;                                                           \
    }
