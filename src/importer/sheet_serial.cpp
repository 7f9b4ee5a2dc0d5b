/*
 * Converts dates and times to the serial day numbers spreadsheets store, and tells whether a
 * number format shows a date or a time. serial_from_iso_text reads text with read_digits,
 * read_char and read_time, which share a position that each moves past what it reads. It hands the
 * fields to serial_from_date.
 */
#include "importer/sheet_serial.h"

#include <cctype>
#include <string>

#include "config/local_datetime.h"

namespace tolvane {
namespace {

bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    // Exactly count digits are required; on failure pos is left where it was.
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool read_char(std::string_view text, std::size_t& pos, char expected) {
    if (pos >= text.size() || text[pos] != expected) return false;
    ++pos;
    return true;
}

// "HH:MM:SS" with an optional fraction; returns seconds of the day.
std::optional<double> read_time(std::string_view text, std::size_t& pos) {
    int hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 2, hour) || !read_char(text, pos, ':') ||
        !read_digits(text, pos, 2, minute) || !read_char(text, pos, ':') ||
        !read_digits(text, pos, 2, second)) {
        return std::nullopt;
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    double seconds = hour * 3600.0 + minute * 60.0 + second;
    // Each fraction digit adds at a falling scale, so ".25" adds 0.25 seconds; a point with no
    // digit after it fails.
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        double scale = 0.1;
        const std::size_t begin = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            seconds += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == begin) return std::nullopt;
    }
    return seconds;
}

}  // namespace

double serial_from_date(int year, int month, int day, double seconds_of_day, bool date_1904) {
    double days;
    // In the 1904 system, 1904-01-01 is day 0. In the 1900 system, days count from 1899-12-30, so
    // dates after the phantom day match their serials. A date 60 days on drops to 59, and day 0
    // and earlier stay.
    if (date_1904) {
        days = static_cast<double>(days_from_civil(year, month, day) - days_from_civil(1904, 1, 1));
    } else {
        days = static_cast<double>(days_from_civil(year, month, day) - days_from_civil(1899, 12, 30));
        // Serial 60 is the phantom 1900-02-29: earlier dates sit one day lower.
        if (days < 61 && days > 0) days -= 1;
    }
    return days + seconds_of_day / 86400.0;
}

std::optional<double> serial_from_iso_text(std::string_view text, bool date_1904) {
    std::size_t pos = 0;
    // A ':' as third character means a time with no date: "06:00:00" gives 0.25 of a day.
    if (text.size() >= 3 && text[2] == ':') {
        const auto seconds = read_time(text, pos);
        if (!seconds || pos != text.size()) return std::nullopt;
        return *seconds / 86400.0;
    }
    int year = 0, month = 0, day = 0;
    if (!read_digits(text, pos, 4, year) || !read_char(text, pos, '-') ||
        !read_digits(text, pos, 2, month) || !read_char(text, pos, '-') ||
        !read_digits(text, pos, 2, day) || !is_valid_date(year, month, day)) {
        return std::nullopt;
    }
    double seconds = 0;
    // A time must follow 'T' or a space; a trailing 'Z' is accepted, while a numeric offset fails
    // the end check.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
        ++pos;
        const auto time = read_time(text, pos);
        if (!time) return std::nullopt;
        seconds = *time;
        if (pos < text.size() && text[pos] == 'Z') ++pos;
    }
    if (pos != text.size()) return std::nullopt;
    return serial_from_date(year, month, day, seconds, date_1904);
}

bool is_date_time_format(int format_id, std::string_view code) {
    // Built-in date and time formats of the spreadsheet file formats.
    if ((format_id >= 14 && format_id <= 22) || (format_id >= 45 && format_id <= 47) ||
        (format_id >= 27 && format_id <= 36) || (format_id >= 50 && format_id <= 58)) {
        return true;
    }
    if (code.empty()) return false;
    // A custom code is a date/time format when, outside quoted text, escapes
    // and colour/locale brackets, it uses a date or time field letter. Only the
    // first section (positive numbers) is looked at.
    bool in_quotes = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (in_quotes) {
            if (c == '"') in_quotes = false;
            continue;
        }
        switch (c) {
        case '"': in_quotes = true; break;
        case '\\':
        case '_':
        // The character after a backslash, '_' (padding) or '*' (fill) is skipped, so "\d" does
        // not make a date format.
        case '*': ++i; break;
        case '[': {
            // [h], [mm], [ss] are elapsed-time fields; other brackets are colours or locales.
            const std::size_t close = code.find(']', i);
            // An unclosed bracket ends the scan as no date format; "[Red]0.00" skips to its ']'
            // and reads on.
            if (close == std::string_view::npos) return false;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' ||
                                    inside[0] == 'M' || inside[0] == 's' || inside[0] == 'S')) {
                return true;
            }
            i = close;
            break;
        }
        // Reaching ';' means the first section held no field letter, so "0;[h]" is not a date
        // format.
        case ';': return false;
        // 'm' counts whether it reads as month or minute, since either makes a date or time
        // format.
        case 'y': case 'Y': case 'd': case 'D': case 'h': case 'H':
        case 's': case 'S': case 'm': case 'M':
            return true;
        default: break;
        }
    }
    return false;
}

}  // namespace tolvane
