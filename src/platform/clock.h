#pragma once
// Wall clock, monotonic clock and the computer's time-zone rules.
// Tests replace the wall clock with set_wall_clock_for_tests and select a zone by
// setting TZ and calling tzset().

#include <cstdint>
#include <functional>
#include <optional>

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
// Moves the system clock's readings by a fixed amount (0 restores them), for benchmarks
// that need a given moment to come while many threads read the clock: read without a lock.
void set_wall_clock_offset_for_tests(std::int64_t offset_ns);

// Nanoseconds of a monotonic clock.
std::int64_t monotonic_ns();

// How a local wall-clock time maps onto UTC instants.
enum class LocalTimeKind { Unique, Ambiguous, Nonexistent };
struct LocalToUtc {
    LocalTimeKind kind = LocalTimeKind::Nonexistent;
    // Unix seconds; both equal for Unique. For Nonexistent (skipped when clocks go forward)
    // both hold the wall time read with the offset in force before the change, which is
    // the instant the clocks show as that time plus the size of the jump.
    std::int64_t earliest = 0;
    std::int64_t latest = 0;
};

// local_seconds: the wall-clock time counted as seconds since 1970-01-01 00:00 as if UTC.
LocalToUtc local_to_utc(std::int64_t local_seconds);

// Whether daylight saving time is in effect at a Unix instant in the computer's zone.
bool daylight_saving_in_effect(std::int64_t unix_seconds);
// The first Unix second in (after, after + within_seconds] whose UTC offset differs from
// the one in force at `after`; nothing when the offset stays.
std::optional<std::int64_t> next_utc_offset_change(std::int64_t after, std::int64_t within_seconds);

}  // namespace tolvane::platform
