/*
 * Lower-cases and upper-cases UTF-8 text with tables from unicode_tables. full_lower_case decodes
 * the whole text into Units first, because a capital sigma's form depends on its neighbours. Each
 * unit is then mapped by ASCII arithmetic, the sigma rule, the special multi-code-point list or
 * the stride runs, in that order. to_upper_case needs no context and maps one code point at a time
 * through simple_upper_case; both keep invalid bytes unchanged.
 */
#include "config/unicode_case.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "config/text.h"
#include "config/unicode_case_tables.h"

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
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t len = decode_utf8(text, i, cp);
        if (len != 0) {
            out.push_back({cp, false});
            i += len;
        } else {
            out.push_back({static_cast<unsigned char>(text[i]), true});
            i += 1;
        }
    }
    return out;
}

// Needs ranges sorted by first and not overlapping. upper_bound finds the first range starting
// after cp, so only the range before it can hold cp.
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

// The code point mapped by the last run that starts at or before it, if it lies in that run.
std::uint32_t map_by_runs(const CaseRun* runs, std::size_t count, std::uint32_t cp) {
    const CaseRun* end = runs + count;
    const CaseRun* it = std::upper_bound(runs, end, cp, [](std::uint32_t c, const CaseRun& r) { return c < r.first; });
    if (it == runs) return cp;
    const CaseRun& run = *(it - 1);
    // A run covers every stride-th code point from first to last; code points between those steps
    // or past last keep their value. Example: a run with first F, stride 2 and delta 1 maps F+2 to
    // F+3 but leaves F+1. The delta is added in 64 bits, so a negative delta works.
    if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(cp) + run.delta);
}

std::uint32_t simple_lower(std::uint32_t cp) { return map_by_runs(kLowerRuns, kLowerRunCount, cp); }

// A capital sigma is final when a cased letter precedes it and none follows,
// case-ignorable characters being skipped on both sides.
bool is_final_sigma(const std::vector<Unit>& units, std::size_t i) {
    std::size_t j = i;
    while (j > 0 && is_case_ignorable(units[j - 1])) --j;
    // Example: in "ΟΔΟΣ" the sigma follows cased Ο and ends the text, so it becomes ς; a sigma
    // with nothing cased before it becomes σ.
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
            append_utf8(out, is_final_sigma(units, i) ? 0x03C2 : 0x03C3);
            continue;
        }
        // The special list is searched linearly; slots of `lower` that hold 0 are skipped when
        // writing.
        const SpecialLower* special = std::find_if(
            kSpecialLower, kSpecialLower + kSpecialLowerCount,
            [&](const SpecialLower& s) { return s.code_point == u.code_point; });
        if (special != kSpecialLower + kSpecialLowerCount) {
            for (std::uint32_t cp : special->lower)
                if (cp != 0) append_utf8(out, cp);
            continue;
        }
        append_utf8(out, simple_lower(u.code_point));
    }
    return out;
}

std::uint32_t simple_upper_case(std::uint32_t code_point) {
    return map_by_runs(kUpperRuns, kUpperRunCount, code_point);
}

std::string to_upper_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code_point = 0;
        const std::size_t length = decode_utf8(text, i, code_point);
        // An invalid byte is copied alone and the scan resumes at the next byte.
        if (length == 0) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        append_utf8(out, simple_upper_case(code_point));
        i += length;
    }
    return out;
}

}  // namespace tolvane
