#include "importer/schedule_time.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "config/text.h"
#include "importer/guide_queries.h"
#include "platform/clock.h"

namespace tolvane {
namespace {

// The fields a pattern has read so far; -1 means not read.
struct Fields {
    std::int64_t year = -1;
    int month = -1;
    int day = -1;
    int hour = -1;      // 0..23 (from %H)
    int hour12 = -1;    // 1..12 (from %I)
    int pm = -1;        // 0 = AM, 1 = PM
    int minute = -1;
    int second = -1;
    std::uint32_t nanosecond = 0;
    bool year_negative = false;
    std::optional<int> utc_offset_seconds;  // from %z, Z or an RFC 3339 offset
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// Reads min..max digits at text[pos]; advances pos.
bool read_number(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max,
                 std::int64_t& value) {
    std::size_t n = 0;
    value = 0;
    while (pos < text.size() && n < max && is_digit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= min;
}

// The largest year magnitude accepted; keeps every later calculation in range.
constexpr std::int64_t kMaxYear = 262143;

// A year: one to four digits, or a sign followed by any number of digits.
bool read_year(std::string_view text, std::size_t& pos, Fields& f) {
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        f.year_negative = text[pos] == '-';
        ++pos;
        std::int64_t v = 0;
        std::size_t n = 0;
        while (pos < text.size() && is_digit(text[pos])) {
            if (v <= kMaxYear) v = v * 10 + (text[pos] - '0');
            ++pos;
            ++n;
        }
        if (n == 0 || v > kMaxYear) return false;
        f.year = v;
        return true;
    }
    return read_number(text, pos, 1, 4, f.year);
}

// A numeric offset: sign, two-digit hours, an optional colon, two-digit minutes.
bool read_offset(std::string_view text, std::size_t& pos, bool colon_required, Fields& f) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
    const bool negative = text[pos] == '-';
    ++pos;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    if (!read_number(text, pos, 2, 2, hours)) return false;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
    } else if (colon_required) {
        return false;
    }
    if (!read_number(text, pos, 2, 2, minutes)) return false;
    if (hours > 23 || minutes > 59) return false;
    const int seconds = static_cast<int>(hours * 3600 + minutes * 60);
    f.utc_offset_seconds = negative ? -seconds : seconds;
    return true;
}

// Reads `text` whole with a strftime-style pattern of %Y %m %d %H %I %M %S %p %z,
// literal characters and blanks (a blank in the pattern stands for any run of
// blanks, also none).
bool read_pattern(std::string_view text, std::string_view pattern, Fields& f) {
    std::size_t pos = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char pc = pattern[p];
        if (pc == ' ') {
            while (pos < text.size() && is_blank_char(text[pos])) ++pos;
            continue;
        }
        if (pc != '%') {
            if (pos >= text.size() || text[pos] != pc) return false;
            ++pos;
            continue;
        }
        const char spec = pattern[++p];
        std::int64_t v = 0;
        switch (spec) {
            case 'Y':
                if (!read_year(text, pos, f)) return false;
                break;
            case 'm':
                if (!read_number(text, pos, 1, 2, v)) return false;
                f.month = static_cast<int>(v);
                break;
            case 'd':
                if (!read_number(text, pos, 1, 2, v)) return false;
                f.day = static_cast<int>(v);
                break;
            case 'H':
                if (!read_number(text, pos, 1, 2, v)) return false;
                f.hour = static_cast<int>(v);
                break;
            case 'I':
                if (!read_number(text, pos, 1, 2, v)) return false;
                f.hour12 = static_cast<int>(v);
                break;
            case 'M':
                if (!read_number(text, pos, 1, 2, v)) return false;
                f.minute = static_cast<int>(v);
                break;
            case 'S':
                if (!read_number(text, pos, 1, 2, v)) return false;
                f.second = static_cast<int>(v);
                break;
            case 'p': {
                if (pos + 2 > text.size()) return false;
                const char a = static_cast<char>(text[pos] | 0x20);
                const char m = static_cast<char>(text[pos + 1] | 0x20);
                if (m != 'm' || (a != 'a' && a != 'p')) return false;
                f.pm = a == 'p' ? 1 : 0;
                pos += 2;
                break;
            }
            case 'z':
                if (!read_offset(text, pos, false, f)) return false;
                break;
            default:
                return false;
        }
    }
    return pos == text.size();
}

// Turns the fields into a real date-time; none when the calendar has no such
// moment. Second 60 is a leap second of the preceding second.
std::optional<LocalDateTime> to_datetime(const Fields& f) {
    const std::int64_t year = f.year_negative ? -f.year : f.year;
    if (!is_valid_date(static_cast<std::int32_t>(year), f.month, f.day)) return std::nullopt;
    int hour = f.hour;
    if (f.hour12 >= 0) {
        if (f.hour12 < 1 || f.hour12 > 12 || f.pm < 0) return std::nullopt;
        hour = f.hour12 % 12 + (f.pm == 1 ? 12 : 0);
    }
    const int second = f.second < 0 ? 0 : f.second;
    if (hour < 0 || hour > 23 || f.minute < 0 || f.minute > 59 || second > 60) return std::nullopt;
    LocalDateTime dt;
    dt.year = static_cast<std::int32_t>(year);
    dt.month = static_cast<std::uint8_t>(f.month);
    dt.day = static_cast<std::uint8_t>(f.day);
    dt.hour = static_cast<std::uint8_t>(hour);
    dt.minute = static_cast<std::uint8_t>(f.minute);
    dt.second = static_cast<std::uint8_t>(second == 60 ? 59 : second);
    dt.nanosecond = f.nanosecond + (second == 60 ? 1'000'000'000u : 0u);
    return dt;
}

// The fields as the computer's local wall-clock time: a time written with an
// offset names an instant, which is shown as the local clock reads it then (a
// file written in the computer's own zone keeps its readings); one without an
// offset is the wall-clock time as written.
std::optional<LocalDateTime> to_local_datetime(const Fields& f) {
    const auto written = to_datetime(f);
    if (!written || !f.utc_offset_seconds) return written;
    const std::int64_t utc = naive_seconds(*written) - *f.utc_offset_seconds;
    const LocalDateTime local = local_datetime_of(platform::local_time_of(utc, written->nanosecond % 1'000'000'000u));
    if (!is_valid_date(local.year, local.month, local.day)) return std::nullopt;  // beyond the zone rules' reach
    return local;
}

// RFC 3339: fixed-width date and time, T (or t, or a blank), optional fraction,
// then Z/z or an offset with a colon.
std::optional<LocalDateTime> parse_rfc3339(std::string_view text) {
    Fields f;
    std::size_t pos = 0;
    std::int64_t v = 0;
    const auto fixed = [&](std::size_t width, auto& out) {
        if (!read_number(text, pos, width, width, v)) return false;
        out = static_cast<std::remove_reference_t<decltype(out)>>(v);
        return true;
    };
    const auto literal = [&](char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    };
    if (!fixed(4, f.year) || !literal('-') || !fixed(2, f.month) || !literal('-') || !fixed(2, f.day))
        return std::nullopt;
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' '))
        return std::nullopt;
    ++pos;
    if (!fixed(2, f.hour) || !literal(':') || !fixed(2, f.minute) || !literal(':') || !fixed(2, f.second))
        return std::nullopt;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        std::uint32_t ns = 0;
        while (pos < text.size() && is_digit(text[pos])) {
            if (digits < 9) ns = ns * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        for (std::size_t k = digits; k < 9; ++k) ns *= 10;
        f.nanosecond = ns;
    }
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
        f.utc_offset_seconds = 0;
    } else if (!read_offset(text, pos, true, f)) {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    return to_local_datetime(f);
}

constexpr std::array<std::string_view, 7> kPatterns = {
    "%Y%m%d%H%M%S %z", "%Y%m%d%H%M%S", "%Y%m%d%H%M",     "%Y-%m-%d %H:%M:%S",
    "%Y-%m-%d %H:%M",  "%m/%d/%Y %I:%M %p", "%m/%d/%Y %H:%M",
};

// The trimmed text, moved out of `owner` when trimming removed nothing.
std::string take_trimmed(std::string& owner, std::string_view trimmed) {
    if (trimmed.size() == owner.size()) return std::move(owner);
    return std::string(trimmed);
}

}  // namespace

std::optional<LocalDateTime> parse_schedule_time(std::string_view text) {
    text = trim_white_space(text);
    if (auto dt = parse_rfc3339(text)) return dt;
    for (std::string_view pattern : kPatterns) {
        Fields f;
        if (!read_pattern(text, pattern, f)) continue;
        if (auto dt = to_local_datetime(f)) return dt;
    }
    return std::nullopt;
}

void RowsToEvents::add(EventRecord& row) {
    ++row_number;
    const auto warn = [this](const char* what) {
        warnings.push_back("Row " + std::to_string(row_number) + what);
    };
    const auto start = parse_schedule_time(row.start);
    if (!start) return warn(" has an invalid start time.");
    const auto end = parse_schedule_time(row.end);
    if (!end) return warn(" has an invalid end time.");
    if (!(*start < *end)) return warn(" ends before it starts.");
    const std::string_view title = trim_white_space(row.title);
    if (title.empty()) return warn(" has no program title.");
    events.push_back(ScheduleEvent{channel, weekday_of(start->date()), *start, *end, take_trimmed(row.title, title),
                                   take_trimmed(row.description, trim_white_space(row.description))});
}

Result<ImportResult> RowsToEvents::finish(const std::string& source) {
    if (events.empty()) return fail("No valid schedule events were found in this file.");
    ImportResult result;
    result.source = source;
    result.events = std::move(events);
    result.warnings = std::move(warnings);
    sort_events_by_start(result.events);
    return result;
}

Result<ImportResult> rows_to_events(std::vector<EventRecord> rows, const std::string& channel,
                                    const std::string& source) {
    RowsToEvents events(channel);
    events.expect(rows.size());
    for (EventRecord& row : rows) events.add(row);
    return events.finish(source);
}

}  // namespace tolvane
