#pragma once
// Streaming JSON reader that binds stored records in one pass.
//
// Every failure is one text: the description of the first problem in text order,
// followed by " at line {} column {}". The line counts from 1; the column counts the
// bytes of that line up to and including the byte at which the reader stopped.
// Descriptions follow one fixed vocabulary ("EOF while parsing a value",
// "invalid type: integer `1`, expected a boolean", "missing field `sites`", ...).
//
// How to bind a record (example: a row of four texts):
//
//   struct EventRecord { std::string start, end, title, description; };
//
//   bool read_event_record(json::Reader& r, EventRecord& out) {
//       static const json::Field<EventRecord> fields[] = {
//           {"start", true, [](json::Reader& r, EventRecord& e) { return r.read_string(e.start); }},
//           {"end", true, [](json::Reader& r, EventRecord& e) { return r.read_string(e.end); }},
//           {"title", true, [](json::Reader& r, EventRecord& e) { return r.read_string(e.title); }},
//           {"description", true,
//            [](json::Reader& r, EventRecord& e) { return r.read_string(e.description); }},
//       };
//       return json::read_record(r, "EventRecord", fields, out);
//   }
//
//   // A whole text holding a list of them:
//   Result<std::vector<EventRecord>> rows = json::read_text<std::vector<EventRecord>>(
//       text, [](json::Reader& r, std::vector<EventRecord>& v) {
//           return r.read_list(v, read_event_record);
//       });
//
// Record rules applied by read_record: the value must be an object (or an array of
// the values in field order); undefined keys are skipped (their values must still be
// well-formed JSON); a defined key seen twice fails with "duplicate field `k`" when
// the second key is reached; the first absent required field in table order fails
// with "missing field `k`" at the closing brace; absent optional fields keep the
// value `out` already holds, so pass a record holding its defaults. An array that
// ends before a required field fails with "invalid length i, expected struct Name
// with N elements".
//
// All read functions return false on failure; the failure is then in error() and
// the reader must not be used further except to call error().

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tolvane::json {

class Reader;

template <class T>
struct Field {
    std::string_view key;
    bool required;
    bool (*read)(Reader&, T&);
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The failure text with its position (empty while nothing failed).
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }

    // Values by kind. The expected kinds in failure texts are "a string",
    // "a boolean", "u8", "u16", "u32" and "u64".
    bool read_string(std::string& out);
    bool read_bool(bool& out);
    bool read_u8(std::uint8_t& out);
    bool read_u16(std::uint16_t& out);
    bool read_u32(std::uint32_t& out);
    bool read_u64(std::uint64_t& out);
    // null, or a 16-bit integer.
    bool read_optional_u16(std::optional<std::uint16_t>& out);

    // A string turned into a value by `parse`; parse's failure text gets the position
    // just after the string. A value that is not a string fails as an invalid type
    // with `expected` (for example "Weekday").
    template <class T>
    bool read_string_as(T& out, std::string_view expected, Result<T> (*parse)(std::string_view)) {
        std::string text;
        if (!read_string_value(text, expected)) return false;
        Result<T> parsed = parse(text);
        if (!parsed.ok()) return fail_here(parsed.error());
        out = std::move(parsed.value());
        return true;
    }

    // A JSON array, each element read by `read_element` into a new element.
    template <class T>
    bool read_list(std::vector<T>& out, bool (*read_element)(Reader&, T&)) {
        out.clear();
        if (!begin_list()) return false;
        bool first = true;
        bool more = false;
        while (next_list_element(first, more) && more) {
            T element{};
            if (!read_element(*this, element)) return end_list(false);
            out.push_back(std::move(element));
        }
        return end_list(!failed());
    }

    // Reads and drops any well-formed value.
    bool skip_value();

    // After the root value: only whitespace may follow.
    bool finish();

    // Binds a record; see the top of this file. `count` fields, looked up through
    // the callbacks so that one routine serves every record type.
    struct RecordShape {
        std::string_view name;
        std::size_t count;
        const void* fields;
        std::string_view (*key_at)(const void* fields, std::size_t i);
        bool (*required_at)(const void* fields, std::size_t i);
        bool (*read_at)(const void* fields, std::size_t i, Reader& reader, void* out);
    };
    bool read_record(const RecordShape& shape, void* out);

private:
    struct Number {
        enum Kind { U64, I64, F64 } kind = U64;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };

    int peek() const;
    int skip_whitespace();
    std::size_t peek_index() const;

    bool fail_at(std::size_t index, std::string_view description);
    bool fail_here(std::string_view description);        // at the byte last read
    bool fail_peek(std::string_view description);        // at the byte looked at
    bool fail_invalid_type_peek(std::string_view expected);

    bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
    bool read_string_value(std::string& out, std::string_view expected);
    bool parse_ident(std::string_view rest);
    bool parse_number(bool positive, Number& out);
    bool parse_long_integer(bool positive, std::uint64_t significand, double& out);
    bool parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent, double& out);
    bool parse_exponent(bool positive, std::uint64_t significand, std::int32_t exponent, double& out);
    bool f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent, double& out);
    bool parse_str(std::string& out);
    bool parse_escape(std::string& out);
    bool decode_hex_escape(std::uint16_t& out);
    bool ignore_number();
    bool ignore_str();

    bool enter_nesting();
    bool begin_list();
    bool next_list_element(bool& first, bool& more);
    bool end_list(bool ok);
    bool end_seq(bool report);
    bool end_map(bool report);

    enum class Visit { Ok, Failed, Custom };
    Visit visit_map(const RecordShape& shape, void* out, std::string& custom);
    Visit visit_seq(const RecordShape& shape, void* out, std::string& custom);

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = 128;
    std::string error_;
};

template <class T, std::size_t N>
bool read_record(Reader& reader, std::string_view name, const Field<T> (&fields)[N], T& out) {
    const Reader::RecordShape shape{
        name,
        N,
        fields,
        [](const void* f, std::size_t i) { return static_cast<const Field<T>*>(f)[i].key; },
        [](const void* f, std::size_t i) { return static_cast<const Field<T>*>(f)[i].required; },
        [](const void* f, std::size_t i, Reader& r, void* o) {
            return static_cast<const Field<T>*>(f)[i].read(r, *static_cast<T*>(o));
        },
    };
    return reader.read_record(shape, &out);
}

// Reads a complete text: one root value read by `read` (into a default value),
// then only whitespace.
template <class T>
Result<T> read_text(std::string_view text, bool (*read)(Reader&, T&)) {
    Reader reader(text);
    T value{};
    if (!read(reader, value) || !reader.finish()) return fail(reader.error());
    return value;
}

// The Display form of a floating-point number in failure texts ("5000.0", "1.5").
std::string float_text(double value);

}  // namespace tolvane::json
