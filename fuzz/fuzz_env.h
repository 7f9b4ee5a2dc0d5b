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

// The folder's name, kept in a plain array that is never destroyed: the handler
// that removes the folder runs at exit, after every static object with a
// destructor (a std::filesystem::path among them) is gone.
inline constexpr std::size_t kFolderNameSize = 4096;
inline char* work_folder_name() {
    static char name[kFolderNameSize] = {};
    return name;
}

inline void remove_work_folder() {
    std::error_code ec;
    std::filesystem::remove_all(work_folder_name(), ec);
}

inline const std::filesystem::path& work_folder() {
    static const std::filesystem::path folder = [] {
        // In the temporary folder (TMPDIR when set), so that a run can be given
        // a folder of its own and checked for what it leaves behind.
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tolvane-fuzz-XXXXXX").string();
        if (ec || pattern.size() >= kFolderNameSize) pattern = "/tmp/tolvane-fuzz-XXXXXX";
        char* name = work_folder_name();
        pattern.copy(name, pattern.size());
        name[pattern.size()] = '\0';
        if (mkdtemp(name) == nullptr) abort();
        // The folder goes when the run ends, whichever way it ends normally.
        std::atexit(remove_work_folder);
        setenv("APPDATA", name, 1);
        setenv("TZ", "UTC", 1);
        tzset();
        // 2026-09-01 14:03:27.026 UTC
        platform::set_wall_clock_for_tests([] { return std::int64_t{1788271407026} * 1'000'000; });
        return std::filesystem::path(name);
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
