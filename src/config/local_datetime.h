#pragma once
// Calendar helpers and the naive local date-time that schedule events carry.
// A LocalDateTime is wall-clock time without a zone; it becomes an instant only
// when the PSIP tables convert it with the computer's time-zone rules.

#include <compare>
#include <cstdint>

#include "platform/clock.h"

namespace tolvane {

enum class Weekday : std::uint8_t { Mon = 0, Tue, Wed, Thu, Fri, Sat, Sun };

struct LocalDate {
    std::int32_t year = 1970;
    std::uint8_t month = 1;  // 1..12
    std::uint8_t day = 1;    // 1..31
    auto operator<=>(const LocalDate&) const = default;
};

struct LocalDateTime {
    std::int32_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    // Nanoseconds within the second; 1'000'000'000 or more marks a leap second
    // (written as second 60 with the remaining fraction).
    std::uint32_t nanosecond = 0;

    auto operator<=>(const LocalDateTime&) const = default;

    LocalDate date() const { return {year, month, day}; }
};

bool is_leap_year(std::int32_t year);
int days_in_month(std::int32_t year, int month);
bool is_valid_date(std::int32_t year, int month, int day);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int32_t year, int month, int day);
LocalDate civil_from_days(std::int64_t days);

Weekday weekday_of(const LocalDate& date);

// Whole seconds of a date-time counted as if it were UTC (nanoseconds dropped;
// a leap second counts as second 59 plus one).
std::int64_t naive_seconds(const LocalDateTime& dt);
LocalDateTime from_naive_seconds(std::int64_t seconds);

// to - from in whole seconds, the fraction dropped toward zero. Exact over the
// whole calendar range (no nanosecond product that could overflow).
std::int64_t whole_seconds_between(const LocalDateTime& from, const LocalDateTime& to);

// Adds whole seconds (may be negative); the fraction is kept.
LocalDateTime add_seconds(const LocalDateTime& dt, std::int64_t seconds);

// The wall-clock fields of a local time reading, and the computer's current local
// wall-clock time, with its fraction.
LocalDateTime local_datetime_of(const platform::CivilTime& local);
LocalDateTime local_now_datetime();

}  // namespace tolvane
