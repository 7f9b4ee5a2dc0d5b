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
        EXPECT_EQ(sanitized_utf8_size(c.in), c.out.size());
    }
}

// A text checked piece by piece is judged as the whole text is, wherever the
// cuts fall, a character split between pieces included.
TEST(Utf8PieceCheck, AgreesWithTheWholeTextWhereverItIsCut) {
    const std::string texts[] = {
        "plain ASCII text that is longer than thirty-two bytes, twice over, at least",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end",  // two-, three- and four-byte characters
        "ab\xC3",                                               // a character left unfinished
        "\xE2\x82z",                                             // broken off by an ASCII byte
        "a\x80z",
        "\xED\xA0\x80",                                          // a surrogate
        "\xF0\x9F\x98\xC3\xA9",
        "x\xFF",
        "",
    };
    for (const std::string& text : texts) {
        for (std::size_t first = 0; first <= text.size(); ++first) {
            for (std::size_t second = first; second <= text.size(); ++second) {
                Utf8PieceCheck check;
                check.take(std::string_view(text).substr(0, first));
                check.take(std::string_view(text).substr(first, second - first));
                check.take(std::string_view(text).substr(second));
                EXPECT_EQ(check.finish(), is_valid_utf8(text)) << text << " cut at " << first << ", " << second;
            }
        }
    }
    // One byte at a time.
    Utf8PieceCheck bytewise;
    for (const char c : std::string("\xF0\x9F\x98\x80\xC3\xA9")) bytewise.take(std::string_view(&c, 1));
    EXPECT_TRUE(bytewise.finish());
}

}  // namespace
}  // namespace tolvane
