// The operations log: line form, the 100 recent lines, the file's tail at start-up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/operations_log.h"
#include "config/storage_paths.h"
#include "state/app_state.h"
#include "storage_test_env.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::StorageTest;

class LogTest : public StorageTest {};

TEST_F(LogTest, LineIsLocalTimeTwoSpacesAndMessage) {
    setenv("TZ", "CST6CDT,M3.2.0,M11.1.0", 1);  // UTC-5 in September
    tzset();
    AppState state;
    log_operation(state, "SETTINGS SAVED");
    ASSERT_EQ(state.recent_operations.size(), 1u);
    EXPECT_EQ(state.recent_operations[0], "2026-09-01 09:03:27  SETTINGS SAVED");
    EXPECT_EQ(read_all(operations_log_path()), "2026-09-01 09:03:27  SETTINGS SAVED\n");
}

TEST_F(LogTest, AppendsWithoutTruncatingAndKeepsLastLineWithoutBreak) {
    write_all(operations_log_path(), "old line without break");
    AppState state;
    log_operation(state, std::string("BACKUP EXPORTED — /x.json"));
    EXPECT_EQ(read_all(operations_log_path()),
              "old line without break2026-09-01 14:03:27  BACKUP EXPORTED — /x.json\n");
}

TEST_F(LogTest, LineBreaksAndControlCharactersCannotForgeLines) {
    struct Case {
        std::string message;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"BACKUP FAILED — bad\n2026-01-01 00:00:00  SETTINGS SAVED", "BACKUP FAILED — bad 2026-01-01 00:00:00  SETTINGS SAVED"},
        {"A\r\nB", "A  B"},
        {"A\rB", "A B"},
        {"tab\there", "tab here"},
        {std::string("nul\0x", 5), "nul x"},
        {"del\x7f", "del "},
        {"next\xc2\x85line", "next line"},          // U+0085 NEXT LINE
        {"caf\xc3\xa9 — ok", "caf\xc3\xa9 — ok"},  // ordinary UTF-8 stays
        {"bad\xff", "bad\xef\xbf\xbd"},            // invalid byte cannot spoil the file
    };
    AppState state;
    std::string expected_file;
    for (const auto& c : cases) {
        log_operation(state, c.message);
        EXPECT_EQ(state.recent_operations.back(), "2026-09-01 14:03:27  " + c.expected);
        expected_file += "2026-09-01 14:03:27  " + c.expected + "\n";
    }
    EXPECT_EQ(read_all(operations_log_path()), expected_file);
    EXPECT_EQ(load_operation_log().size(), cases.size());
}

TEST_F(LogTest, RecentListKeepsNewestHundredWhileFileKeepsAll) {
    AppState state;
    for (int i = 1; i <= 101; ++i) log_operation(state, "LINE " + std::to_string(i));
    ASSERT_EQ(state.recent_operations.size(), 100u);
    EXPECT_EQ(state.recent_operations.front(), "2026-09-01 14:03:27  LINE 2");
    EXPECT_EQ(state.recent_operations.back(), "2026-09-01 14:03:27  LINE 101");
    const std::string file = read_all(operations_log_path());
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 101);
}

TEST_F(LogTest, UnwritableLogStillShowsTheLine) {
    fs::create_directories(operations_log_path());  // a folder where the file should be
    AppState state;
    log_operation(state, "SETTINGS SAVED");
    EXPECT_EQ(state.recent_operations.size(), 1u);
}

TEST_F(LogTest, LoadTakesLastHundredLinesInOrder) {
    std::string text;
    for (int i = 1; i <= 250; ++i) text += "line " + std::to_string(i) + "\r\n";
    write_all(operations_log_path(), text);
    const auto lines = load_operation_log();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "line 151");
    EXPECT_EQ(lines.back(), "line 250");
}

TEST_F(LogTest, LoadSplitsLinesAsWritten) {
    struct Case {
        std::string file;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\nb\rc\n", {"a", "b\rc"}},
        {"", {}},
        {"bad \xff byte\n", {}},  // not UTF-8: nothing shown
    };
    for (const auto& c : cases) {
        write_all(operations_log_path(), c.file);
        EXPECT_EQ(load_operation_log(), c.lines) << c.file;
    }
    fs::remove(operations_log_path());
    EXPECT_TRUE(load_operation_log().empty());
}

}  // namespace
}  // namespace tolvane
