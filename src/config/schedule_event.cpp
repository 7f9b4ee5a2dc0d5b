/*
 * Reads and writes guide events as JSON, together with the text forms of the weekdays and local
 * date-times they carry. The date-time parser walks a string_view field by field. Each helper
 * consumes what it reads from the front and returns an error text or nullptr, so the first failure
 * ends the parse. Formatting is the inverse: any value the parser produces formats to text that
 * parses back equal. The event reader plugs these parsers into json::read_record through
 * read_string_as, and the list functions wrap the single-event ones for guide-data.json.
 */
#include "config/schedule_event.h"

#include <array>
#include <cstdio>
#include <limits>

#include "config/json_reader.h"
#include "config/json_writer.h"
#include "config/text.h"

namespace tolvane {
namespace {

constexpr const char* kOutOfRange = "input is out of range";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kTooShort = "premature end of input";
constexpr const char* kTooLong = "trailing input";

// Earliest and latest years a stored date-time may carry.
constexpr std::int64_t kMinYear = -262144;
constexpr std::int64_t kMaxYear = 262143;

// Leading Unicode White_Space removed.
std::string_view trim_start(std::string_view s) {
    // The offset of the trimmed view's start within s is the length of the leading white space.
    // Only that prefix is dropped; trailing white space stays.
    const std::string_view trimmed = trim_white_space(s);
    return s.substr(static_cast<std::size_t>(trimmed.data() - s.data()));
}

// Reads min..max ASCII digits from the front of s. Returns an error text or nullptr.
const char* scan_number(std::string_view& s, std::size_t min, std::size_t max, std::int64_t& value) {
    // Fewer than min characters left is a short input. A non-digit before min digits is invalid,
    // while one after that stops the scan and stays in s. For example, with min 1 and max 2, "7-"
    // yields 7 and leaves "-", and "123" yields 12 and leaves "3" for the next step to reject.
    if (s.size() < min) return kTooShort;
    std::int64_t n = 0;
    std::size_t i = 0;
    for (; i < s.size() && i < max; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') {
            if (i < min) return kInvalid;
            break;
        }
        // The digit is rejected before n * 10 + digit could pass the int64 maximum. Only the
        // unbounded signed year can reach this.
        if (n > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return kOutOfRange;
        n = n * 10 + (c - '0');
    }
    s.remove_prefix(i);
    value = n;
    return nullptr;
}

// A separator with optional white space before it.
const char* scan_literal(std::string_view& s, char literal) {
    // White space is allowed before each separator and each field, so "2026 - 09" is accepted.
    s = trim_start(s);
    if (s.empty()) return kTooShort;
    if (s.front() != literal) return kInvalid;
    s.remove_prefix(1);
    return nullptr;
}

// An unsigned field of 1 or 2 digits with optional white space before it, in lo..hi.
const char* scan_field(std::string_view& s, std::int64_t lo, std::int64_t hi, std::int64_t& value) {
    s = trim_start(s);
    if (const char* e = scan_number(s, 1, 2, value)) return e;
    // Only per-field bounds are checked here; whether the day fits its month is left to the final
    // date check.
    if (value < lo || value > hi) return kOutOfRange;
    return nullptr;
}

// Pads with leading zeros up to width but never cuts, so 12345 at width 4 stays 12345.
void append_padded(std::string& out, std::uint64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

}  // namespace

std::string_view weekday_text(Weekday day) {
    static constexpr std::array<std::string_view, 7> names = {"Mon", "Tue", "Wed", "Thu",
                                                              "Fri", "Sat", "Sun"};
    // The modulo keeps an out-of-range enumerator value inside the table.
    return names[static_cast<std::size_t>(day) % 7];
}

Result<Weekday> parse_weekday(std::string_view text) {
    static constexpr std::array<std::string_view, 7> suffixes = {"day", "sday", "nesday", "rsday",
                                                                 "day", "urday", "day"};
    // The first three letters pick the day, compared case-insensitively with weekday_text, and the
    // rest must be empty or exactly that day's suffix. For example, "WEDNESDAY" matches "Wed" and
    // then "nesday", leaving nothing, so it gives Wed. "Monda" leaves "da", which is too short for
    // "day", so it fails. No two short names share their letters, so the first match ends the
    // search.
    if (text.size() >= 3) {
        for (std::size_t d = 0; d < 7; ++d) {
            const auto day = static_cast<Weekday>(d);
            if (!equals_ignore_ascii_case(text.substr(0, 3), weekday_text(day))) continue;
            std::string_view rest = text.substr(3);
            if (rest.size() >= suffixes[d].size() &&
                equals_ignore_ascii_case(rest.substr(0, suffixes[d].size()), suffixes[d]))
                rest.remove_prefix(suffixes[d].size());
            if (rest.empty()) return day;
            break;
        }
    }
    return fail("short or long weekday names expected");
}

std::string format_local_datetime(const LocalDateTime& dt) {
    std::string out;
    // Years 0 to 9999 get four unsigned digits, and any other year gets an explicit sign. So -5
    // becomes "-0005" and 10000 becomes "+10000", and the parser's signed branch reads both back.
    if (dt.year >= 0 && dt.year <= 9999) {
        append_padded(out, static_cast<std::uint64_t>(dt.year), 4);
    } else {
        out += dt.year < 0 ? '-' : '+';
        // Negating in int64 keeps the int32 minimum from overflowing.
        const std::int64_t year = dt.year;
        append_padded(out, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
    }
    out += '-';
    append_padded(out, dt.month, 2);
    out += '-';
    append_padded(out, dt.day, 2);
    out += 'T';
    append_padded(out, dt.hour, 2);
    out += ':';
    append_padded(out, dt.minute, 2);
    out += ':';
    std::uint32_t nano = dt.nanosecond;
    unsigned second = dt.second;
    // A nanosecond count of one second or more marks a leap second held as second 59 plus one
    // second. It is written as second 60, the form the parser accepts.
    if (nano >= 1'000'000'000) {  // a leap second
        nano -= 1'000'000'000;
        second += 1;
    }
    append_padded(out, second, 2);
    // The fraction uses the fewest of 3, 6 or 9 digits that hold it exactly. For example,
    // 500,000,000 gives ".500", 2,000 gives ".000002", and 1,500 gives ".000001500".
    if (nano != 0) {
        out += '.';
        if (nano % 1'000'000 == 0) append_padded(out, nano / 1'000'000, 3);
        else if (nano % 1'000 == 0) append_padded(out, nano / 1'000, 6);
        else append_padded(out, nano, 9);
    }
    return out;
}

Result<LocalDateTime> parse_local_datetime(std::string_view s) {
    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nano = 0;

    // Year: 1 to 4 digits, or a sign and any number of digits.
    s = trim_start(s);
    const char* e = nullptr;
    // A sign allows any number of digits, matching what the formatter writes outside 0 to 9999.
    // Without a sign, at most four digits are read, so in "20260-01" the "0" left over fails the
    // next separator as invalid characters.
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        const bool negative = s.front() == '-';
        s.remove_prefix(1);
        e = scan_number(s, 1, std::numeric_limits<std::size_t>::max(), year);
        if (negative) year = -year;
    } else {
        e = scan_number(s, 1, 4, year);
    }
    if (e) return fail(e);
    // Years beyond int32 fail here, before the later fields are scanned, so such input reports out
    // of range even when the rest is malformed.
    if (year < std::numeric_limits<std::int32_t>::min() || year > std::numeric_limits<std::int32_t>::max())
        return fail(kOutOfRange);

    if ((e = scan_literal(s, '-')) || (e = scan_field(s, 1, 12, month))) return fail(e);
    if ((e = scan_literal(s, '-')) || (e = scan_field(s, 1, 31, day))) return fail(e);
    if ((e = scan_literal(s, 'T')) || (e = scan_field(s, 0, 23, hour))) return fail(e);
    if ((e = scan_literal(s, ':')) || (e = scan_field(s, 0, 59, minute))) return fail(e);
    if ((e = scan_literal(s, ':')) || (e = scan_field(s, 0, 60, second))) return fail(e);

    // The fraction must follow the seconds directly, with no white space before the dot.
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        const std::size_t before = s.size();
        if ((e = scan_number(s, 1, 9, nano))) return fail(e);
        static constexpr std::int64_t scale[] = {0, 100'000'000, 10'000'000, 1'000'000, 100'000,
                                                 10'000, 1'000, 100, 10, 1};
        // before - s.size() is the count of digits read, 1 to 9, and the table scales that count
        // to nanoseconds. For example, ".25" reads 25 over 2 digits, which becomes 250,000,000.
        // Digits past the ninth are skipped, truncating the fraction.
        nano *= scale[before - s.size()];
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') s.remove_prefix(1);
    }
    s = trim_start(s);
    if (!s.empty()) return fail(kTooLong);

    // This check runs only after the whole text is consumed, so a syntax error anywhere is
    // reported before an impossible date such as 2026-02-30. Only then are the year limits
    // applied.
    if (year < kMinYear || year > kMaxYear ||
        !is_valid_date(static_cast<std::int32_t>(year), static_cast<int>(month), static_cast<int>(day)))
        return fail(kOutOfRange);

    LocalDateTime dt;
    dt.year = static_cast<std::int32_t>(year);
    dt.month = static_cast<std::uint8_t>(month);
    dt.day = static_cast<std::uint8_t>(day);
    dt.hour = static_cast<std::uint8_t>(hour);
    dt.minute = static_cast<std::uint8_t>(minute);
    dt.second = static_cast<std::uint8_t>(second);
    dt.nanosecond = static_cast<std::uint32_t>(nano);
    if (second == 60) {  // a leap second: the preceding second plus one
        dt.second = 59;
        dt.nanosecond += 1'000'000'000;
    }
    return dt;
}

// Every key is required. Weekday, start and end are stored as strings and converted by
// parse_weekday and parse_local_datetime.
bool read_schedule_event(json::Reader& reader, ScheduleEvent& out) {
    static const json::Field<ScheduleEvent> fields[] = {
        {"channel", true, [](json::Reader& r, ScheduleEvent& e) { return r.read_string(e.channel); }},
        {"weekday", true,
         [](json::Reader& r, ScheduleEvent& e) { return r.read_string_as(e.weekday, "Weekday", parse_weekday); }},
        {"start", true,
         [](json::Reader& r, ScheduleEvent& e) {
             return r.read_string_as(e.start, "a formatted date and time string", parse_local_datetime);
         }},
        {"end", true,
         [](json::Reader& r, ScheduleEvent& e) {
             return r.read_string_as(e.end, "a formatted date and time string", parse_local_datetime);
         }},
        {"title", true, [](json::Reader& r, ScheduleEvent& e) { return r.read_string(e.title); }},
        {"description", true,
         [](json::Reader& r, ScheduleEvent& e) { return r.read_string(e.description); }},
    };
    return json::read_record(reader, "ScheduleEvent", fields, out);
}

// Writes exactly the keys the reader requires, in the text forms its parsers accept, so the event
// reads back equal.
void write_schedule_event_json(json::Writer& w, const ScheduleEvent& e) {
    w.begin_object();
    w.key("channel"); w.string(e.channel);
    w.key("weekday"); w.string(weekday_text(e.weekday));
    w.key("start"); w.string(format_local_datetime(e.start));
    w.key("end"); w.string(format_local_datetime(e.end));
    w.key("title"); w.string(e.title);
    w.key("description"); w.string(e.description);
    w.end_object();
}

bool read_schedule_event_list(json::Reader& reader, std::vector<ScheduleEvent>& out) {
    return reader.read_list(out, read_schedule_event);
}

void write_schedule_event_list(json::Writer& w, const std::vector<ScheduleEvent>& events) {
    w.begin_array();
    for (const ScheduleEvent& e : events) write_schedule_event_json(w, e);
    w.end_array();
}

std::string write_schedule_events_json(const std::vector<ScheduleEvent>& events) {
    json::Writer w;
    write_schedule_event_list(w, events);
    return w.take();
}

Result<std::vector<ScheduleEvent>> read_schedule_events_json(std::string_view text) {
    return json::read_text<std::vector<ScheduleEvent>>(text, read_schedule_event_list);
}

}  // namespace tolvane
