/*
 * Produces the full default lower case of UTF-8 text with its own decoder and encoder instead of
 * the shared text helpers. decode turns the text into Units, each a code point or one raw invalid
 * byte, so is_final_sigma can look at the neighbours on both sides. full_lower_case maps each unit
 * by ASCII arithmetic, the sigma rule, the special list or the stride runs in simple_lower. encode
 * writes the result back as UTF-8, and raw bytes go back unchanged.
 */
#include "config/unicode_lower.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "config/unicode_lower_tables.h"

namespace tolvane {
namespace {

using namespace unicode_tables;

// A decoded code point, or a single byte that is not valid UTF-8.
struct Unit {
    std::uint32_t code_point;
    bool raw_byte;
};

std::vector<Unit> decode(std::string_view text) {
    std::vector<Unit> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        std::uint32_t min = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // A byte that is no lead (80 to C1, F5 to FF) leaves len at 0 and fails here, as does a
        // sequence cut off by the end of the text.
        bool ok = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms, values above U+10FFFF and surrogates: E0 80 80 decodes to 0 and
        // fails the 0x800 minimum. A failure consumes only the first byte, so the bytes after it
        // are decoded again on their own.
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.push_back({cp, false});
            i += len;
        } else {
            out.push_back({b0, true});
            i += 1;
        }
    }
    return out;
}

// Writes one to four bytes, switching at 0x80, 0x800 and 0x10000; cp must be at most U+10FFFF to
// fit the four-byte form.
void encode(std::uint32_t cp, std::string& out) {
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

bool in_ranges(const CodeRange* ranges, std::size_t count, std::uint32_t cp) {
    const CodeRange* end = ranges + count;
    const CodeRange* it =
        std::upper_bound(ranges, end, cp, [](std::uint32_t c, const CodeRange& r) { return c < r.first; });
    return it != ranges && cp <= (it - 1)->last;
}

bool is_cased(const Unit& u) { return !u.raw_byte && in_ranges(kCased, kCasedCount, u.code_point); }
bool is_case_ignorable(const Unit& u) {
    return !u.raw_byte && in_ranges(kCaseIgnorable, kCaseIgnorableCount, u.code_point);
}

std::uint32_t simple_lower(std::uint32_t cp) {
    const LowerRun* end = kLowerRuns + kLowerRunCount;
    const LowerRun* it =
        std::upper_bound(kLowerRuns, end, cp, [](std::uint32_t c, const LowerRun& r) { return c < r.first; });
    // A code point before the first run maps to itself. Otherwise only code points at a stride
    // step from first up to last take the delta, which is added in 64 bits so it may be negative.
    if (it == kLowerRuns) return cp;
    const LowerRun& run = *(it - 1);
    if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(cp) + run.delta);
}

// A capital sigma is final when a cased letter precedes it and none follows,
// case-ignorable characters being skipped on both sides.
bool is_final_sigma(const std::vector<Unit>& units, std::size_t i) {
    std::size_t j = i;
    while (j > 0 && is_case_ignorable(units[j - 1])) --j;
    // Example: in "ΟΔΟΣ" the sigma ends the text after cased Ο, so it becomes ς; a sigma standing
    // alone has nothing cased before it and becomes σ.
    if (j == 0 || !is_cased(units[j - 1])) return false;
    std::size_t k = i + 1;
    while (k < units.size() && is_case_ignorable(units[k])) ++k;
    return k == units.size() || !is_cased(units[k]);
}

}  // namespace

std::string full_lower_case(std::string_view text) {
    const std::vector<Unit> units = decode(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (u.raw_byte) {
            out += static_cast<char>(u.code_point);
            continue;
        }
        if (u.code_point < 0x80) {
            const auto c = static_cast<char>(u.code_point);
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            continue;
        }
        if (u.code_point == 0x03A3) {
            encode(is_final_sigma(units, i) ? 0x03C2 : 0x03C3, out);
            continue;
        }
        const SpecialLower* special = std::find_if(
            kSpecialLower, kSpecialLower + kSpecialLowerCount,
            [&](const SpecialLower& s) { return s.code_point == u.code_point; });
        if (special != kSpecialLower + kSpecialLowerCount) {
            for (std::uint32_t cp : special->lower)
                if (cp != 0) encode(cp, out);
            continue;
        }
        encode(simple_lower(u.code_point), out);
    }
    return out;
}

}  // namespace tolvane
