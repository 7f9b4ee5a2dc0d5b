/*
 * Implements the reader's scalar tokens: keyword literals, numbers, strings, and the display text
 * for floats used in failure texts. parse_number builds a 64-bit significand. When it overflows,
 * or a fraction or exponent follows, control passes through parse_long_integer, parse_decimal and
 * parse_exponent. Each of these ends in f64_from_parts, which scales the significand by a table of
 * powers of ten. parse_str copies runs of plain bytes and decodes escapes through parse_escape and
 * decode_hex_escape. ignore_number and ignore_str check the same syntax without building a value.
 * Every routine advances pos_ and reports failures through fail_here or fail_peek, so the failure
 * position depends on how far pos_ has moved.
 */
#include "config/json_reader.h"

// The scalar tokens of the reader: literals, numbers and strings.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "config/text.h"

namespace tolvane::json {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Powers of ten 1e0..1e308, exactly as the double literals round them.
const std::array<double, 309>& pow10_table() {
    // Each entry is read from its literal by strtod, so it is the correctly rounded double for
    // 10^i, which repeated multiplication need not give. The static local is built once, on the
    // first call.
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

}  // namespace

std::string float_text(double value) {
    // The shortest digits that read back as the same value, laid out without an
    // exponent, with ".0" when there is no fraction ("5000.0", "1e20" as
    // "100000000000000000000.0").
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // Scientific format with no precision gives the shortest round-trip digits. For example,
    // 5000.0 becomes "5e+03" and 1.5 becomes "1.5e+00".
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
    // A value below 1 gets leading zeros: 0.001 ("1e-03") has point -2, giving "0." then "00" then
    // "1".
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

// ---------------------------------------------------------------- literals and numbers

bool Reader::parse_ident(std::string_view rest) {
    // Matches the remaining bytes of a keyword one at a time.
    for (const char expected : rest) {
        if (pos_ >= text_.size()) return fail_here(kEofValue);
        // pos_ is advanced before the comparison, so the failure column lands on the mismatched
        // byte itself.
        if (text_[pos_++] != expected) return fail_here("expected ident");
    }
    return true;
}

// The sign has already been decided by the caller, and pos_ must be at the first digit.
bool Reader::parse_number(bool positive, Number& out) {
    if (pos_ >= text_.size()) return fail_here(kEofValue);
    const char first = text_[pos_++];
    std::uint64_t significand = 0;
    // A leading zero may not be followed by another digit: in "01" the failure points at the '1'.
    if (first == '0') {
        if (is_digit(peek())) return fail_peek(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        while (is_digit(peek())) {
            const auto digit = static_cast<std::uint64_t>(peek() - '0');
            // This is true when significand * 10 + digit would exceed 2^64-1. For example,
            // 1844674407370955161 followed by 6 overflows, and the unread digit is left for
            // parse_long_integer.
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
    // The negation is done in unsigned arithmetic. A significand of 5 wraps to 2^64-5, and the
    // cast gives -5. A significand of 2^63 gives the smallest int64, which is still negative. A
    // significand of 2^63+1 gives a positive value, so that number becomes a double.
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

// Each further integer digit is dropped, but counted as one more power of ten. For example,
// 20000000000000000000 keeps significand 2000000000000000000 with exponent 1, which gives 2e19.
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

// Each fraction digit moves the exponent down by one: "1.25" gives significand 125 and exponent
// -2.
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
    // A '.' needs at least one digit after it. "1." fails with "invalid number" at the next byte,
    // or with the EOF text at the end of the text.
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
    // After 'e' and an optional sign, at least one digit must follow.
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
    // The sum is formed in 64 bits so it cannot overflow, then it is clamped to the 32-bit range.
    // For example, "1.5e3" arrives with significand 15 and starting -1, giving exponent 2, and
    // f64_from_parts returns 1500.
    std::int64_t final_exp = positive_exp ? std::int64_t{starting} + exp : std::int64_t{starting} - exp;
    final_exp = std::clamp<std::int64_t>(final_exp, std::numeric_limits<std::int32_t>::min(), max);
    return f64_from_parts(positive, significand, static_cast<std::int32_t>(final_exp), out);
}

// The value is the significand times 10^exponent. A magnitude up to 308 needs one table step. A
// larger negative exponent is reduced by repeated division by 1e308.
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
                // The product can overflow even when the exponent is in the table: "2e308" becomes
                // inf and fails.
                if (std::isinf(f)) return fail_here("number out of range");
            } else {
                f /= pow10[static_cast<std::size_t>(magnitude)];
            }
            break;
        }
        // A zero significand ends as zero whatever the exponent, so "0e999" reads as 0 rather than
        // failing.
        if (f == 0.0) break;
        if (e >= 0) return fail_here("number out of range");
        // With 1e-400, the first step gives 1e-308 with e = -92. The next division underflows to
        // 0.
        f /= 1e308;
        e += 308;
    }
    out = positive ? f : -f;
    return true;
}

// Failures here follow the same positions as parse_number: a digit after a leading zero is
// reported where it is looked at.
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
        // A '.' with no digit after it fails at the byte that follows the dot.
        if (!digit) return fail_peek(kInvalidNumber);
    }
    if (peek() == 'e' || peek() == 'E') {
        ++pos_;
        if (peek() == '+' || peek() == '-') ++pos_;
        const char c = pos_ < text_.size() ? text_[pos_] : '\0';
        if (pos_ < text_.size()) ++pos_;
        // The byte after 'e' and its optional sign is consumed before the check, so the failure
        // points at it.
        if (!is_digit(c)) return fail_here(kInvalidNumber);
        while (is_digit(peek())) ++pos_;
    }
    return true;
}

// ---------------------------------------------------------------- strings

bool Reader::decode_hex_escape(std::uint16_t& out) {
    // With fewer than four bytes left, pos_ moves to the end of the text so that the EOF failure
    // is reported there.
    if (pos_ + 4 > text_.size()) {
        pos_ = text_.size();
        return fail_here(kEofString);
    }
    std::uint16_t n = 0;
    for (int k = 0; k < 4; ++k) {
        // A negative result from hex_value marks a non-hex byte. That byte is already consumed, so
        // the failure points at it.
        const int v = hex_value(text_[pos_++]);
        if (v < 0) return fail_here(kInvalidEscape);
        // Four hex digits are shifted in from the left: "00e9" gives 0x00E9.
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
    // A trailing surrogate may not appear first.
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    // Any code unit outside the surrogate ranges is a complete code point by itself.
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
    // start marks the beginning of the current run of unescaped bytes. Each run is copied with a
    // single append when a quote or backslash ends it.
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
            // UTF-8 validity is checked only on the finished text, so this failure is reported
            // just after the closing quote.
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
        // pos_ moves past the control byte so the failure column points at it.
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
        // Scanning stops only at a quote, a backslash or a byte below 0x20, so any byte that is
        // not a quote or backslash here is a control byte.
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

}  // namespace tolvane::json
