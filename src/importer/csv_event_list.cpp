/*
 * Reads a CSV event list into EventRecords. read_csv_records splits the text into lines and takes
 * the first non-blank line as the header. It finds the Start, End and Title or Program columns by
 * trimmed name with A-Z case ignored. It then hands the remaining lines and those positions to
 * csv_rows, which splits each line with split_csv_line.
 */
#include "importer/csv_event_list.h"

#include "config/text.h"

namespace tolvane {
namespace {

// Cuts at line feeds; a carriage return right before a line feed is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    // Example: "a\r\n\nb" gives "a", "" and "b". A final line feed adds no empty line, and empty
    // text gives no lines.
    while (begin <= text.size()) {
        std::size_t lf = text.find('\n', begin);
        if (lf == std::string_view::npos) {
            if (begin < text.size()) lines.push_back(text.substr(begin));
            break;
        }
        std::string_view line = text.substr(begin, lf - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        begin = lf + 1;
    }
    return lines;
}

std::optional<std::size_t> find_column(const std::vector<std::string>& header, std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (equals_ignore_ascii_case(trim_white_space(header[i]), name)) return i;
    return std::nullopt;
}

}  // namespace

std::vector<std::string> split_csv_line(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Quote characters are dropped wherever they appear, and a quote opens quoting even
        // mid-field: a"b,c"d yields the one field ab,cd.
        if (c == '"') {
            if (!quoted) {
                quoted = true;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ',' && !quoted) {
            // Trimming comes after unquoting, so spaces inside quotes are trimmed too: " x " gives
            // x.
            fields.emplace_back(trim_white_space(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.emplace_back(trim_white_space(field));
    return fields;
}

std::optional<std::size_t> find_description_column(const std::vector<std::string>& header) {
    return find_column(header, "description");
}

std::vector<EventRecord> csv_rows(const CsvColumns& columns, const std::vector<std::string_view>& lines) {
    std::vector<EventRecord> rows;
    for (std::string_view line : lines) {
        if (is_blank(line)) continue;
        const std::vector<std::string> fields = split_csv_line(line);
        const auto field = [&](std::size_t pos) { return pos < fields.size() ? fields[pos] : std::string(); };
        EventRecord row;
        row.start = field(columns.start);
        row.end = field(columns.end);
        row.title = field(columns.title);
        if (columns.description) row.description = field(*columns.description);
        rows.push_back(std::move(row));
    }
    return rows;
}

Result<std::vector<EventRecord>> read_csv_records(std::string_view text) {
    const std::vector<std::string_view> lines = split_lines(text);
    std::size_t header_line = 0;
    while (header_line < lines.size() && is_blank(lines[header_line])) ++header_line;
    if (header_line == lines.size()) return fail("The CSV file is empty");

    const std::vector<std::string> header = split_csv_line(lines[header_line]);
    CsvColumns columns;
    const auto start = find_column(header, "start");
    if (!start) return fail("CSV requires a Start column");
    const auto end = find_column(header, "end");
    if (!end) return fail("CSV requires an End column");
    auto title = find_column(header, "title");
    // Title wins when both columns exist; Program is only the fallback.
    if (!title) title = find_column(header, "program");
    if (!title) return fail("CSV requires a Title or Program column");
    columns.start = *start;
    columns.end = *end;
    columns.title = *title;
    columns.description = find_description_column(header);

    // Data starts after the header line, so blank lines before the header are never read as rows.
    const std::vector<std::string_view> data(lines.begin() + static_cast<std::ptrdiff_t>(header_line) + 1,
                                             lines.end());
    return csv_rows(columns, data);
}

}  // namespace tolvane
