#include <gtest/gtest.h>

#include "config/text.h"

namespace tolvane {
namespace {

TEST(SanitizeUtf8, EachMaximalInvalidSubpartBecomesOneReplacementCharacter) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain \xC3\xA9 \xF0\x9F\x98\x80", "plain \xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\x80z", "a" + R + "z"},
        {"\x80\x80", R + R},                           // two lone continuation bytes
        {"\xC0\xAF", R + R},                           // C0 never starts a sequence
        {"\xE0\x80\x80", R + R + R},                   // E0 needs A0..BF next
        {"\xED\xA0\x80", R + R + R},                   // a surrogate
        {"\xE2\x82", R},                               // truncated three-byte sequence
        {"\xE2\x82z", R + "z"},
        {"\xF0\x9F\x98", R},                           // truncated four-byte sequence
        {"\xF0\x9F\x98\xC3\xA9", R + "\xC3\xA9"},
        {"\xF4\x90\x80\x80", R + R + R + R},           // above U+10FFFF
        {"\xF5\x80", R + R},
        {"\xFF", R},
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},  // the Unicode standard's example
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitize_utf8(c.in), c.out);
        EXPECT_TRUE(is_valid_utf8(sanitize_utf8(c.in)));
    }
}

}  // namespace
}  // namespace tolvane
