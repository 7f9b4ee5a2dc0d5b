// The Linux side; the Windows side is in clock_win32.cpp.
#ifndef _WIN32

#include "platform/clock.h"
#include "platform/clock_system.h"

#include <chrono>
#include <ctime>

namespace tolvane::platform {
namespace {

// The UTC offset in force at a Unix instant.
long offset_at(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

}  // namespace

std::int64_t system_now_unix_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t monotonic_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

CivilTime local_time_of(std::int64_t unix_seconds, std::uint32_t nanosecond) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    CivilTime c;
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    c.nanosecond = nanosecond;
    c.utc_offset_seconds = static_cast<int>(tm.tm_gmtoff);
    return c;
}

LocalToUtc local_to_utc(std::int64_t local_seconds) {
    // Every offset that could apply near this wall time: the ones in force a day
    // before and a day after (zones change offset at most once within two days).
    const long candidates[2] = {offset_at(static_cast<std::time_t>(local_seconds - 86400)),
                                offset_at(static_cast<std::time_t>(local_seconds + 86400))};
    std::int64_t found[2];
    int count = 0;
    for (long off : candidates) {
        const std::int64_t t = local_seconds - off;
        if (offset_at(static_cast<std::time_t>(t)) != off) continue;
        if (count == 1 && found[0] == t) continue;
        found[count++] = t;
    }
    LocalToUtc r;
    if (count == 0) {
        // Skipped by a forward change: read with the offset in force before it.
        r.earliest = r.latest = local_seconds - candidates[0];
        return r;
    }
    if (count == 1) {
        r.kind = LocalTimeKind::Unique;
        r.earliest = r.latest = found[0];
        return r;
    }
    r.kind = LocalTimeKind::Ambiguous;
    r.earliest = found[0] < found[1] ? found[0] : found[1];
    r.latest = found[0] < found[1] ? found[1] : found[0];
    return r;
}

bool daylight_saving_in_effect(std::int64_t unix_seconds) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_isdst > 0;
}

std::optional<std::int64_t> next_utc_offset_change(std::int64_t after, std::int64_t within_seconds) {
    const long current = offset_at(static_cast<std::time_t>(after));
    const std::int64_t end = after + within_seconds;
    // Day by day to the first day that ends under another offset, then halve down to the
    // second (zones change offset at most once within a day).
    std::int64_t low = after;
    while (low < end) {
        const std::int64_t high = low + 86400 < end ? low + 86400 : end;
        if (offset_at(static_cast<std::time_t>(high)) != current) {
            std::int64_t lo = low, hi = high;  // offset at lo is current, at hi is not
            while (hi - lo > 1) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                if (offset_at(static_cast<std::time_t>(mid)) == current) lo = mid;
                else hi = mid;
            }
            return hi;
        }
        low = high;
    }
    return std::nullopt;
}

}  // namespace tolvane::platform

#endif  // !_WIN32
