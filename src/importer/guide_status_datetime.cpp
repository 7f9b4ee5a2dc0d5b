/*
 * Expands a small strftime-like pattern for a LocalDateTime using fixed English month, weekday and
 * AM/PM text, independent of the C locale. Each specifier is handled in one pass over the pattern.
 */
#include "importer/guide_status_datetime.h"

#include <cstdio>

namespace tolvane {

std::string format_local_datetime_english(const LocalDateTime& dt, std::string_view pattern) {
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr const char* kLongMonths[12] = {"January", "February", "March",     "April",
                                                    "May",     "June",     "July",      "August",
                                                    "September", "October", "November", "December"};
    // Weekday order of weekday_of: Monday first.
    static constexpr const char* kWeekdays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};
    const bool month_ok = dt.month >= 1 && dt.month <= 12;
    auto two = [](int v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d", v);
        return std::string(buf);
    };
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A lone '%' as the last character is copied as plain text.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        switch (pattern[++i]) {
            case 'b': out += month_ok ? kMonths[dt.month - 1] : "???"; break;
            case 'B': out += month_ok ? kLongMonths[dt.month - 1] : "???"; break;
            case 'A':
                out += month_ok ? kWeekdays[static_cast<int>(weekday_of(dt.date()))] : "???";
                break;
            case 'd': out += two(dt.day); break;
            case 'Y': out += std::to_string(dt.year); break;
            // Hour 0 prints 12 (with AM from %p), and hour 13 prints 01 (with PM).
            case 'I': out += two(dt.hour % 12 == 0 ? 12 : dt.hour % 12); break;
            case 'M': out += two(dt.minute); break;
            case 'p': out += dt.hour < 12 ? "AM" : "PM"; break;
            case '%': out += '%'; break;
            default:
                out += '%';
                // An unknown specifier is kept together with its '%', so "%Q" stays "%Q".
                out += pattern[i];
        }
    }
    return out;
}

}  // namespace tolvane
