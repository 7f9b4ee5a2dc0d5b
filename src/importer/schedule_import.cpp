#include "importer/schedule_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include "config/storage_paths.h"
#include "config/text.h"
#include "importer/csv_event_list.h"
#include "importer/event_list_json.h"
#include "importer/schedule_time.h"
#include "importer/weekly_grid.h"
#include "importer/xmltv_reader.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tolvane {
namespace {

// The last component of the path as text; invalid UTF-8 becomes U+FFFD.
std::string source_name(const std::filesystem::path& path) {
    return sanitize_utf8(platform::path_to_utf8(path.filename()));
}

// The whole file as UTF-8 text, without a leading byte-order mark (spreadsheet
// programs write one when saving UTF-8 CSV; left in, it would hide the first
// header name).
Result<std::string> read_schedule_text(const std::filesystem::path& path) {
    Result<std::string> text = read_utf8_file(path);
    if (text && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
    return text;
}

using Reader = Result<std::vector<EventRecord>> (*)(std::string_view);

Result<ImportResult> import_event_list(const ImportRequest& request, const char* read_failure, Reader reader) {
    std::vector<EventRecord> rows;
    {
        // The text is released before the events are built.
        Result<std::string> text = read_schedule_text(request.path);
        if (!text) return fail(read_failure + text.error());
        Result<std::vector<EventRecord>> read = reader(*text);
        if (!read) return fail(read.error());
        rows = std::move(read.value());
    }
    return rows_to_events(std::move(rows), request.channel, source_name(request.path));
}

// An XMLTV file is read in pieces and each programme becomes an event as soon
// as it is read: neither the file's text nor its rows are ever held whole.
// Once the first programmes are read, the list of events is given room for as
// many as the whole file likely holds (a tenth more; the list still grows if
// it must), so that it is neither copied as it grows nor twice as large.
Result<ImportResult> import_xmltv(const ImportRequest& request) {
    constexpr std::size_t sample = 1024;           // programmes read before the file's count is foreseen
    constexpr std::uint64_t smallest_programme = 64;  // bytes of the shortest programme that gives an event
    std::error_code error;
    const std::uint64_t file_size = std::filesystem::file_size(request.path, error);
    RowsToEvents events(request.channel);
    std::size_t rows = 0;
    const Status read = read_xmltv_file(request.path, [&](EventRecord& row, std::uint64_t position) {
        if (++rows == sample && !error && position > 0 && file_size > position) {
            const double foreseen = static_cast<double>(file_size) / static_cast<double>(position) * sample * 1.1;
            events.expect(static_cast<std::size_t>(std::min(foreseen, static_cast<double>(file_size / smallest_programme))));
        }
        events.add(row);
    });
    if (!read) return fail(read.error());
    return events.finish(source_name(request.path));
}

Result<std::vector<EventRecord>> read_json_rows(std::string_view text) {
    Result<std::vector<EventRecord>> rows = read_event_records_json(text);
    if (!rows) return fail("Invalid schedule JSON: " + rows.error());
    return rows;
}

}  // namespace


Result<ImportResult> import_schedule(const ImportRequest& request) {
    // An import that runs out of memory fails like any other: whatever it had
    // built is released on the way out, and it has touched nothing stored.
    const char* read_failure = request.format == kFormatXmltv  ? "Could not read XMLTV file: "
                               : request.format == kFormatJson ? "Could not read JSON file: "
                                                               : "Could not read CSV file: ";
    try {
        if (request.format == kFormatXmltv) return import_xmltv(request);
        if (request.format == kFormatJson) return import_event_list(request, read_failure, read_json_rows);
        if (request.format == kFormatCsv) return import_event_list(request, read_failure, read_csv_records);
    } catch (const std::bad_alloc&) {
        return fail(read_failure + platform::error_text(ENOMEM));
    }
    // "Excel weekly grid", and any name that is none of the four.
    return read_weekly_grid(request);
}

}  // namespace tolvane
