/*
 * Tests the JSON reader and writer that the stored records use. A record binds through a static
 * table of json::Field entries (key, required flag, reader lambda) passed to json::read_record,
 * which takes either an object with keys in any order, or an array whose elements fill the fields
 * in table order. json::read_text parses the whole text and turns the first failure into a message
 * with line and column. The writer tests check escaping, two-space layout and float_text.
 */
#include <gtest/gtest.h>

#include "config/json_reader.h"
#include "config/json_writer.h"

namespace tolvane {
namespace {

// A small record bound the way every stored record is.
struct Row {
    std::string a;
    // The defaults true and 9 remain whenever the optional keys are absent.
    bool b = true;
    std::uint32_t n = 9;
    bool operator==(const Row&) const = default;
};

bool read_row(json::Reader& reader, Row& out) {
    // "a" is required; the other two are optional and keep Row's defaults when missing.
    static const json::Field<Row> fields[] = {
        {"a", true, [](json::Reader& r, Row& row) { return r.read_string(row.a); }},
        {"b", false, [](json::Reader& r, Row& row) { return r.read_bool(row.b); }},
        {"n", false, [](json::Reader& r, Row& row) { return r.read_u32(row.n); }},
    };
    return json::read_record(reader, "Row", fields, out);
}

Result<Row> parse_row(std::string_view text) { return json::read_text<Row>(text, read_row); }

TEST(JsonReader, DecodesStringsAndSkipsUndefinedKeys) {
    struct Case {
        std::string text;
        Row row;
    } cases[] = {
        {R"({"a": "x\u00e9\ud83d\ude00"})", {"x\xC3\xA9\xF0\x9F\x98\x80", true, 9}},
        {R"({"a": "\u0000\u001f\"\\\/\b\f\n\r\t"})", {std::string("\0\x1f\"\\/\b\f\n\r\t", 10), true, 9}},
        {R"({"x": 1e999, "a": "", "y": {"k": [null, true, -0.5E-3, "\ud800"]}, "x": 0})", {"", true, 9}},
        {"\r\n\t {\"n\": 4294967295, \"b\": false, \"a\": \"\"} \n", {"", false, 4294967295u}},
        {R"(["q"])", {"q", true, 9}},
        {R"(["q", false])", {"q", false, 9}},
    };
    for (const Case& c : cases) {
        const Result<Row> r = parse_row(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(*r, c.row) << c.text;
    }
}

TEST(JsonReader, SyntaxFailuresWithPositions) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"a": "\ud83d"})", "unexpected end of hex escape at line 1 column 13"},
        {R"({"a": "\ude00"})", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"({"a": "\ud83d\u0041"})", "lone leading surrogate in hex escape at line 1 column 19"},
        {R"({"a": "\q"})", "invalid escape at line 1 column 9"},
        {R"({"a": "\u12G4"})", "invalid escape at line 1 column 12"},
        {R"({"a": "\u12)", "EOF while parsing a string at line 1 column 11"},
        {"{\"a\": \"x\n\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {R"({"a": "abc)", "EOF while parsing a string at line 1 column 10"},
        {"{\"a\": \"\xFF\"}", "invalid unicode code point at line 1 column 9"},
        {R"({"a": tru)", "EOF while parsing a value at line 1 column 9"},
        {R"({"a": trUe})", "expected ident at line 1 column 9"},
        {R"({"n": 01})", "invalid number at line 1 column 8"},
        {R"({"n": 1.})", "invalid number at line 1 column 9"},
        {R"({"n": 1.)", "EOF while parsing a value at line 1 column 8"},
        {R"({"n": 1e})", "invalid number at line 1 column 9"},
        {R"({"n": 1e999})", "number out of range at line 1 column 11"},
        {R"({"n": -})", "invalid number at line 1 column 8"},
        {R"({"n": 18446744073709551616})", "invalid type: floating point `18446744073709552000.0`, expected u32 at line 1 column 26"},
        {R"({"n": 1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 9"},
        {R"({"n": "a\"b\n"})", "invalid type: string \"a\\\"b\\n\", expected u32 at line 1 column 14"},
        {R"({"n": [1]})", "invalid type: sequence, expected u32 at line 1 column 7"},
        {R"({"b": {}})", "invalid type: map, expected a boolean at line 1 column 7"},
        {R"({"b": x})", "expected value at line 1 column 7"},
        {R"({"x": [1,]})", "expected value at line 1 column 10"},
        {R"({"x": [1 2]})", "expected `,` or `]` at line 1 column 10"},
        {R"({"x": {"k" 1}})", "expected `:` at line 1 column 12"},
        {R"({"x": {1: 2}})", "key must be a string at line 1 column 8"},
        {R"({"x": {"k": 1,}})", "key must be a string at line 1 column 15"},
        {R"({"x": [)", "EOF while parsing a list at line 1 column 7"},
        {R"({1: 2})", "key must be a string at line 1 column 2"},
        {R"({"a": "x",})", "trailing comma at line 1 column 11"},
        {R"({"a": "x" "b"})", "expected `,` or `}` at line 1 column 11"},
        {R"({"a": "x")", "EOF while parsing an object at line 1 column 9"},
        {R"({"a" )", "EOF while parsing an object at line 1 column 5"},
        {R"({"a": )", "EOF while parsing a value at line 1 column 6"},
        {R"({"a": "x"} x)", "trailing characters at line 1 column 12"},
        {R"({"a": "x", "a"  : "y"})", "duplicate field `a` at line 1 column 16"},
        {R"({"a": "x", "n": 1, "a": 5})", "duplicate field `a` at line 1 column 22"},
        {R"({"n": 1, "b": true})", "missing field `a` at line 1 column 19"},
        {R"([])", "invalid length 0, expected struct Row with 3 elements at line 1 column 2"},
        {R"(["q", true, 1, 2])", "trailing characters at line 1 column 16"},
        {R"(["q", true, 1,])", "trailing comma at line 1 column 15"},
        {R"(["q" true])", "expected `,` or `]` at line 1 column 6"},
        {R"(null)", "invalid type: null, expected struct Row at line 1 column 4"},
        {"\n\n", "EOF while parsing a value at line 3 column 0"},
    };
    for (const Case& c : cases) {
        const Result<Row> r = parse_row(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// A row of four texts, bound as the schedule import binds its event-list rows.
struct TextRow {
    std::string start, end, title, description;
    bool operator==(const TextRow&) const = default;
};

bool read_text_row(json::Reader& r, TextRow& out) {
    // All four fields are required, so the array form needs exactly four elements.
    static const json::Field<TextRow> fields[] = {
        {"start", true, [](json::Reader& r, TextRow& e) { return r.read_string(e.start); }},
        {"end", true, [](json::Reader& r, TextRow& e) { return r.read_string(e.end); }},
        {"title", true, [](json::Reader& r, TextRow& e) { return r.read_string(e.title); }},
        {"description", true, [](json::Reader& r, TextRow& e) { return r.read_string(e.description); }},
    };
    return json::read_record(r, "TextRow", fields, out);
}

TEST(JsonReader, ListsOfRecordsInObjectOrArrayForm) {
    // read_list accepts each element in either object or array form within the same list.
    const auto read = [](std::string_view text) {
        return json::read_text<std::vector<TextRow>>(
            text, [](json::Reader& r, std::vector<TextRow>& v) { return r.read_list(v, read_text_row); });
    };
    const Result<std::vector<TextRow>> ok =
        read(R"([{"title": "T", "start": "s", "end": "e", "description": ""}, ["s", "e", "T", ""]])");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[0], (TextRow{"s", "e", "T", ""}));
    EXPECT_EQ((*ok)[1], (*ok)[0]);
    const Result<std::vector<TextRow>> bad = read(R"([["s", "e", "T"]])");
    ASSERT_FALSE(bad.ok());
    // Column 16 is the inner array's closing bracket, where the missing fourth element is found.
    EXPECT_EQ(bad.error(), "invalid length 3, expected struct TextRow with 4 elements at line 1 column 16");
}

TEST(JsonReader, NestingDeeperThan127LevelsFails) {
    // The outer object counts as one level, so nested(126) gives 127 levels and passes;
    // nested(127) fails at its 127th bracket, column 6 + 127 = 133.
    auto nested = [](int depth) {
        return R"({"x": )" + std::string(depth, '[') + std::string(depth, ']') + R"(, "a": ""})";
    };
    EXPECT_TRUE(parse_row(nested(126)).ok()) << parse_row(nested(126)).error();
    const Result<Row> r = parse_row(nested(127));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 133");
}

TEST(JsonReader, FloatTextAlwaysShowsAFraction) {
    // float_text never uses exponent form and always shows a fraction, so 1e20 prints its full
    // digits and 1e-7 prints seven decimal places; 0.1 stays 0.1, and -0.0 keeps its sign.
    EXPECT_EQ(json::float_text(5000.0), "5000.0");
    EXPECT_EQ(json::float_text(0.1), "0.1");
    EXPECT_EQ(json::float_text(1e20), "100000000000000000000.0");
    EXPECT_EQ(json::float_text(1e-7), "0.0000001");
    EXPECT_EQ(json::float_text(-0.0), "-0.0");
    EXPECT_EQ(json::float_text(-1.25), "-1.25");
    EXPECT_EQ(json::float_text(123.456), "123.456");
}

TEST(JsonWriter, EscapesAndLayout) {
    json::Writer w;
    w.begin_object();
    w.key("text");
    w.string(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\0\xC3\xA9", 17));
    w.key("list");
    w.begin_array();
    // The largest u64 value is written exactly, not as a float.
    w.unsigned_integer(18446744073709551615ull);
    w.boolean(false);
    w.null();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.key("empty");
    w.begin_object();
    w.end_object();
    w.end_object();
    // Nested containers indent two spaces per level, while empty ones stay on one line as [] and
    // {}.
    EXPECT_EQ(w.take(),
              "{\n"
              "  \"text\": \"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\u0000\xC3\xA9\",\n"
              "  \"list\": [\n"
              "    18446744073709551615,\n"
              "    false,\n"
              "    null,\n"
              "    []\n"
              "  ],\n"
              "  \"empty\": {}\n"
              "}");
}

}  // namespace
}  // namespace tolvane
