/*
 * Tests read_event_records_json on a top-level array. Each element is either an object with named
 * fields in any order, or an array of three or four strings in the order start, end, title,
 * description. Unknown object fields are ignored and a missing description becomes empty. Any bad
 * element fails the whole file with a message carrying line and column.
 */
#include <gtest/gtest.h>

#include <string>

#include "importer/event_list_json.h"

namespace tolvane {
namespace {

TEST(EventListJson, ObjectsAndArrays) {
    auto rows = read_event_records_json(
        "[\n"
        "  {\"title\": \"A\", \"end\": \"e1\", \"start\": \"s1\", \"description\": \"d1\"},\n"
        "  {\"start\": \"s2\", \"end\": \"e2\", \"title\": \"B\", \"channel\": \"ignored\"},\n"
        "  [\"s3\", \"e3\", \"C\"],\n"
        "  [\"s4\", \"e4\", \"D\", \"d4\"]\n"
        "]\n");
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0], (EventRecord{"s1", "e1", "A", "d1"}));
    EXPECT_EQ((*rows)[1], (EventRecord{"s2", "e2", "B", ""}));
    EXPECT_EQ((*rows)[2], (EventRecord{"s3", "e3", "C", ""}));
    EXPECT_EQ((*rows)[3], (EventRecord{"s4", "e4", "D", "d4"}));
}

TEST(EventListJson, OneBadElementRejectsTheFile) {
    auto rows = read_event_records_json(
        "[\n"
        "  {\"start\": \"2026-09-01 18:00\", \"end\": \"2026-09-01 19:00\", \"title\": \"A\"},\n"
        "  [\"2026-09-01 19:00\", \"2026-09-01 20:00\", \"B\"],\n"
        "  {\"start\": \"2026-09-01 20:00\", \"end\": \"2026-09-01 21:00\"}\n"
        "]");
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error(), "missing field `title` at line 4 column 58");
}

// These cover a repeated key, a number for a string, a two-element array, a top-level object, text
// after the array and empty input.
TEST(EventListJson, RecordRuleFailures) {
    struct Case {
        const char* text;
        const char* starts_with;
    } cases[] = {
        {"[{\"start\": \"s\", \"start\": \"t\", \"end\": \"e\", \"title\": \"x\"}]", "duplicate field `start` at line 1"},
        {"[{\"start\": \"s\", \"end\": \"e\", \"title\": 5}]", "invalid type: integer `5`, expected a string at line 1"},
        {"[[\"s\", \"e\"]]", "invalid length 2, expected struct EventRecord with 4 elements at line 1"},
        {"{\"start\": \"s\"}", "invalid type: map, expected a sequence at line 1"},
        {"[] []", "trailing characters at line 1"},
        {"", "EOF while parsing a value at line 1"},
    };
    for (const auto& c : cases) {
        auto rows = read_event_records_json(c.text);
        ASSERT_FALSE(rows.ok()) << c.text;
        // rfind with position 0 is a starts-with test, so only the message's prefix is fixed and
        // the column after it is not.
        EXPECT_EQ(rows.error().rfind(c.starts_with, 0), 0u) << rows.error();
    }
}

}  // namespace
}  // namespace tolvane
