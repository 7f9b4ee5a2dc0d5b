#include "config/json_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>

#include "config/text.h"

namespace tolvane::json {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Powers of ten 1e0..1e308, exactly as the double literals round them.
const std::array<double, 309>& pow10_table() {
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        for (int i = 0; i <= 308; ++i) {
            const std::string literal = "1e" + std::to_string(i);
            t[i] = std::strtod(literal.c_str(), nullptr);
        }
        return t;
    }();
    return table;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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

std::string float_text(double value) {
    // The shortest digits that read back as the same value, laid out without an
    // exponent, with ".0" when there is no fraction ("5000.0", "1e20" as
    // "100000000000000000000.0").
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    std::size_t i = 0;
    if (sci[0] == '-') {
        out += '-';
        i = 1;
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (std::size_t k = i; k < e_pos; ++k)
        if (sci[k] != '.') digits += sci[k];
    const int exponent = std::stoi(std::string(sci.substr(e_pos + 1)));
    // value = 0.d1d2d3... * 10^(exponent + 1)
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// ---------------------------------------------------------------- positions, failures

int Reader::peek() const {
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

std::size_t Reader::peek_index() const { return std::min(text_.size(), pos_ + 1); }

bool Reader::fail_at(std::size_t index, std::string_view description) {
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
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default: return fail_peek("expected value");
    }
    return fail_here("invalid type: " + found + ", expected " + std::string(expected));
}

// ---------------------------------------------------------------- literals and numbers

bool Reader::parse_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (pos_ >= text_.size()) return fail_here(kEofValue);
        if (text_[pos_++] != expected) return fail_here("expected ident");
    }
    return true;
}

bool Reader::parse_number(bool positive, Number& out) {
    if (pos_ >= text_.size()) return fail_here(kEofValue);
    const char first = text_[pos_++];
    std::uint64_t significand = 0;
    if (first == '0') {
        if (is_digit(peek())) return fail_peek(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        while (is_digit(peek())) {
            const auto digit = static_cast<std::uint64_t>(peek() - '0');
            if (significand >= max / 10 && (significand > max / 10 || digit > max % 10)) {
                out.kind = Number::F64;
                return parse_long_integer(positive, significand, out.f);
            }
            ++pos_;
            significand = significand * 10 + digit;
        }
    } else {
        return fail_here(kInvalidNumber);
    }
    const int next = peek();
    if (next == '.') {
        out.kind = Number::F64;
        return parse_decimal(positive, significand, 0, out.f);
    }
    if (next == 'e' || next == 'E') {
        out.kind = Number::F64;
        return parse_exponent(positive, significand, 0, out.f);
    }
    if (positive) {
        out.kind = Number::U64;
        out.u = significand;
        return true;
    }
    const auto neg = static_cast<std::int64_t>(0 - significand);
    if (neg >= 0) {  // -0, or below the smallest 64-bit integer
        out.kind = Number::F64;
        out.f = -static_cast<double>(significand);
    } else {
        out.kind = Number::I64;
        out.i = neg;
    }
    return true;
}

bool Reader::parse_long_integer(bool positive, std::uint64_t significand, double& out) {
    std::int32_t exponent = 0;
    for (;;) {
        const int c = peek();
        if (is_digit(c)) {
            ++pos_;
            ++exponent;
        } else if (c == '.') {
            return parse_decimal(positive, significand, exponent, out);
        } else if (c == 'e' || c == 'E') {
            return parse_exponent(positive, significand, exponent, out);
        } else {
            return f64_from_parts(positive, significand, exponent, out);
        }
    }
}

bool Reader::parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before,
                           double& out) {
    ++pos_;  // '.'
    std::int32_t exponent_after = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    while (is_digit(peek())) {
        const auto digit = static_cast<std::uint64_t>(peek() - '0');
        if (significand >= max / 10 && (significand > max / 10 || digit > max % 10)) {
            // Further digits cannot change the value: skip them.
            while (is_digit(peek())) ++pos_;
            const int c = peek();
            if (c == 'e' || c == 'E')
                return parse_exponent(positive, significand, exponent_before + exponent_after, out);
            return f64_from_parts(positive, significand, exponent_before + exponent_after, out);
        }
        ++pos_;
        significand = significand * 10 + digit;
        --exponent_after;
    }
    if (exponent_after == 0) return fail_peek(pos_ < text_.size() ? kInvalidNumber : kEofValue);
    const int c = peek();
    if (c == 'e' || c == 'E')
        return parse_exponent(positive, significand, exponent_before + exponent_after, out);
    return f64_from_parts(positive, significand, exponent_before + exponent_after, out);
}

bool Reader::parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting,
                            double& out) {
    ++pos_;  // 'e'
    bool positive_exp = true;
    if (peek() == '+') {
        ++pos_;
    } else if (peek() == '-') {
        ++pos_;
        positive_exp = false;
    }
    if (pos_ >= text_.size()) return fail_here(kEofValue);
    const char first = text_[pos_++];
    if (!is_digit(first)) return fail_here(kInvalidNumber);
    std::int32_t exp = first - '0';
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    while (is_digit(peek())) {
        ++pos_;
        const int digit = text_[pos_ - 1] - '0';
        if (exp >= max / 10 && (exp > max / 10 || digit > max % 10)) {
            // An exponent beyond 32 bits: zero, or out of range.
            if (significand != 0 && positive_exp) return fail_here("number out of range");
            while (is_digit(peek())) ++pos_;
            out = positive ? 0.0 : -0.0;
            return true;
        }
        exp = exp * 10 + digit;
    }
    std::int64_t final_exp = positive_exp ? std::int64_t{starting} + exp : std::int64_t{starting} - exp;
    final_exp = std::clamp<std::int64_t>(final_exp, std::numeric_limits<std::int32_t>::min(), max);
    return f64_from_parts(positive, significand, static_cast<std::int32_t>(final_exp), out);
}

bool Reader::f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent,
                            double& out) {
    double f = static_cast<double>(significand);
    std::int64_t e = exponent;
    const auto& pow10 = pow10_table();
    for (;;) {
        const std::int64_t magnitude = e < 0 ? -e : e;
        if (magnitude <= 308) {
            if (e >= 0) {
                f *= pow10[static_cast<std::size_t>(magnitude)];
                if (std::isinf(f)) return fail_here("number out of range");
            } else {
                f /= pow10[static_cast<std::size_t>(magnitude)];
            }
            break;
        }
        if (f == 0.0) break;
        if (e >= 0) return fail_here("number out of range");
        f /= 1e308;
        e += 308;
    }
    out = positive ? f : -f;
    return true;
}

bool Reader::ignore_number() {
    // Checks the syntax of a number without computing its value.
    const char first = pos_ < text_.size() ? text_[pos_] : '\0';
    if (pos_ < text_.size()) ++pos_;
    if (first == '0') {
        if (is_digit(peek())) return fail_peek(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
        while (is_digit(peek())) ++pos_;
    } else {
        return fail_here(kInvalidNumber);
    }
    if (peek() == '.') {
        ++pos_;
        bool digit = false;
        while (is_digit(peek())) {
            ++pos_;
            digit = true;
        }
        if (!digit) return fail_peek(kInvalidNumber);
    }
    if (peek() == 'e' || peek() == 'E') {
        ++pos_;
        if (peek() == '+' || peek() == '-') ++pos_;
        const char c = pos_ < text_.size() ? text_[pos_] : '\0';
        if (pos_ < text_.size()) ++pos_;
        if (!is_digit(c)) return fail_here(kInvalidNumber);
        while (is_digit(peek())) ++pos_;
    }
    return true;
}

// ---------------------------------------------------------------- strings

bool Reader::decode_hex_escape(std::uint16_t& out) {
    if (pos_ + 4 > text_.size()) {
        pos_ = text_.size();
        return fail_here(kEofString);
    }
    std::uint16_t n = 0;
    for (int k = 0; k < 4; ++k) {
        const int v = hex_value(text_[pos_++]);
        if (v < 0) return fail_here(kInvalidEscape);
        n = static_cast<std::uint16_t>((n << 4) + v);
    }
    out = n;
    return true;
}

bool Reader::parse_escape(std::string& out) {
    if (pos_ >= text_.size()) return fail_here(kEofString);
    const char ch = text_[pos_++];
    switch (ch) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return fail_here(kInvalidEscape);
    }
    std::uint16_t n1 = 0;
    if (!decode_hex_escape(n1)) return false;
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    if (n1 < 0xD800 || n1 > 0xDBFF) {
        append_utf8(out, n1);
        return true;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (pos_ >= text_.size()) return fail_here(kEofString);
    if (text_[pos_] != '\\') return fail_here("unexpected end of hex escape");
    ++pos_;
    if (pos_ >= text_.size()) return fail_here(kEofString);
    if (text_[pos_] != 'u') return fail_here("unexpected end of hex escape");
    ++pos_;
    std::uint16_t n2 = 0;
    if (!decode_hex_escape(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    append_utf8(out, ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00u)) + 0x10000);
    return true;
}

// After the opening quotation mark; decodes the text up to the closing one.
bool Reader::parse_str(std::string& out) {
    out.clear();
    std::size_t start = pos_;
    for (;;) {
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++pos_;
        }
        if (pos_ >= text_.size()) return fail_here(kEofString);
        const char c = text_[pos_];
        if (c == '"') {
            out.append(text_.substr(start, pos_ - start));
            ++pos_;
            if (!is_valid_utf8(out)) return fail_here("invalid unicode code point");
            return true;
        }
        if (c == '\\') {
            out.append(text_.substr(start, pos_ - start));
            ++pos_;
            if (!parse_escape(out)) return false;
            start = pos_;
            continue;
        }
        ++pos_;
        return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

bool Reader::ignore_str() {
    for (;;) {
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++pos_;
        }
        if (pos_ >= text_.size()) return fail_here(kEofString);
        const char c = text_[pos_++];
        if (c == '"') return true;
        if (c != '\\') return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        if (pos_ >= text_.size()) return fail_here(kEofString);
        switch (text_[pos_++]) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
            case 'u': {
                std::uint16_t n = 0;
                if (!decode_hex_escape(n)) return false;
                break;
            }
            default: return fail_here(kInvalidEscape);
        }
    }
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
    if (--remaining_depth_ == 0) return fail_peek("recursion limit exceeded");
    ++pos_;
    return true;
}

bool Reader::skip_value() {
    const int c = skip_whitespace();
    switch (c) {
        case -1: return fail_peek(kEofValue);
        case 'n': ++pos_; return parse_ident("ull");
        case 't': ++pos_; return parse_ident("rue");
        case 'f': ++pos_; return parse_ident("alse");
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
    if (skip_whitespace() >= 0) return fail_peek("trailing characters");
    return true;
}

bool Reader::begin_list() {
    const int c = skip_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '[') return fail_invalid_type_peek("a sequence");
    return enter_nesting();
}

bool Reader::next_list_element(bool& first, bool& more) {
    int c = skip_whitespace();
    more = false;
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
    if (!report) return false;
    if (c == ',') {
        ++pos_;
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
    if (!ok) return false;
    ++remaining_depth_;
    return end_seq(true);
}

// ---------------------------------------------------------------- records

Reader::Visit Reader::visit_map(const RecordShape& shape, void* out, std::string& custom) {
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
            fail_peek(c == '}' ? "trailing comma" : c < 0 ? kEofValue : "key must be a string");
            return Visit::Failed;
        }
        ++pos_;
        std::string key;
        if (!parse_str(key)) return Visit::Failed;
        std::size_t index = shape.count;
        for (std::size_t i = 0; i < shape.count; ++i) {
            if (shape.key_at(shape.fields, i) == key) {
                index = i;
                break;
            }
        }
        if (index < shape.count) {
            if (seen[index]) {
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
        if (!shape.read_at(shape.fields, i, *this, out)) return Visit::Failed;
    }
    return Visit::Ok;
}

bool Reader::read_record(const RecordShape& shape, void* out) {
    const int c = skip_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '{' && c != '[') return fail_invalid_type_peek("struct " + std::string(shape.name));
    const bool is_map = c == '{';
    if (!enter_nesting()) return false;
    std::string custom;
    const Visit visit = is_map ? visit_map(shape, out, custom) : visit_seq(shape, out, custom);
    // The closing bracket is looked for even after a problem: a problem found by the
    // record itself (missing, repeated or too few values) is reported where it stops.
    const bool closed = is_map ? end_map(visit == Visit::Ok) : end_seq(visit == Visit::Ok);
    ++remaining_depth_;
    if (visit == Visit::Custom) return fail_here(custom);
    return visit == Visit::Ok && closed;
}

}  // namespace tolvane::json
