#pragma once
// Test guards for the computer's time zone (TZ + tzset) and the wall clock.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace tolvane::testing {

// Sets TZ for the guard's lifetime and restores the previous value afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) ::setenv("TZ", previous_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Fixes the wall clock at a UTC Unix second for the guard's lifetime.
class ScopedWallClock {
public:
    explicit ScopedWallClock(std::int64_t unix_seconds) { set(unix_seconds); }
    ~ScopedWallClock() { platform::set_wall_clock_for_tests(nullptr); }
    void set(std::int64_t unix_seconds) {
        platform::set_wall_clock_for_tests([ns = unix_seconds * 1'000'000'000] { return ns; });
    }
    ScopedWallClock(const ScopedWallClock&) = delete;
    ScopedWallClock& operator=(const ScopedWallClock&) = delete;
};

}  // namespace tolvane::testing
