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
    // tzset makes the C library read the new TZ. The other tests in this file record the same
    // instant as 14:03:27, so this expectation shows that the line is written in local time.
    setenv("TZ", "CST6CDT,M3.2.0,M11.1.0", 1);  // UTC-5 in September
    tzset();
    AppState state;
    log_operation(state, "SETTINGS SAVED");
    ASSERT_EQ(state.recent_operations.size(), 1u);
    EXPECT_EQ(state.recent_operations[0], "2026-09-01 09:03:27  SETTINGS SAVED");
    EXPECT_EQ(read_all(operations_log_path()), "2026-09-01 09:03:27  SETTINGS SAVED\n");
}

// The existing file has no final line break, and the new line is appended straight after it. This
// shows the file is opened for appending and is neither rewritten nor given a break first.
TEST_F(LogTest, AppendsWithoutTruncatingAndKeepsLastLineWithoutBreak) {
    write_all(operations_log_path(), "old line without break");
    AppState state;
    log_operation(state, std::string("BACKUP EXPORTED — /x.json"));
    EXPECT_EQ(read_all(operations_log_path()),
              "old line without break2026-09-01 14:03:27  BACKUP EXPORTED — /x.json\n");
}

// Each message must come out as exactly one line. Every line break or control character, including
// NEXT LINE, becomes one space, and CRLF becomes two. An invalid byte becomes U+FFFD, so the file
// stays UTF-8 and load_operation_log reads back one line per case.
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

// A directory at the log path makes the file write fail, yet log_operation must still add the line
// to recent_operations.
TEST_F(LogTest, UnwritableLogStillShowsTheLine) {
    fs::create_directories(operations_log_path());  // a folder where the file should be
    AppState state;
    log_operation(state, "SETTINGS SAVED");
    EXPECT_EQ(state.recent_operations.size(), 1u);
}

// CRLF endings are stripped, and of the 250 lines only the last 100, 151 to 250, are returned,
// oldest first.
TEST_F(LogTest, LoadTakesLastHundredLinesInOrder) {
    std::string text;
    for (int i = 1; i <= 250; ++i) text += "line " + std::to_string(i) + "\r\n";
    write_all(operations_log_path(), text);
    const auto lines = load_operation_log();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "line 151");
    EXPECT_EQ(lines.back(), "line 250");
}

// A missing final break still ends a line and empty lines are kept. A lone CR stays inside its
// line. An empty file gives no lines, and so does a file that is not valid UTF-8.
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

// The tail is read backwards in pieces; whatever the lengths of the lines and where
// the pieces fall, the result is the last 100 lines of the whole file.
TEST_F(LogTest, TailMatchesTheLastLinesOfTheWholeFile) {
    // Builds the reference result from the whole text. It splits on LF, drops a CR only when it
    // sits directly before an LF, keeps a final line that has no break, adds no empty line after a
    // final break, and then keeps the last 100 lines.
    auto whole_file_lines = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t end = text.find('\n', begin);
            const bool has_break = end != std::string::npos;
            if (!has_break) end = text.size();
            std::size_t stop = end;
            if (has_break && stop > begin && text[stop - 1] == '\r') --stop;
            lines.push_back(text.substr(begin, stop - begin));
            begin = has_break ? end + 1 : text.size();
        }
        if (lines.size() > 100) lines.erase(lines.begin(), lines.end() - 100);
        return lines;
    };
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t below) {
        // A fixed-seed linear congruential generator makes every run build the same files. The low
        // 8 bits are shifted away because they repeat with short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    struct Shape {
        int lines;
        std::uint32_t longest;  // line length drawn from 0 .. longest-1
    } shapes[] = {{0, 1}, {1, 10}, {99, 50}, {100, 50}, {101, 50}, {150, 3000}, {400, 700},
                  {120, 70000}, {5, 200000}, {1000, 2}};
    for (const auto& shape : shapes) {
        for (const char* ending : {"\n", "\r\n", ""}) {
            std::string text;
            for (int i = 0; i < shape.lines; ++i) {
                const char* pieces[] = {"é", "-", "x"};  // multi-byte characters across piece edges
                const char* piece = pieces[next(3)];
                text += std::to_string(i) + " ";
                for (std::uint32_t n = next(shape.longest); n > 0; --n) text += piece;
                // Every line but the last gets a break. The last line gets one only when the
                // ending is not empty, and with the empty ending the other lines use LF.
                if (i + 1 < shape.lines || ending[0] != '\0') text += (ending[0] != '\0' ? ending : "\n");
            }
            write_all(operations_log_path(), text);
            EXPECT_EQ(load_operation_log(), whole_file_lines(text))
                << shape.lines << " lines up to " << shape.longest << " bytes, ending " << (ending[0] ? "LF" : "none");
        }
    }
    // A line feed exactly where a 64 KiB piece begins, and one exactly where it ends.
    for (std::size_t filler : {65536u - 5u, 65536u - 6u, 65536u - 4u}) {
        std::string text = std::string(filler, 'a') + "\n";
        for (int i = 0; i < 100; ++i) text += "b\n";
        // Puts a line feed on the byte just before the final 65536 bytes. For filler 65531 the
        // text is 65732 bytes long, and byte 195 becomes the line feed.
        text.replace(text.size() - 65536 - 1, 1, "\n");
        write_all(operations_log_path(), text);
        EXPECT_EQ(load_operation_log(), whole_file_lines(text)) << filler;
    }
}

// Bytes before the tail are not read, so damage there no longer hides the log.
TEST_F(LogTest, DamageBeforeTheTailDoesNotHideRecentLines) {
    // The invalid byte sits in the first of 101 lines, outside the last 100. The tail is therefore
    // still shown, unlike the file that is damaged near its end.
    std::string text = "bad \xff byte\n";
    for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
    write_all(operations_log_path(), text);
    const auto lines = load_operation_log();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "line 1");
}

}  // namespace
}  // namespace tolvane
