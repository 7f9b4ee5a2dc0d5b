// Measures what small hostile workbooks cost the weekly grid import, each in a
// fresh process: a sheet part (and an .ods content part) just under the zip
// member limit made of empty elements, an .ods grid of 250,000 repeated slot
// rows (with short and with longer texts), the same 38 MB title of 0xFF bytes
// in all seven day cells of one slot row (.xlsx through a shared string, .ods
// through a repeated cell), a full grid of 1440 slots whose every day cell
// holds a title of the longest length a title may have, and, for comparison,
// a real-sized grid. Workbooks named on the command line are measured too.
//
// Run: ./build/bench/workbook_bounds_bench [workbook...]
// Prints, per file: its size, the import's outcome, the time taken, the
// process's peak resident memory beside that of a process that imports
// nothing, and whether it stayed within 10 s and 300 MB.

#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "importer/weekly_grid.h"
#include "importer/weekly_grid_cells.h"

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

// A one-sheet .xlsx package; with `strings`, the items of a shared strings
// part that the workbook part names.
void write_xlsx(const fs::path& path, const std::string& sheet, const std::string& strings = {}) {
    std::string relationships =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)";
    if (!strings.empty())
        relationships +=
            R"(<Relationship Id="r2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    relationships += "</Relationships>";
    std::vector<std::pair<std::string, std::string>> members = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Grid" sheetId="1" r:id="r1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", relationships},
        {"xl/worksheets/sheet1.xml", sheet}};
    if (!strings.empty())
        members.emplace_back("xl/sharedStrings.xml",
                             R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + strings + "</sst>");
    write_zip(path, members);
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

std::string xlsx_sheet(const std::string& rows) {
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + rows +
           "</sheetData></worksheet>";
}

std::string column_name(int column) { return std::string(1, static_cast<char>('A' + column)); }

// The label of slot i of a grid of half hours (or of minutes, for 1440 slots).
std::string slot_label(int slot, int slots) {
    const int minutes = slot * (1440 / slots);
    const int hour = minutes / 60;
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char label[16];
    std::snprintf(label, sizeof label, "%d:%02d %s", hour12, minutes % 60, hour < 12 ? "AM" : "PM");
    return label;
}

// In the child: one import, then its outcome and its wall-clock seconds.
int import_once(const char* file) {
    const auto started = std::chrono::steady_clock::now();
    const auto result = tolvane::read_weekly_grid({file, "Excel weekly grid", 2026, 9, "KTVN"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (result.ok()) std::printf("%.3f %zu events, %zu warnings\n", seconds, result->events.size(), result->warnings.size());
    else std::printf("%.3f %s\n", seconds, result.error().c_str());
    return 0;
}

void measure(const std::string& self, const fs::path& path, double baseline_mib) {
    const auto child = tolvane::bench::run_child({self, "--import", path.string()});
    const std::string output =
        child.ok ? child.output : "ended abnormally (status " + std::to_string(child.status) + ")";
    const double peak_mib = child.peak_mib;
    double seconds = -1;
    int consumed = 0;
    std::sscanf(output.c_str(), "%lf %n", &seconds, &consumed);
    std::string outcome = output.substr(static_cast<std::size_t>(consumed));
    while (!outcome.empty() && outcome.back() == '\n') outcome.pop_back();
    const bool within = seconds >= 0 && seconds <= 10 && peak_mib * 1.048576 <= 300;
    std::printf("  %s: %.0f KB file, %.2f s, peak %.0f MB (a process that imports nothing: %.0f MB), %s\n    %s\n",
                path.filename().c_str(), static_cast<double>(fs::file_size(path)) / 1024.0, seconds,
                peak_mib * 1.048576, baseline_mib * 1.048576, within ? "within 10 s and 300 MB" : "BEYOND 10 s or 300 MB",
                outcome.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--baseline") return 0;
    if (argc == 3 && std::string(argv[1]) == "--import") return import_once(argv[2]);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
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

    const auto repeated_rows = [](const std::string& text) {
        return R"(<table:table-row table:number-rows-repeated="250000">)" + cell("12:00 AM") +
               R"(<table:table-cell table:number-columns-repeated="7" office:value-type="string"><text:p>)" + text +
               "</text:p></table:table-cell></table:table-row>";
    };
    write_ods(folder / "rows.ods", repeated_rows("Show"));
    write_ods(folder / "rows-longer-texts.ods", repeated_rows("Morning News and Weather"));

    // 1440 slots, every day cell the same title of the longest length allowed.
    {
        std::string rows;
        std::string strings = "<si><t>" + std::string(tolvane::max_title_bytes, 'T') + "</t></si>";
        for (int slot = 0; slot < 1440; ++slot) {
            const std::string r = std::to_string(slot + 1);
            rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(slot + 1) + "</v></c>";
            for (int day = 1; day <= 7; ++day) rows += "<c r=\"" + column_name(day) + r + "\" t=\"s\"><v>0</v></c>";
            rows += "</row>";
            strings += "<si><t>" + slot_label(slot, 1440) + "</t></si>";
        }
        write_xlsx(folder / "longest-titles.xlsx", xlsx_sheet(rows), strings);
    }

    std::string grid = "<table:table-row>" + cell("Central") + "</table:table-row>";
    for (int slot = 0; slot < 48; ++slot) {
        grid += "<table:table-row>" + cell(slot_label(slot, 48));
        for (int day = 0; day < 7; ++day) grid += cell("Show " + std::to_string(slot));
        grid += "</table:table-row>";
    }
    write_ods(folder / "grid.ods", grid);

    const double baseline_mib = tolvane::bench::run_child({self, "--baseline"}).peak_mib;
    std::printf("Weekly grid import of small hostile workbooks (each in its own process):\n");
    for (const char* name : {"grid.ods", "elements.xlsx", "elements.ods", "rows.ods", "rows-longer-texts.ods"})
        measure(self, folder / name, baseline_mib);
    // One slot row whose seven day cells hold the same 38 MB title of 0xFF bytes (the tests'
    // fixtures: .xlsx through a shared string, .ods through a repeated cell).
    for (const char* name : {"title-ff-7x38mb.xlsx", "title-ff-7x38mb.ods"})
        measure(self, fs::path(TOLVANE_FIXTURES_DIR) / name, baseline_mib);
    measure(self, folder / "longest-titles.xlsx", baseline_mib);
    for (int i = 1; i < argc; ++i) measure(self, argv[i], baseline_mib);
    fs::remove_all(folder);
    return 0;
}
