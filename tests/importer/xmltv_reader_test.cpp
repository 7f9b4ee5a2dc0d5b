#include <gtest/gtest.h>

#include <string>

#include "importer/xmltv_reader.h"

namespace tolvane {
namespace {

std::vector<EventRecord> read_ok(const std::string& xml) {
    auto result = read_xmltv_records(xml);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : std::vector<EventRecord>{};
}

std::string wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + body + "\n</tv>\n";
}

TEST(XmltvReader, ReadsAttributesTitleAndDescription) {
    const auto rows = read_ok(wrap(
        "<programme start=\"20260901180000 -0500\" stop=\"20260901190000 -0500\" channel=\"a.tv\">\n"
        "  <title lang=\"en\">Evening News</title>\n"
        "  <desc>Local\nnews.</desc>\n"
        "</programme>"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (EventRecord{"20260901180000 -0500", "20260901190000 -0500", "Evening News", "Local\nnews."}));
}

TEST(XmltvReader, TextRunsAndReferences) {
    struct Case {
        const char* title_xml;
        const char* expected;
    } cases[] = {
        {"<title>Law &amp; Order&#33;</title>", "Law & Order!"},
        {"<title>  News\n</title>", "News"},
        {"<title lang=\"en\">Cats</title><title lang=\"fr\">Chats</title>", "Cats"},
        {"<title/><title>Late</title>", ""},
        {"<title><![CDATA[Hidden]]></title>", ""},
        {"<title>Ab <!-- note --> Cd</title>", "AbCd"},
        {"<title>A<b>B</b>C</title>", "ABC"},
        {"<title>&#32;x&#32;</title>", "x"},
        {"<title/>", ""},
        {"<sub-title>Not a title</sub-title>", ""},
        {"<tv:title>Prefixed</tv:title>", ""},
        {"<Title>Cased</Title>", ""},
    };
    for (const auto& c : cases) {
        const auto rows = read_ok(wrap(std::string("<programme start=\"s\" stop=\"e\">") + c.title_xml +
                                       "</programme>"));
        ASSERT_EQ(rows.size(), 1u) << c.title_xml;
        EXPECT_EQ(rows[0].title, c.expected) << c.title_xml;
    }
}

// Markup inside a title ends a run of text as an element does: CDATA sections
// and processing instructions carry nothing, and the markup an entity brings
// along splits the runs as if it stood in the document.
TEST(XmltvReader, MarkupOfAnyKindEndsARun) {
    const auto rows = read_ok(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY e \"<b> bold </b> text\">]>\n"
        "<tv><programme start=\"1\" stop=\"2\"><title>x &e; y</title><desc> A <![CDATA[hidden]]> B <?pi z?> C </desc>"
        "</programme></tv>");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "xboldtext y");
    EXPECT_EQ(rows[0].description, "ABC");
}

// The parser is handed a long document in pieces: a start tag, a reference or
// a character cut between two pieces reads as it does within one piece.
TEST(XmltvReader, PiecesOfALongDocumentJoinSeamlessly) {
    const std::string programme =
        "<programme start=\"x&undefined;y\" stop=\"2\" channel=\"c\"><title>Caf\u00e9 &amp; \u20ac</title>"
        "<desc>\U0001F600</desc></programme>";
    const std::string next = "<programme start=\"3\" stop=\"4\"><title>Next</title></programme>";
    constexpr std::size_t piece = 64 * 1024;
    for (std::size_t before = 0; before <= programme.size(); ++before) {
        const std::string xml = "<tv>" + std::string(piece - before - 4, ' ') + programme + next + "</tv>";
        const auto rows = read_ok(xml);
        ASSERT_EQ(rows.size(), 2u) << before;
        EXPECT_EQ(rows[0], (EventRecord{"", "2", "Caf\u00e9 & \u20ac", "\U0001F600"})) << before;
        EXPECT_EQ(rows[1], (EventRecord{"3", "4", "Next", ""})) << before;
    }
}

TEST(XmltvReader, FirstTitleAndFirstDescriptionOnly) {
    const auto rows = read_ok(wrap(
        "<programme start=\"1\" stop=\"2\">"
        "<title lang=\"en\">Global</title><title lang=\"fr\">Mondial</title><title lang=\"de\">Weltweit</title>"
        "<desc lang=\"en\">World news.</desc><desc lang=\"fr\">Nouvelles du monde.</desc><desc lang=\"de\">Weltnachrichten.</desc>"
        "</programme>\n"
        "<programme start=\"3\" stop=\"4\"><desc>Only a description.</desc><title>Second</title></programme>"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (EventRecord{"1", "2", "Global", "World news."}));
    EXPECT_EQ(rows[1], (EventRecord{"3", "4", "Second", "Only a description."}));
}

TEST(XmltvReader, DeclaredEntitiesAreExpanded) {
    const auto rows = read_ok(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY net \"KXYZ Network\">]>\n"
        "<tv><programme start=\"a&#49;\" stop=\"b\"><title>&net; Presents</title></programme></tv>");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "KXYZ Network Presents");
    EXPECT_EQ(rows[0].start, "a1");
}

TEST(XmltvReader, TextIsReadAsUtf8WhateverTheDeclaration) {
    const auto rows = read_ok(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<tv><programme start=\"a\" stop=\"b\"><title>Caf\u00e9</title></programme></tv>");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Caf\u00e9");
}

TEST(XmltvReader, ExternalEntitiesAreNeverLoaded) {
    const auto rows = read_ok(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>\n"
        "<tv><programme start=\"a\" stop=\"b\"><title>x&secret;y</title></programme></tv>");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "xy");
}

TEST(XmltvReader, ExternalDtdIsNotNeeded) {
    const auto rows = read_ok(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
        "<tv><programme start=\"a\" stop=\"b\"><title>T</title></programme></tv>");
    ASSERT_EQ(rows.size(), 1u);
}

TEST(XmltvReader, EmptyElementsAndNesting) {
    const auto rows = read_ok(wrap(
        "<programme start=\"1\" stop=\"2\"/>\n"
        "<programme start=\"3\" stop=\"4\"><title>Kept</title></programme>\n"
        "<programme start=\"5\" stop=\"6\"><title>Outer</title>"
        "<programme start=\"7\" stop=\"8\"><title>Inner</title></programme>"
        "<title>Lost</title></programme>\n"
        "<title>Outside</title>\n"
        "<programme start=\"9\"><title>No stop</title><programme/></programme>"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (EventRecord{"3", "4", "Kept", ""}));
    EXPECT_EQ(rows[1], (EventRecord{"7", "8", "Inner", ""}));
    EXPECT_EQ(rows[2], (EventRecord{"9", "", "No stop", ""}));
}

TEST(XmltvReader, ProgrammeOpenedInsideATitleKeepsTheTarget) {
    // The inner programme replaces the outer one while the title is still the
    // target, so its text lands in the inner programme's title; the text after
    // the inner end tag has no programme and is dropped.
    const auto rows = read_ok(wrap(
        "<programme start=\"1\" stop=\"2\"><title>A<programme start=\"5\" stop=\"6\">B</programme>C"
        "</title></programme>"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (EventRecord{"5", "6", "B", ""}));
}

TEST(XmltvReader, RepeatedAttributesKeepTheFirst) {
    const auto rows = read_ok(wrap(
        "<programme start=\"1\" start=\"x\" stop=\"2\" stop=\"y\"><title>Repeated</title></programme>\n"
        "<programme start=\"3\" stop=\"4\" channel=\"a\" channel=\"b\"><title>Next</title></programme>"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (EventRecord{"1", "2", "Repeated", ""}));
    EXPECT_EQ(rows[1], (EventRecord{"3", "4", "Next", ""}));
    // A repeated attribute does not hide a real error later in the file.
    EXPECT_FALSE(read_xmltv_records(wrap("<programme start=\"1\" start=\"2\"><title>A</desc></programme>")).ok());
}

TEST(XmltvReader, UnresolvableAttributeValuesReadAsEmpty) {
    // A value whose references cannot be resolved or decoded counts as empty
    // text; the programme and the other attributes are still read.
    struct Case {
        const char* tag;
        EventRecord expected;
    } cases[] = {
        {"<programme start=\"x&undefined;y\" stop=\"2\">", {"", "2", "T", ""}},
        {"<programme start=\"1\" stop=\"x&#0;y\" channel=\"&bad;\">", {"1", "", "T", ""}},
        {"<programme start='it\"s &#xD800;' stop=\"2\">", {"", "2", "T", ""}},
        {"<programme start=\"a&amp b\" stop=\"2\">", {"", "2", "T", ""}},
        {"<programme start=\"1\" channel=\"&bad;\" stop=\"2\">", {"1", "2", "T", ""}},
        {"<programme stop=\"1\" stop=\"x&undefined;\" start=\"5\">", {"5", "1", "T", ""}},
    };
    for (const auto& c : cases) {
        const auto rows = read_ok(wrap(std::string(c.tag) + "<title>T</title></programme>\n"
                                       "<programme start=\"3\" stop=\"4\"><title>Next</title></programme>"));
        ASSERT_EQ(rows.size(), 2u) << c.tag;
        EXPECT_EQ(rows[0], c.expected) << c.tag;
        EXPECT_EQ(rows[1], (EventRecord{"3", "4", "Next", ""})) << c.tag;
    }
    // An unresolvable value does not hide a real error later in the file.
    EXPECT_FALSE(read_xmltv_records(wrap("<programme start=\"&bad;\"><title>A</desc></programme>")).ok());
}

TEST(XmltvReader, UndeclaredEntityReadsAlikeWithAndWithoutAnExternalDtd) {
    // With an external DTD that is never loaded, libxml2 reports the entity
    // apart, as one the DTD might have declared.
    const std::string body =
        "<tv><programme start=\"20260901180000 +0000\" stop=\"20260901190000 +0000\" channel=\"Canal&nbsp;HD\">"
        "<title>News</title></programme></tv>";
    const auto plain = read_ok("<?xml version=\"1.0\"?>\n" + body);
    const auto with_dtd = read_ok("<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n" + body);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(with_dtd, plain);
    // In text the undeclared entity fails the file either way.
    const std::string text = "<tv><programme start=\"1\" stop=\"2\"><title>A&nbsp;B</title></programme></tv>";
    EXPECT_FALSE(read_xmltv_records("<?xml version=\"1.0\"?>\n" + text).ok());
    EXPECT_FALSE(read_xmltv_records("<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n" + text).ok());
}

// No run of text may be longer than libxml2 would keep in a document tree
// (10,000,000 bytes), inside a programme or not; references do not split it.
TEST(XmltvReader, RunsOfTextLongerThanTheParserKeepsFailTheFile) {
    const std::string x(10'000'000 - 4, 'x');  // with "&amp;amp", 10,000,000 bytes: the most
    const auto rows = read_ok(wrap("<programme start=\"1\" stop=\"2\"><desc>" + x + "&amp;amp</desc></programme>"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].description.size(), 10'000'000u);
    for (const std::string& body : {"<programme start=\"1\" stop=\"2\"><desc>" + x + "&amp;amps</desc></programme>",
                                    "<programme start=\"1\" stop=\"2\"/>" + x + "&amp;amps"}) {
        const auto result = read_xmltv_records(wrap(body));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().rfind("Invalid XMLTV file: a run of text is longer than 10000000 bytes at line ", 0), 0u)
            << result.error();
    }
}

TEST(XmltvReader, XmlErrorsFailTheFile) {
    const char* bad[] = {
        "<tv><programme start=\"1\" stop=\"2\"><title>A</title></programme><programme><title>B</desc></programme></tv>",
        "<tv><programme start=\"1\" stop=\"2\"><title>A</title></programme>",
        "<tv><programme start=\"1\" stop=\"2\"><title>A & B</title></programme></tv>",
        "",
        "<tv></tv><tv></tv>",
        "<tv><programme start=\"1\" stop=2><title>A</title></programme></tv>",
    };
    for (const char* xml : bad) {
        auto result = read_xmltv_records(xml);
        ASSERT_FALSE(result.ok()) << xml;
        EXPECT_EQ(result.error().rfind("Invalid XMLTV file: ", 0), 0u) << result.error();
    }
}

}  // namespace
}  // namespace tolvane
