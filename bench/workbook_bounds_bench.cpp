// Measures what hostile but small workbooks cost the weekly grid import: a
// sheet part (and an .ods content part) just under the zip member limit made
// of empty elements, an .ods grid of 250,000 repeated slot rows, and, for
// comparison, a real-sized grid. Each import runs in a child process, whose
// peak memory is read when it ends.
//
// Run: ./build/bench/workbook_bounds_bench
// Prints, per file: its size, the import's outcome, the time taken and the
// child's peak resident memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "importer/weekly_grid.h"

namespace fs = std::filesystem;

namespace {

void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) std::exit(1);
    for (const auto& [name, data] : members) {
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) std::exit(1);
    }
    if (zip_close(archive) != 0) std::exit(1);
}

void write_xlsx(const fs::path& path, const std::string& sheet) {
    write_zip(path,
              {{"[Content_Types].xml",
                R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
               {"_rels/.rels",
                R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
               {"xl/workbook.xml",
                R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Grid" sheetId="1" r:id="r1"/></sheets></workbook>)"},
               {"xl/_rels/workbook.xml.rels",
                R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
               {"xl/worksheets/sheet1.xml", sheet}});
}

void write_ods(const fs::path& path, const std::string& table) {
    write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                     {"content.xml",
                      R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
                      R"(<office:body><office:spreadsheet><table:table table:name="Grid">)" +
                          table + "</table:table></office:spreadsheet></office:body></office:document-content>"}});
}

std::string cell(const std::string& text) {
    return R"(<table:table-cell office:value-type="string"><text:p>)" + text + "</text:p></table:table-cell>";
}

void measure(const fs::path& path) {
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const auto result = tolvane::read_weekly_grid({path, "Excel weekly grid", 2026, 9, "KTVN"});
        if (result.ok()) std::printf("  %zu events, %zu warnings\n", result->events.size(), result->warnings.size());
        else std::printf("  %s\n", result.error().c_str());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("  %s: %.0f KB file, %.2f s, peak %.0f MB\n", path.filename().c_str(),
                static_cast<double>(fs::file_size(path)) / 1024.0, seconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("tolvane-bounds-" + std::to_string(getpid()));
    fs::create_directories(folder);

    std::string elements;
    while (elements.size() < 127u * 1024 * 1024) elements += "<c/><c/><c/><c/>";
    write_xlsx(folder / "elements.xlsx",
               R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row>)" +
                   elements + "</row></sheetData></worksheet>");
    write_ods(folder / "elements.ods", "<table:table-row>" + elements + "</table:table-row>");
    elements.clear();
    elements.shrink_to_fit();

    write_ods(folder / "rows.ods", R"(<table:table-row table:number-rows-repeated="250000">)" + cell("12:00 AM") +
                                       R"(<table:table-cell table:number-columns-repeated="7" office:value-type="string"><text:p>Show</text:p></table:table-cell></table:table-row>)");

    std::string grid = "<table:table-row>" + cell("Central") + "</table:table-row>";
    for (int slot = 0; slot < 48; ++slot) {
        const int hour = slot / 2 % 12 == 0 ? 12 : slot / 2 % 12;
        grid += "<table:table-row>" + cell(std::to_string(hour) + (slot % 2 ? ":30 " : ":00 ") + (slot < 24 ? "AM" : "PM"));
        for (int day = 0; day < 7; ++day) grid += cell("Show " + std::to_string(slot));
        grid += "</table:table-row>";
    }
    write_ods(folder / "grid.ods", grid);

    std::printf("Weekly grid import of small hostile workbooks (each in its own process):\n");
    for (const char* name : {"grid.ods", "elements.xlsx", "elements.ods", "rows.ods"}) measure(folder / name);
    fs::remove_all(folder);
    return 0;
}
