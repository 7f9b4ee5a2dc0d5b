// The upper case of a typed call sign: every letter, by the Unicode simple mapping.

#include <gtest/gtest.h>

#include <string>

#include "config/unicode_case.h"

namespace tolvane {
namespace {

TEST(CallSignCase, EveryLetterTakesItsSimpleUpperCase) {
    struct Case {
        const char* typed;
        const char* upper;
    };
    const Case cases[] = {
        {"kxyz-tv 7", "KXYZ-TV 7"},
        {"wäöü", "WÄÖÜ"},
        {"straße", "STRAßE"},      // no one-letter capital: kept
        {"σς", "ΣΣ"},              // both sigmas
        {"ıſµ", "ISΜ"},            // dotless i, long s, micro sign
        {"ǆǅǄ", "ǄǄǄ"},            // the title-case digraph too
        {"жё", "ЖЁ"},
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // U+10428 outside the first plane
        {"ａｂ", "ＡＢ"},            // full-width letters
        {"k\xFF" "x", "K\xFF" "X"},  // a byte that is not UTF-8 is kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_upper_case(c.typed), c.upper) << c.typed;
    }
    EXPECT_EQ(simple_upper_case(0x10FFFF), 0x10FFFFu);
    EXPECT_EQ(simple_upper_case('A'), static_cast<std::uint32_t>('A'));
}

}  // namespace
}  // namespace tolvane
