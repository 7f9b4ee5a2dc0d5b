#pragma once
// The CSV event list: a header line naming Start, End, Title (or Program) and an
// optional Description column, then one programme per non-blank line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/schedule_import.h"
#include "platform/result.h"

namespace tolvane {

struct CsvColumns {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t title = 0;
    std::optional<std::size_t> description;
};

// Splits one line at commas outside double quotes; fields are trimmed of Unicode
// white space, a doubled quote inside quotes is one quote, and an unclosed quote
// runs to the end of the line. Always yields at least one field.
std::vector<std::string> split_csv_line(std::string_view line);

// Position of the first header field reading "description" (A-Z case ignored).
std::optional<std::size_t> find_description_column(const std::vector<std::string>& header);

// One record per non-blank line, in order; missing fields read as empty text.
std::vector<EventRecord> csv_rows(const CsvColumns& columns, const std::vector<std::string_view>& lines);

// The whole text to rows; fails with "The CSV file is empty" or the missing
// column's message.
Result<std::vector<EventRecord>> read_csv_records(std::string_view text);

}  // namespace tolvane
