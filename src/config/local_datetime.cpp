/*
 * Converts between proleptic Gregorian dates and day counts since 1970-01-01, and between naive
 * date-times and second counts treated as UTC. This lets date-times be compared, shifted and
 * subtracted without a time zone. Arithmetic goes through naive_seconds and from_naive_seconds,
 * with the nanosecond field carried separately.
 */
#include "config/local_datetime.h"

namespace tolvane {

bool is_leap_year(std::int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(std::int32_t year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

bool is_valid_date(std::int32_t year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// Howard Hinnant's civil-from-days algorithms.
std::int64_t days_from_civil(std::int32_t year, int month, int day) {
    // Years are shifted to start in March, so February's leap day falls last; mp counts months
    // from March (March 0, February 11).
    std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Floor division for negative years: y = -1 gives era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    // Day within the March-based year: 1 March gives 0, and 1 January has mp 10, so (1530 + 2) / 5
    // = 306.
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset makes 1970-01-01 come out as 0: y 1969, era 4, yoe 369, doy 306, doe 135080, and
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

LocalDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return LocalDate{static_cast<std::int32_t>(y), static_cast<std::uint8_t>(m),
                     static_cast<std::uint8_t>(d)};
}

Weekday weekday_of(const LocalDate& date) {
    const std::int64_t days = days_from_civil(date.year, date.month, date.day);
    // 1970-01-01 was a Thursday (index 3 with Monday as 0).
    std::int64_t idx = (days + 3) % 7;
    // % keeps the dividend's sign, so days before 1970 need this: days -4 gives -1, corrected to
    // 6, Sunday.
    if (idx < 0) idx += 7;
    return static_cast<Weekday>(idx);
}

std::int64_t naive_seconds(const LocalDateTime& dt) {
    std::int64_t s = days_from_civil(dt.year, dt.month, dt.day) * 86400 + dt.hour * 3600 +
                     dt.minute * 60 + dt.second;
    // A leap-second fraction adds one whole second, so second 59 with 1.5e9 nanoseconds counts as
    // second 60.
    if (dt.nanosecond >= 1'000'000'000u) s += 1;
    return s;
}

LocalDateTime from_naive_seconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rem = seconds % 86400;
    // Floors negative counts: -1 second becomes the previous day at 23:59:59.
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    const LocalDate d = civil_from_days(days);
    LocalDateTime dt;
    dt.year = d.year;
    dt.month = d.month;
    dt.day = d.day;
    dt.hour = static_cast<std::uint8_t>(rem / 3600);
    dt.minute = static_cast<std::uint8_t>(rem / 60 % 60);
    dt.second = static_cast<std::uint8_t>(rem % 60);
    return dt;
}

std::int64_t whole_seconds_between(const LocalDateTime& from, const LocalDateTime& to) {
    std::int64_t seconds = naive_seconds(to) - naive_seconds(from);
    const std::int64_t nanos = static_cast<std::int64_t>(to.nanosecond % 1'000'000'000u) -
                               static_cast<std::int64_t>(from.nanosecond % 1'000'000'000u);
    // seconds * 10^9 + nanos, with |nanos| below 10^9, truncated toward zero.
    if (seconds > 0 && nanos < 0) --seconds;
    else if (seconds < 0 && nanos > 0) ++seconds;
    return seconds;
}

LocalDateTime add_seconds(const LocalDateTime& dt, std::int64_t seconds) {
    LocalDateTime out = from_naive_seconds(naive_seconds(dt) + seconds);
    // Only the fraction below 10^9 is kept, so a leap-second marker is dropped once naive_seconds
    // has folded it in as one second.
    out.nanosecond = dt.nanosecond % 1'000'000'000u;
    return out;
}

LocalDateTime local_now_datetime() { return local_datetime_of(platform::local_now()); }

LocalDateTime local_datetime_of(const platform::CivilTime& c) {
    return LocalDateTime{c.year,
                         static_cast<std::uint8_t>(c.month),
                         static_cast<std::uint8_t>(c.day),
                         static_cast<std::uint8_t>(c.hour),
                         static_cast<std::uint8_t>(c.minute),
                         static_cast<std::uint8_t>(c.second),
                         c.nanosecond};
}

}  // namespace tolvane
