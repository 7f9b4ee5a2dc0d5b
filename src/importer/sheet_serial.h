#pragma once
// Spreadsheet serial numbers (days since the workbook's epoch, the fraction
// being the time of day) and the recognition of date/time number formats.

#include <optional>
#include <string_view>

namespace tolvane {

// The serial number a spreadsheet stores for a calendar date and a time of day
// in seconds (may carry a fraction). In the 1900 system day 1 is 1900-01-01 and
// the non-existent 1900-02-29 is counted, so dates from 1900-03-01 on are days
// since 1899-12-30; in the 1904 system day 0 is 1904-01-01.
double serial_from_date(int year, int month, int day, double seconds_of_day, bool date_1904);

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS[.fff]" (T or blank) or "HH:MM:SS" as
// a serial number; none for other text.
std::optional<double> serial_from_iso_text(std::string_view text, bool date_1904);

// Whether a number format (a built-in id and/or its format code) shows a date
// or a time of day.
bool is_date_time_format(int format_id, std::string_view format_code);

}  // namespace tolvane
