#include "importer/schedule_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// Valid UTF-8, checked quickly over the ASCII stretches that make up most
// schedule files: a multi-byte sequence never contains an ASCII byte, so each
// run of non-ASCII bytes must be valid on its own.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
        if (j > i && !is_valid_utf8(text.substr(i, j - i))) return false;
        i = j;
    }
    return true;
}

using Reader = Result<std::vector<EventRecord>> (*)(std::string_view);

Result<ImportResult> import_event_list(const ImportRequest& request, const char* read_failure, Reader reader) {
    std::vector<EventRecord> rows;
    {
        // The text is released before the events are built.
        Result<std::string> text = read_utf8_file(request.path);
        if (!text) return fail(read_failure + text.error());
        Result<std::vector<EventRecord>> read = reader(*text);
        if (!read) return fail(read.error());
        rows = std::move(read.value());
    }
    return rows_to_events(std::move(rows), request.channel, source_name(request.path));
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
    // Sized once from the file's length; reading continues past it in case the
    // file grows or reports no length.
    std::string text;
    struct stat info {};
    if (fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t used = 0;
    while (used < text.size()) {
        const std::size_t n = std::fread(text.data() + used, 1, text.size() - used, file.get());
        if (n == 0) break;
        used += n;
    }
    text.resize(used);
    char more[1 << 14];
    for (;;) {
        const std::size_t n = std::fread(more, 1, sizeof more, file.get());
        if (n == 0) break;
        text.append(more, n);
    }
    if (std::ferror(file.get())) return fail(std::strerror(errno != 0 ? errno : EIO));
    if (!is_utf8(text)) return fail("stream did not contain valid UTF-8");
    // A byte-order mark (spreadsheet programs write one when saving UTF-8 CSV)
    // is not part of the text; left in, it would hide the first header name.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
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
