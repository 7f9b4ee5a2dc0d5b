// The texts an answer may bring, as they are kept after reading.

#include <gtest/gtest.h>

#include <string>

#include "services/answer_limits.h"

namespace tolvane {
namespace {

// Each case gives TextBounds as {lines, characters}: "characters cut" keeps 5 of the 8 letters of
// "abcdefgh" and adds "…". Trailing line ends and blank lines are dropped before the ellipsis, so
// "one\r\n\ntwo" at two lines becomes "one…" and a million line feeds cut to three lines leave
// "x…". When only blanks are cut off, no ellipsis is added.
TEST(AnswerTexts, CutToTheirLinesAndCharactersWithAnEllipsis) {
    struct Case {
        const char* name;
        std::string text;
        TextBounds bounds;
        std::string kept;
    };
    const Case cases[] = {
        {"within bounds", "one\ntwo", {2, 7}, "one\ntwo"},
        {"empty", "", {1, 1}, ""},
        {"third line cut", "one\ntwo\nthree", {2, 100}, "one\ntwo…"},
        {"characters cut", "abcdefgh", {4, 5}, "abcde…"},
        // Characters are code points: a cut never splits "é" (2 bytes) or "€" (3 bytes).
        {"multi-byte characters", "éé€€", {1, 3}, "éé€…"},
        {"cut inside the last line", "ab\ncdef", {2, 5}, "ab\ncd…"},
        {"no line end before the ellipsis", "one\r\n\ntwo", {2, 100}, "one…"},
        {"only blanks cut off", "notes\n\n\n  \n", {2, 100}, "notes"},
        {"a million line feeds", "x" + std::string(1000000, '\n') + "y", {3, 100}, "x…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bounded_text(c.text, c.bounds), c.kept) << c.name;
    }
}

// Each field has its own bounds: the licensee is cut to kLookupFactBounds.max_chars and the note
// to kLookupSentenceBounds.max_chars, each with "…". The market is cut to two lines, and an
// overlong link is emptied rather than cut.
TEST(AnswerTexts, LookupAnswersAreBoundedAndOverlongLinksDropped) {
    FccStationMatch fcc;
    fcc.callsign = "KXYZ";
    fcc.licensee = std::string(5000, 'L');
    fcc.source_url = "https://example.test/" + std::string(3000, 'a');
    bound_fcc_station_match(fcc);
    EXPECT_EQ(fcc.callsign, "KXYZ");
    EXPECT_EQ(fcc.licensee, std::string(kLookupFactBounds.max_chars, 'L') + "…");
    EXPECT_EQ(fcc.source_url, "") << "a link cut short would lead elsewhere";

    DmaLookupMatch dma{"Market\nsecond\nthird", std::string(2000, 'n'), "https://example.test/market"};
    bound_dma_lookup_match(dma);
    EXPECT_EQ(dma.market, "Market\nsecond…");
    EXPECT_EQ(dma.note, std::string(kLookupSentenceBounds.max_chars, 'n') + "…");
    EXPECT_EQ(dma.source_url, "https://example.test/market");
}

}  // namespace
}  // namespace tolvane
