/*
 * Tests split_csv_line and read_csv_records. It covers quote handling, trimming of every field,
 * the header checks and their messages, and how columns are found by name in any case or order. It
 * also covers skipping blank lines, padding short rows, and find_description_column returning an
 * index or nothing.
 */
#include <gtest/gtest.h>

#include "importer/csv_event_list.h"

namespace tolvane {
namespace {

using Fields = std::vector<std::string>;

// A trailing comma yields a final empty field. An empty line yields one empty field, not none. An
// unclosed quote runs to the end of the line.
TEST(SplitCsvLine, QuotingRules) {
    struct Case {
        const char* line;
        Fields expected;
    } cases[] = {
        {"a,b,", {"a", "b", ""}},
        {"", {""}},
        {" a , b ", {"a", "b"}},
        {"\"Smith, John\",\"He said \"\"hi\"\"\"", {"Smith, John", "He said \"hi\""}},
        {"ab\"c,d\"e,f", {"abc,de", "f"}},           // a quote inside a field starts quoting
        {"\"  padded  \",x", {"padded", "x"}},       // trimmed even inside quotes
        {"\"unclosed, runs on", {"unclosed, runs on"}},
        {"\"\",\"\"\"\"", {"", "\""}},
    };
    // The vectors must match in field count as well as in each field.
    for (const auto& c : cases) EXPECT_EQ(split_csv_line(c.line), c.expected) << c.line;
}

// The header is checked in a fixed order: empty text first (whitespace-only counts as empty), then
// Start, then End, then Title or Program. So "Title,Start" fails on End.
TEST(CsvReader, HeaderColumnsAndMessages) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "The CSV file is empty"},
        {" \n\t\r\n", "The CSV file is empty"},
        {"Title,Notes\n", "CSV requires a Start column"},
        {"Title,Start\n", "CSV requires an End column"},
        {"Start,End,Name\n", "CSV requires a Title or Program column"},
    };
    for (const auto& c : cases) {
        auto result = read_csv_records(c.text);
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(CsvReader, FindsColumnsInAnyCaseAndOrder) {
    // Blank lines before the header are skipped, CRLF endings are accepted and "End " matches
    // after trimming. Notes is not a description column, so the record's fourth field is empty.
    // EventRecord is ordered start, end, title, description.
    auto result = read_csv_records("\n\nProgram,START,End ,Notes\r\nShow,s1,e1,n1\r\n");
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ((*result)[0], (EventRecord{"s1", "e1", "Show", ""}));

    // "title" wins over an earlier "program"; the first "description" is taken.
    result = read_csv_records("program,title,start,end,DESCRIPTION,description\nP,T,s,e,D1,D2");
    // Here Title is taken although program comes first, and the first of two description columns,
    // D1, is used.
    ASSERT_TRUE(result.ok());
    EXPECT_EQ((*result)[0], (EventRecord{"s", "e", "T", "D1"}));
}

TEST(CsvReader, RowsSkipBlankLinesAndPadShortOnes) {
    // Empty and whitespace-only lines give no record. A row with only start and end is padded with
    // empty title and description. A last line without a newline is still read.
    auto result = read_csv_records(
        "Start,End,Title,Description\n"
        "s1,e1,\"Law, Order\",\"A \"\"quoted\"\" text\"\n"
        "\n"
        "   \n"
        "s2,e2\n"
        "s3,e3,T3,D3");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result->size(), 3u);
    EXPECT_EQ((*result)[0], (EventRecord{"s1", "e1", "Law, Order", "A \"quoted\" text"}));
    EXPECT_EQ((*result)[1], (EventRecord{"s2", "e2", "", ""}));
    EXPECT_EQ((*result)[2], (EventRecord{"s3", "e3", "T3", "D3"}));
}

TEST(CsvReader, FindDescriptionColumn) {
    // Matching trims and ignores case, so " Description " at index 1 wins over the later exact
    // one. "Desc" is not a prefix match, so the result is empty.
    EXPECT_EQ(find_description_column({"Start", " Description ", "description"}), 1u);
    EXPECT_FALSE(find_description_column({"Start", "Desc"}).has_value());
}

}  // namespace
}  // namespace tolvane
