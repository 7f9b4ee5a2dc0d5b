#include "importer/schedule_import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "config/text.h"
#include "importer/csv_event_list.h"
#include "importer/event_list_json.h"
#include "importer/schedule_time.h"
#include "importer/weekly_grid.h"
#include "importer/xmltv_reader.h"

namespace tolvane {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The last component of the path as text; invalid UTF-8 becomes U+FFFD.
std::string source_name(const std::filesystem::path& path) {
    return sanitize_utf8(path.filename().string());
}

using Reader = Result<std::vector<EventRecord>> (*)(std::string_view);

Result<ImportResult> import_event_list(const ImportRequest& request, const char* read_failure, Reader reader) {
    Result<std::string> text = read_utf8_file(request.path);
    if (!text) return fail(read_failure + text.error());
    Result<std::vector<EventRecord>> rows = reader(*text);
    if (!rows) return fail(rows.error());
    return rows_to_events(*rows, request.channel, source_name(request.path));
}

Result<std::vector<EventRecord>> read_json_rows(std::string_view text) {
    Result<std::vector<EventRecord>> rows = read_event_records_json(text);
    if (!rows) return fail("Invalid schedule JSON: " + rows.error());
    return rows;
}

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail(std::strerror(errno != 0 ? errno : ENOENT));
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) return fail(std::strerror(errno != 0 ? errno : EIO));
            break;
        }
    }
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Result<ImportResult> import_schedule(const ImportRequest& request) {
    if (request.format == kFormatXmltv)
        return import_event_list(request, "Could not read XMLTV file: ", read_xmltv_records);
    if (request.format == kFormatJson)
        return import_event_list(request, "Could not read JSON file: ", read_json_rows);
    if (request.format == kFormatCsv)
        return import_event_list(request, "Could not read CSV file: ", read_csv_records);
    // "Excel weekly grid", and any name that is none of the four.
    return read_weekly_grid(request);
}

}  // namespace tolvane
