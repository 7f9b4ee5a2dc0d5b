// The Windows side of the clocks and the computer's time-zone rules: the precise system
// clock, the performance counter, and the dynamic time-zone information of the zone
// (GetDynamicTimeZoneInformation, GetTimeZoneInformationForYear).
#ifdef _WIN32

#include "platform/clock.h"
#include "platform/clock_system.h"

#include <windows.h>

#include <mutex>
#include <optional>

#include "platform/time_zone_for_tests.h"
#include "platform/win32_text.h"

namespace tolvane::platform {
namespace {

constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000;  // 100 ns units since 1601
constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::mutex& zone_mutex() {
    static std::mutex m;
    return m;
}
std::optional<DYNAMIC_TIME_ZONE_INFORMATION>& zone_override() {
    static std::optional<DYNAMIC_TIME_ZONE_INFORMATION> zone;
    return zone;
}

// The zone in force: the test's choice, else the computer's (read afresh, so a change of
// the computer's zone applies from the next call).
DYNAMIC_TIME_ZONE_INFORMATION current_zone() {
    {
        std::lock_guard<std::mutex> lock(zone_mutex());
        if (zone_override()) return *zone_override();
    }
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) zone = DYNAMIC_TIME_ZONE_INFORMATION{};
    return zone;
}

bool system_time_of(std::int64_t unix_seconds, SYSTEMTIME& out) {
    // FILETIME covers 1601 to 30827; outside that there is no local time to give.
    constexpr std::int64_t kFirst = -11644473600;  // 1601-01-01
    constexpr std::int64_t kLast = 910692730085;   // 30827-12-31
    if (unix_seconds < kFirst || unix_seconds > kLast) return false;
    const std::int64_t ticks = unix_seconds * kTicksPerSecond + kUnixEpochAsFileTime;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return FileTimeToSystemTime(&ft, &out) != 0;
}

// Seconds since 1970 of the fields, as if they were UTC.
std::optional<std::int64_t> seconds_of(const SYSTEMTIME& fields) {
    FILETIME ft;
    if (!SystemTimeToFileTime(&fields, &ft)) return std::nullopt;
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    const std::int64_t since = ticks - kUnixEpochAsFileTime;
    // Whole seconds, rounded down.
    return since >= 0 ? since / kTicksPerSecond : -((-since + kTicksPerSecond - 1) / kTicksPerSecond);
}

struct LocalReading {
    SYSTEMTIME fields{};
    long offset = 0;  // seconds east of UTC
};

// The local time and offset of a Unix instant in the zone.
LocalReading local_reading(const DYNAMIC_TIME_ZONE_INFORMATION& zone, std::int64_t unix_seconds) {
    LocalReading r;
    SYSTEMTIME utc{};
    if (!system_time_of(unix_seconds, utc)) {
        // Beyond the system's calendar: the zone's standard offset on the UTC fields.
        r.offset = -zone.Bias * 60L;
        system_time_of(unix_seconds < 0 ? -11644473600 : 910692730085, r.fields);
        return r;
    }
    // The zone's rules for that year (dynamic daylight-saving rules included), then the
    // conversion under them: what SystemTimeToTzSpecificLocalTimeEx does, through calls
    // every Windows 10 and Wine export from kernel32.
    TIME_ZONE_INFORMATION rules{};
    SYSTEMTIME local{};
    if (!GetTimeZoneInformationForYear(utc.wYear, const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(&zone), &rules) ||
        !SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) {
        r.offset = -zone.Bias * 60L;
        system_time_of(unix_seconds + r.offset, local);
        r.fields = local;
        return r;
    }
    r.fields = local;
    const auto local_seconds = seconds_of(local);
    r.offset = local_seconds ? static_cast<long>(*local_seconds - unix_seconds) : -zone.Bias * 60L;
    return r;
}

}  // namespace

std::int64_t system_now_unix_ns() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (ticks - kUnixEpochAsFileTime) * 100;
}

std::int64_t monotonic_ns() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::int64_t c = counter.QuadPart;
    return (c / frequency) * 1'000'000'000 + (c % frequency) * 1'000'000'000 / frequency;
}

CivilTime local_time_of(std::int64_t unix_seconds, std::uint32_t nanosecond) {
    const LocalReading r = local_reading(current_zone(), unix_seconds);
    CivilTime c;
    c.year = r.fields.wYear;
    c.month = r.fields.wMonth;
    c.day = r.fields.wDay;
    c.hour = r.fields.wHour;
    c.minute = r.fields.wMinute;
    c.second = r.fields.wSecond;
    c.nanosecond = nanosecond;
    c.utc_offset_seconds = static_cast<int>(r.offset);
    return c;
}

LocalToUtc local_to_utc(std::int64_t local_seconds) {
    const DYNAMIC_TIME_ZONE_INFORMATION zone = current_zone();
    // Every offset that could apply near this wall time: the ones in force a day
    // before and a day after (zones change offset at most once within two days).
    const long candidates[2] = {local_reading(zone, local_seconds - 86400).offset,
                                local_reading(zone, local_seconds + 86400).offset};
    std::int64_t found[2];
    int count = 0;
    for (long off : candidates) {
        const std::int64_t t = local_seconds - off;
        if (local_reading(zone, t).offset != off) continue;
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
    const DYNAMIC_TIME_ZONE_INFORMATION zone = current_zone();
    SYSTEMTIME utc{};
    if (!system_time_of(unix_seconds, utc)) return false;
    TIME_ZONE_INFORMATION rules{};
    if (!GetTimeZoneInformationForYear(utc.wYear, const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(&zone), &rules))
        return false;
    // A year without daylight-saving dates has none in effect.
    if (rules.DaylightDate.wMonth == 0) return false;
    const long standard_offset = -(rules.Bias + rules.StandardBias) * 60L;
    return local_reading(zone, unix_seconds).offset != standard_offset;
}

std::optional<std::int64_t> next_utc_offset_change(std::int64_t after, std::int64_t within_seconds) {
    const DYNAMIC_TIME_ZONE_INFORMATION zone = current_zone();
    const long current = local_reading(zone, after).offset;
    const std::int64_t end = after + within_seconds;
    // Day by day to the first day that ends under another offset, then halve down to the
    // second (zones change offset at most once within a day).
    std::int64_t low = after;
    while (low < end) {
        const std::int64_t high = low + 86400 < end ? low + 86400 : end;
        if (local_reading(zone, high).offset != current) {
            std::int64_t lo = low, hi = high;  // offset at lo is current, at hi is not
            while (hi - lo > 1) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                if (local_reading(zone, mid).offset == current) lo = mid;
                else hi = mid;
            }
            return hi;
        }
        low = high;
    }
    return std::nullopt;
}

bool select_time_zone_for_tests(const std::string& windows_zone_key) {
    if (windows_zone_key.empty()) {
        std::lock_guard<std::mutex> lock(zone_mutex());
        zone_override().reset();
        return true;
    }
    const std::wstring key = win32::wide(windows_zone_key);
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    for (DWORD i = 0; EnumDynamicTimeZoneInformation(i, &zone) == ERROR_SUCCESS; ++i) {
        if (key == zone.TimeZoneKeyName) {
            std::lock_guard<std::mutex> lock(zone_mutex());
            zone_override() = zone;
            return true;
        }
    }
    return false;
}

}  // namespace tolvane::platform

#endif  // _WIN32
