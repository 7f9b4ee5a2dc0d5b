#pragma once
// Wall clock, monotonic clock and the computer's time-zone rules.
// Tests replace the wall clock with set_wall_clock_for_tests and select a zone by
// setting TZ and calling tzset().

#include <cstdint>
#include <functional>

namespace tolvane::platform {

// Civil fields of a wall-clock time, with the UTC offset that applied to it.
struct CivilTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    int utc_offset_seconds = 0;
};

// Nanoseconds since the Unix epoch (UTC), from the system clock or the test override.
std::int64_t now_unix_ns();
inline std::int64_t now_unix_ms() { return now_unix_ns() / 1'000'000; }

// The current local time with its offset.
CivilTime local_now();
// The local time of a Unix instant (seconds), with its offset.
CivilTime local_time_of(std::int64_t unix_seconds, std::uint32_t nanosecond = 0);

// Replaces the wall clock (nullptr restores the system clock).
void set_wall_clock_for_tests(std::function<std::int64_t()> unix_ns);

// Nanoseconds of a monotonic clock.
std::int64_t monotonic_ns();

// How a local wall-clock time maps onto UTC instants.
enum class LocalTimeKind { Unique, Ambiguous, Nonexistent };
struct LocalToUtc {
    LocalTimeKind kind = LocalTimeKind::Nonexistent;
    std::int64_t earliest = 0;  // Unix seconds; both equal for Unique, unset for Nonexistent
    std::int64_t latest = 0;
};

// local_seconds: the wall-clock time counted as seconds since 1970-01-01 00:00 as if UTC.
LocalToUtc local_to_utc(std::int64_t local_seconds);

}  // namespace tolvane::platform
