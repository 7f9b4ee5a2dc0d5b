// Imports whose files are small but would unfold into gigabytes: each runs in
// a child process under an address-space limit, far below what the file would
// unfold into, and must end there with its message, never by running out of
// memory or crashing. An import that does run out of memory ends with a
// message too.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "importer/schedule_import.h"
#include "importer/weekly_grid_cells.h"
#include "platform/file_io.h"
#include "sheet_test_workbooks.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_UNDER_ASAN 1
#endif
#endif

namespace tolvane {
namespace {

using testing::TempFolder;

constexpr std::size_t kMiB = 1024 * 1024;

struct ChildEnd {
    bool exited = false;  // ended by returning, not by a signal
    std::string message;  // what the work gave
};

// Runs the work in a child process whose address space may grow by at most
// `headroom` bytes beyond what it holds when it starts (no limit for 0; an
// AddressSanitizer build reserves its shadow memory up front and runs without
// the limit).
ChildEnd run_in_child(const std::function<std::string()>& work, std::size_t headroom) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
#ifndef TOLVANE_UNDER_ASAN
        if (headroom > 0) {
            long pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
            const rlimit address_space{limit, limit};
            if (pages == 0 || setrlimit(RLIMIT_AS, &address_space) != 0) _exit(3);
        }
#endif
        const std::string message = work();
        if (write(out[1], message.data(), message.size()) != static_cast<ssize_t>(message.size())) _exit(4);
        _exit(0);
    }
    close(out[1]);
    ChildEnd end;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) end.message.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    end.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!end.exited) end.message += " (status " + std::to_string(status) + ")";
    return end;
}

// The import's failure text, or "imported".
ChildEnd import_in_child(const ImportRequest& request, std::size_t headroom) {
    return run_in_child(
        [&request] {
            const auto result = import_schedule(request);
            return result.ok() ? std::string("imported") : result.error();
        },
        headroom);
}

ImportRequest grid_request(const std::filesystem::path& path) {
    return ImportRequest{path, "Excel weekly grid", 2026, 9, "KTVN"};
}

// One slot row whose seven day cells all hold the same 38 MB title of 0xFF
// bytes (through one shared string in the .xlsx, one repeated cell in the
// .ods), each of which would become three bytes once made UTF-8, on each of
// the month's thirty dates: gigabytes, from files of 42 KB and 61 KB.
TEST(ImportBounds, TitleOfManyMegabytesEndsWithItsMessageUnderALimit) {
    const std::filesystem::path fixtures = TOLVANE_FIXTURES_DIR;
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"title-ff-7x38mb.xlsx", "Could not read worksheet: a cell holds more than 2 MiB of text"},
        {"title-ff-7x38mb.ods", "Could not read worksheet: a text cell is nested too deeply or holds too much text"},
    };
    for (const auto& c : cases) {
        const ChildEnd end = import_in_child(grid_request(fixtures / c.file), 1024 * kMiB);
        EXPECT_TRUE(end.exited) << c.file << ": " << end.message;
        EXPECT_EQ(end.message, c.message) << c.file;
    }
}

// 250,000 repeated slot rows in a file of a few hundred bytes: the sheet is
// refused once its time rows are counted, before they are laid out.
TEST(ImportBounds, QuarterMillionTimeRowsEndWithTheirMessageUnderALimit) {
    TempFolder folder;
    const auto path = folder.file("rows.ods");
    testing::write_test_ods(path, "Rows",
                            R"(<table:table-row table:number-rows-repeated="250000">)" + testing::ods_text_cell("12:00 AM") +
                                testing::ods_text_cell("Show", 7) + "</table:table-row>");
    const ChildEnd end = import_in_child(grid_request(path), 512 * kMiB);
    EXPECT_TRUE(end.exited) << end.message;
    EXPECT_EQ(end.message,
              "Could not read worksheet: the sheet has 250000 time rows, more than the 1440 minutes of a day");
}

std::string longest_title(int, int) { return std::string(max_title_bytes, 'T'); }

// An import that needs more memory than it may have fails with the message of
// its format and the system's text for running out of memory; the program
// that called it goes on.
TEST(ImportBounds, RunningOutOfMemoryEndsAGridImportWithAMessage) {
#ifdef TOLVANE_UNDER_ASAN
    GTEST_SKIP() << "an AddressSanitizer build runs without an address-space limit";
#endif
    TempFolder folder;
    const std::string out_of_memory = platform::error_text(ENOMEM);

    // A grid of one slot a minute, every day cell the longest title a title
    // may have: some 180 MB of titles over the month.
    std::vector<std::string> labels;
    for (int minute = 0; minute < 1440; ++minute) {
        const int hour = minute / 60;
        char label[16];
        std::snprintf(label, sizeof label, "%d:%02d %s", hour % 12 == 0 ? 12 : hour % 12, minute % 60,
                      hour < 12 ? "AM" : "PM");
        labels.push_back(label);
    }
    // Written by a child of its own: memory this process had used and freed
    // would be room for the import's child beyond its limit.
    const auto grid = folder.file("minutes.xlsx");
    ASSERT_TRUE(run_in_child(
                    [&] {
                        testing::write_test_xlsx(grid, {testing::weekly_grid_sheet("Minutes", labels, longest_title)});
                        return std::string();
                    },
                    0)
                    .exited);
    const ChildEnd grid_end = import_in_child(grid_request(grid), 48 * kMiB);
    EXPECT_TRUE(grid_end.exited) << grid_end.message;
    const bool grid_message = grid_end.message == "Could not read worksheet: " + out_of_memory ||
                              grid_end.message == "Could not open workbook: " + out_of_memory;
    EXPECT_TRUE(grid_message) << grid_end.message;

}

TEST(ImportBounds, RunningOutOfMemoryEndsAnXmltvImportWithAMessage) {
#ifdef TOLVANE_UNDER_ASAN
    GTEST_SKIP() << "an AddressSanitizer build runs without an address-space limit";
#endif
    TempFolder folder;
    // Listings with long descriptions: some 40 MB of events.
    const auto listings = folder.file("listings.xml");
    {
        std::ofstream xml(listings, std::ios::binary);
        xml << "<tv>\n";
        const std::string description(1000, 'd');
        for (int i = 0; i < 40000; ++i) {
            const int day = 1 + i / 1440 % 28, minute = i % 1440;
            char times[80];
            std::snprintf(times, sizeof times, "start=\"202609%02d%02d%02d00 +0000\" stop=\"202609%02d%02d%02d30 +0000\"",
                          day, minute / 60, minute % 60, day, minute / 60, minute % 60);
            xml << "<programme " << times << "><title>Show " << i << "</title><desc>" << description
                << "</desc></programme>\n";
        }
        xml << "</tv>\n";
    }
    const ChildEnd xmltv_end = import_in_child(ImportRequest{listings, "XMLTV", 2026, 9, "KTVN"}, 16 * kMiB);
    EXPECT_TRUE(xmltv_end.exited) << xmltv_end.message;
    EXPECT_EQ(xmltv_end.message, "Could not read XMLTV file: " + platform::error_text(ENOMEM));

    // The same imports without the limit succeed.
    EXPECT_EQ(import_in_child(ImportRequest{listings, "XMLTV", 2026, 9, "KTVN"}, 4096 * kMiB).message, "imported");
}

}  // namespace
}  // namespace tolvane

#endif  // _WIN32
