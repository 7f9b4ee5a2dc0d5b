/*
 * Reads JSON text one value at a time from the cursor pos_ into typed C++ members. Failures read
 * "{description} at line L column C". Scalars come through read_string, read_bool and the unsigned
 * readers, and lists through begin_list, next_list_element and end_list. read_record accepts a
 * record either as an object keyed by field name or as a list in field order, and dispatches each
 * field through the RecordShape table. Each container entered takes one unit of remaining_depth_
 * and gives it back on a successful exit, so nesting too deep fails instead of going on. The first
 * failure text recorded is kept; later fail calls leave it as it is.
 */
#include "config/json_reader.h"

#include <algorithm>
#include <limits>

namespace tolvane::json {
namespace {

// End-of-input texts, chosen by what was being parsed when the text ran out.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A text as the failure texts quote it: in quotation marks, with quotation mark,
// reverse solidus and control characters escaped.
std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        std::uint32_t cp = c;
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            if (c1 >= 0x80 && c1 <= 0x9F) {  // C1 control characters
                cp = c1;
                ++i;
            }
        }
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F && (cp == 0x7F || c == 0xC2))) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u{";
            if (cp >= 0x10) out += hex[cp >> 4];
            out += hex[cp & 0xF];
            out += '}';
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string unexpected_text_of_number(std::uint64_t u) { return "integer `" + std::to_string(u) + "`"; }

}  // namespace

// ---------------------------------------------------------------- positions, failures

int Reader::peek() const {
    // -1 marks the end of the text; other bytes come back as 0..255, so they never collide with
    // it.
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

int Reader::skip_whitespace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++pos_;
    }
    return peek();
}

// One past the current byte, capped at the text's end, so fail_peek reports a 1-based column for
// the byte in view.
std::size_t Reader::peek_index() const { return std::min(text_.size(), pos_ + 1); }

bool Reader::fail_at(std::size_t index, std::string_view description) {
    // Only the first failure is kept, so a caller failing after its callee already failed does not
    // overwrite the more precise text.
    if (failed()) return false;
    const std::string_view before = text_.substr(0, index);
    const std::size_t last_lf = before.rfind('\n');
    const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
    std::size_t line = 1;
    for (std::size_t i = 0; i < line_start; ++i)
        if (text_[i] == '\n') ++line;
    error_ = std::string(description) + " at line " + std::to_string(line) + " column " +
             std::to_string(index - line_start);
    return false;
}

bool Reader::fail_here(std::string_view description) { return fail_at(pos_, description); }
bool Reader::fail_peek(std::string_view description) { return fail_at(peek_index(), description); }

// The value at the current position has the wrong kind: describe what it is.
bool Reader::fail_invalid_type_peek(std::string_view expected) {
    std::string found;
    switch (peek()) {
        case 'n':
            // The offending scalar is parsed and consumed, so fail_here below points just past it;
            // if the literal itself is malformed, that parse's failure is returned instead.
            ++pos_;
            if (!parse_ident("ull")) return false;
            found = "null";
            break;
        case 't':
            ++pos_;
            if (!parse_ident("rue")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            ++pos_;
            if (!parse_ident("alse")) return false;
            found = "boolean `false`";
            break;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
            // A leading minus is consumed here and passed on as the sign, as read_unsigned does.
            const bool positive = peek() != '-';
            if (!positive) ++pos_;
            Number n;
            if (!parse_number(positive, n)) return false;
            if (n.kind == Number::U64) found = unexpected_text_of_number(n.u);
            else if (n.kind == Number::I64) found = "integer `" + std::to_string(n.i) + "`";
            else found = "floating point `" + float_text(n.f) + "`";
            break;
        }
        case '"': {
            ++pos_;
            std::string s;
            if (!parse_str(s)) return false;
            found = "string " + quoted_text(s);
            break;
        }
        // A list or a map is not consumed: the reader stops at its opening bracket,
        // which the position counts.
        case '[': return fail_peek("invalid type: sequence, expected " + std::string(expected));
        case '{': return fail_peek("invalid type: map, expected " + std::string(expected));
        default: return fail_peek("expected value");
    }
    // Expecting a string and finding 12 gives "invalid type: integer `12`, expected a string".
    return fail_here("invalid type: " + found + ", expected " + std::string(expected));
}

// ---------------------------------------------------------------- values by kind

bool Reader::read_string_value(std::string& out, std::string_view expected) {
    const int c = skip_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '"') return fail_invalid_type_peek(expected);
    ++pos_;
    return parse_str(out);
}

bool Reader::read_string(std::string& out) { return read_string_value(out, "a string"); }

bool Reader::read_bool(bool& out) {
    const int c = skip_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    // Only the lowercase literals true and false are accepted; anything else is described as the
    // wrong type.
    if (c == 't') {
        ++pos_;
        if (!parse_ident("rue")) return false;
        out = true;
        return true;
    }
    if (c == 'f') {
        ++pos_;
        if (!parse_ident("alse")) return false;
        out = false;
        return true;
    }
    return fail_invalid_type_peek("a boolean");
}

bool Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    const int c = skip_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    Number n;
    if (c == '-') {
        ++pos_;
        if (!parse_number(false, n)) return false;
    } else if (is_digit(c)) {
        if (!parse_number(true, n)) return false;
    } else {
        return fail_invalid_type_peek(expected);
    }
    const std::string tail = ", expected " + std::string(expected);
    // Only a non-negative integer up to max is accepted. For example, 300 for a u8 gives "invalid
    // value: integer `300`, expected u8". A negative integer is an invalid value, and a
    // floating-point number is an invalid type.
    switch (n.kind) {
        case Number::U64:
            if (n.u > max) return fail_here("invalid value: " + unexpected_text_of_number(n.u) + tail);
            out = n.u;
            return true;
        case Number::I64:
            return fail_here("invalid value: integer `" + std::to_string(n.i) + "`" + tail);
        case Number::F64:
            return fail_here("invalid type: floating point `" + float_text(n.f) + "`" + tail);
    }
    return false;
}

bool Reader::read_u8(std::uint8_t& out) {
    std::uint64_t v = 0;
    if (!read_unsigned(v, 0xFF, "u8")) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

bool Reader::read_u16(std::uint16_t& out) {
    std::uint64_t v = 0;
    if (!read_unsigned(v, 0xFFFF, "u16")) return false;
    out = static_cast<std::uint16_t>(v);
    return true;
}

bool Reader::read_u32(std::uint32_t& out) {
    std::uint64_t v = 0;
    if (!read_unsigned(v, 0xFFFFFFFFu, "u32")) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool Reader::read_u64(std::uint64_t& out) {
    return read_unsigned(out, std::numeric_limits<std::uint64_t>::max(), "u64");
}

bool Reader::read_optional_u16(std::optional<std::uint16_t>& out) {
    // null clears the optional; any other value must be a valid u16.
    if (skip_whitespace() == 'n') {
        ++pos_;
        if (!parse_ident("ull")) return false;
        out.reset();
        return true;
    }
    std::uint16_t v = 0;
    if (!read_u16(v)) return false;
    out = v;
    return true;
}

// ---------------------------------------------------------------- containers

bool Reader::enter_nesting() {
    // The limit is counted down before the bracket is consumed, so the failure points at the
    // bracket; each successful exit adds the unit back.
    if (--remaining_depth_ == 0) return fail_peek("recursion limit exceeded");
    ++pos_;
    return true;
}

// Walks over a value without storing it, for keys a record does not know; nested containers take
// the same depth limit.
bool Reader::skip_value() {
    const int c = skip_whitespace();
    switch (c) {
        case -1: return fail_peek(kEofValue);
        case 'n': ++pos_; return parse_ident("ull");
        case 't': ++pos_; return parse_ident("rue");
        case 'f': ++pos_; return parse_ident("alse");
        // A number after a minus sign and one starting with a digit both go to ignore_number; the
        // minus is consumed first.
        case '-': ++pos_; return ignore_number();
        case '"': ++pos_; return ignore_str();
        case '[': {
            if (!enter_nesting()) return false;
            int next = skip_whitespace();
            if (next < 0) return fail_peek(kEofList);
            if (next != ']') {
                for (;;) {
                    if (!skip_value()) return false;
                    next = skip_whitespace();
                    if (next == ',') {
                        ++pos_;
                        continue;
                    }
                    if (next == ']') break;
                    // Running out of text inside the list reports EOF rather than a missing
                    // separator.
                    return fail_peek(next < 0 ? kEofList : "expected `,` or `]`");
                }
            }
            ++pos_;
            ++remaining_depth_;
            return true;
        }
        case '{': {
            if (!enter_nesting()) return false;
            int next = skip_whitespace();
            if (next < 0) return fail_peek(kEofObject);
            if (next != '}') {
                for (;;) {
                    next = skip_whitespace();
                    // Keys are skipped like strings; a missing key, colon or separator fails at
                    // the byte in view.
                    if (next != '"') return fail_peek(next < 0 ? kEofObject : "key must be a string");
                    ++pos_;
                    if (!ignore_str()) return false;
                    next = skip_whitespace();
                    if (next != ':') return fail_peek(next < 0 ? kEofObject : "expected `:`");
                    ++pos_;
                    if (!skip_value()) return false;
                    next = skip_whitespace();
                    if (next == ',') {
                        ++pos_;
                        continue;
                    }
                    if (next == '}') break;
                    return fail_peek(next < 0 ? kEofObject : "expected `,` or `}`");
                }
            }
            ++pos_;
            ++remaining_depth_;
            return true;
        }
        default:
            if (is_digit(c)) return ignore_number();
            return fail_peek("expected value");
    }
}

bool Reader::finish() {
    if (failed()) return false;
    // Anything but whitespace after the top-level value is an error; a reader that already failed
    // keeps its first text.
    if (skip_whitespace() >= 0) return fail_peek("trailing characters");
    return true;
}

bool Reader::begin_list() {
    const int c = skip_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '[') return fail_invalid_type_peek("a sequence");
    // The depth unit taken here is given back by end_list.
    return enter_nesting();
}

// first is true until the first element is seen; more tells whether an element follows, with the
// cursor on it. A comma is consumed only between elements: "[1 2]" fails with "expected `,` or
// `]`", and "[1,]" with "trailing comma".
bool Reader::next_list_element(bool& first, bool& more) {
    int c = skip_whitespace();
    more = false;
    // The closing bracket is left unconsumed; end_seq takes it.
    if (c == ']') return true;
    if (c == ',' && !first) {
        ++pos_;
        c = skip_whitespace();
    } else if (c < 0) {
        return fail_peek(kEofList);
    } else if (first) {
        first = false;
    } else {
        return fail_peek("expected `,` or `]`");
    }
    if (c == ']') return fail_peek("trailing comma");
    if (c < 0) return fail_peek(kEofValue);
    more = true;
    return true;
}

bool Reader::end_seq(bool report) {
    const int c = skip_whitespace();
    if (c == ']') {
        ++pos_;
        return true;
    }
    // With report false the caller already has its failure or a pending record problem, so nothing
    // is recorded here.
    if (!report) return false;
    if (c == ',') {
        ++pos_;
        // The byte after the comma decides the text: a two-field record given "[1,2,]" gets
        // "trailing comma", and given "[1,2,3]" gets "trailing characters".
        return fail_peek(skip_whitespace() == ']' ? "trailing comma" : "trailing characters");
    }
    return fail_peek(c < 0 ? kEofList : "trailing characters");
}

bool Reader::end_map(bool report) {
    const int c = skip_whitespace();
    if (c == '}') {
        ++pos_;
        return true;
    }
    if (!report) return false;
    if (c == ',') return fail_peek("trailing comma");
    return fail_peek(c < 0 ? kEofObject : "trailing characters");
}

bool Reader::end_list(bool ok) {
    // A failed list body returns at once, so the body's own failure text stands.
    if (!ok) return false;
    ++remaining_depth_;
    return end_seq(true);
}

// ---------------------------------------------------------------- records

Reader::Visit Reader::visit_map(const RecordShape& shape, void* out, std::string& custom) {
    // One flag per declared field catches repeats and, after the closing brace, missing required
    // fields.
    std::vector<bool> seen(shape.count, false);
    bool first = true;
    for (;;) {
        int c = skip_whitespace();
        if (c == '}') break;
        if (c == ',' && !first) {
            ++pos_;
            c = skip_whitespace();
        } else if (c < 0) {
            fail_peek(kEofObject);
            return Visit::Failed;
        } else if (first) {
            first = false;
        } else {
            fail_peek("expected `,` or `}`");
            return Visit::Failed;
        }
        if (c != '"') {
            // Only reached right after a comma: '}' there is a trailing comma, and the end of text
            // is an EOF inside a value.
            fail_peek(c == '}' ? "trailing comma" : c < 0 ? kEofValue : "key must be a string");
            return Visit::Failed;
        }
        ++pos_;
        std::string key;
        if (!parse_str(key)) return Visit::Failed;
        // Fields are found by a linear search of the table; an unknown key leaves index at count
        // and its value is skipped.
        std::size_t index = shape.count;
        for (std::size_t i = 0; i < shape.count; ++i) {
            if (shape.key_at(shape.fields, i) == key) {
                index = i;
                break;
            }
        }
        if (index < shape.count) {
            if (seen[index]) {
                // A repeated known key stops the visit as a record problem, which read_record
                // reports after it looks for the closing brace.
                custom = "duplicate field `" + key + "`";
                return Visit::Custom;
            }
            seen[index] = true;
        }
        c = skip_whitespace();
        if (c != ':') {
            fail_peek(c < 0 ? kEofObject : "expected `:`");
            return Visit::Failed;
        }
        ++pos_;
        const bool ok = index < shape.count ? shape.read_at(shape.fields, index, *this, out) : skip_value();
        if (!ok) return Visit::Failed;
    }
    // Required fields are checked only once the whole object is read, so the first missing one in
    // table order is named.
    for (std::size_t i = 0; i < shape.count; ++i) {
        if (!seen[i] && shape.required_at(shape.fields, i)) {
            custom = "missing field `" + std::string(shape.key_at(shape.fields, i)) + "`";
            return Visit::Custom;
        }
    }
    return Visit::Ok;
}

Reader::Visit Reader::visit_seq(const RecordShape& shape, void* out, std::string& custom) {
    bool first = true;
    // Elements map to fields by position. When the list ends early, optional fields left over keep
    // their values, and the first required one gives the length failure. For example,
    // TolvaneBackup given 2 values yields "invalid length 2, expected struct TolvaneBackup with 6
    // elements".
    for (std::size_t i = 0; i < shape.count; ++i) {
        bool more = false;
        if (!next_list_element(first, more)) return Visit::Failed;
        if (!more) {
            if (shape.required_at(shape.fields, i)) {
                custom = "invalid length " + std::to_string(i) + ", expected struct " +
                         std::string(shape.name) + " with " + std::to_string(shape.count) +
                         (shape.count == 1 ? " element" : " elements");
                return Visit::Custom;
            }
            continue;  // keeps its default
        }
        // Values past the last field are not read here; end_seq then reports them as trailing
        // characters.
        if (!shape.read_at(shape.fields, i, *this, out)) return Visit::Failed;
    }
    return Visit::Ok;
}

bool Reader::read_record(const RecordShape& shape, void* out) {
    const int c = skip_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    // A record may come as an object or as a list; any other value is a type failure naming the
    // struct.
    if (c != '{' && c != '[') return fail_invalid_type_peek("struct " + std::string(shape.name));
    const bool is_map = c == '{';
    if (!enter_nesting()) return false;
    std::string custom;
    const Visit visit = is_map ? visit_map(shape, out, custom) : visit_seq(shape, out, custom);
    // The closing bracket is looked for even after a problem: a problem found by the
    // record itself (missing, repeated or too few values) is reported where it stops.
    const bool closed = is_map ? end_map(visit == Visit::Ok) : end_seq(visit == Visit::Ok);
    ++remaining_depth_;
    // A record problem is reported where the attempt to close left the cursor, for example just
    // past the '}' when a required field is missing.
    if (visit == Visit::Custom) return fail_here(custom);
    // A Failed visit already recorded its text, so only false is left to return.
    return visit == Visit::Ok && closed;
}

}  // namespace tolvane::json
