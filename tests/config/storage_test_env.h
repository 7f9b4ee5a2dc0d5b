/*
 * Gives each storage test a fresh folder under /tmp that APPDATA names, a fixed wall clock and a
 * TZ of UTC. SetUp saves any previous APPDATA and TZ before overriding them. TearDown restores
 * them, or unsets a variable that had no value, and clears the test clock and write-fault hooks.
 * It then removes the folder. The static helpers read and write whole files as raw bytes.
 */
#pragma once
// A private data folder for one storage test: APPDATA points at a fresh temporary
// folder for the test's lifetime, the wall clock is fixed, and TZ is UTC unless the
// test sets another zone.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_io.h"

namespace tolvane::testing {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tolvane-storage-XXXXXX";
        // mkdtemp fills in the XXXXXX of the pattern in place. A fatal failure here keeps the test
        // body from running.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The old value is kept before setenv, so TearDown can put it back. If it was absent it
        // stays nullopt, and TearDown unsets the variable.
        if (const char* old = getenv("APPDATA")) old_appdata_ = old;
        setenv("APPDATA", root_.c_str(), 1);
        if (const char* old = getenv("TZ")) old_tz_ = old;
        setenv("TZ", "UTC", 1);
        // tzset is needed after changing TZ, so that local-time conversions see the new zone.
        tzset();
        // 2026-09-01 14:03:27.026 UTC
        set_clock_ms(1788271407026);
    }
    void TearDown() override {
        platform::set_wall_clock_for_tests(nullptr);
        platform::set_atomic_write_fault_for_tests(nullptr);
        if (old_appdata_) setenv("APPDATA", old_appdata_->c_str(), 1); else unsetenv("APPDATA");
        if (old_tz_) setenv("TZ", old_tz_->c_str(), 1); else unsetenv("TZ");
        tzset();
        std::error_code ec;
        // Owner permissions are added back so that remove_all can enter folders a test made
        // unreadable. The error_code overloads make both calls ignore failures rather than throw.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }

    void set_clock_ms(std::int64_t unix_ms) {
        // The lambda captures the time by value, so the hook outlives this call. It returns the
        // millisecond time times 1,000,000, so 2 ms gives 2,000,000.
        platform::set_wall_clock_for_tests([unix_ms] { return unix_ms * 1'000'000; });
    }

    const std::filesystem::path& root() const { return root_; }
    // This is only a path below APPDATA. Nothing here creates it.
    std::filesystem::path data_dir() const { return root_ / "Tolvane"; }

    static std::string read_all(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing file reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_all(const std::filesystem::path& path, const std::string& text) {
        // Parent folders are made first, so any nested path can be written. An existing file is
        // overwritten.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // Checks for effective user id 0.
    static bool running_as_root() { return geteuid() == 0; }

private:
    std::filesystem::path root_;
    std::optional<std::string> old_appdata_;
    std::optional<std::string> old_tz_;
};

}  // namespace tolvane::testing
