/*
 * Tests `import_schedule` end to end by writing CSV, JSON and XMLTV files into a folder of their
 * own for each test and importing them under a fixed time zone. The fixture's `write` puts raw
 * bytes on disk and `run` builds the `ImportRequest`, so each test checks only what comes back:
 * the events, the per-row warnings, the source file name or the error text. Rows that fail a check
 * give a warning and are skipped. Broken syntax, unreadable bytes or a file with no usable rows
 * fail the whole import. The format name picks the reader, and any name other than the three exact
 * ones goes to the weekly grid reader.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "importer/schedule_import.h"
#include "importer/schedule_time.h"
#include "importer/xmltv_reader.h"
#include "support/tz_and_clock.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder and the Chicago zone, so offsets of -05:00 in September leave the
// clock time unchanged.
class ImportFiles : public ::testing::Test {
protected:
    // Times written with an offset read as the local clock; -05:00 is Central daylight time.
    tolvane::testing::ScopedTimeZone zone_{"America/Chicago"};

    // The process id and test name keep parallel runs and separate tests from sharing or deleting
    // each other's files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tolvane-import-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Removes the folder with everything the test wrote in it, even when an assertion ended the
    // test early.
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps "\r\n" and byte-order marks exactly as given. The temporary stream is
    // closed at the end of the statement, so the file is complete before the path is returned.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Every request uses year 2026 and month 9, and the channel defaults to "KAAA". The tests
    // below show that imported events carry this channel, not the file's own.
    Result<ImportResult> run(const fs::path& path, const std::string& format, const std::string& channel = "KAAA") {
        ImportRequest request;
        request.path = path;
        request.format = format;
        request.year = 2026;
        request.month = 9;
        request.channel = channel;
        return import_schedule(request);
    }
    fs::path dir_;
};

// The header is row 1, so the "bad" start is row 3. The blank line in between gives neither a row
// warning nor an event.
TEST_F(ImportFiles, CsvEventList) {
    const auto path = write("week.csv",
                            "Channel,Start,End,Title,Description\r\n"
                            "x,2026-09-01 19:00,2026-09-01 20:00,Second,\r\n"
                            "x,bad,2026-09-01 20:00,Broken,\r\n"
                            "\r\n"
                            "x,09/01/2026 6:00 PM,09/01/2026 7:00 PM,\"Law, Order\",\"A \"\"big\"\" case\"\r\n");
    auto result = run(path, "CSV event list");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->source, "week.csv");
    // Only the invalid start is reported; the empty line and the trailing empty Description fields
    // raise nothing.
    EXPECT_EQ(result->warnings, std::vector<std::string>{"Row 3 has an invalid start time."});
    ASSERT_EQ(result->events.size(), 2u);
    // The last row comes first because events are sorted by start: "6:00 PM" is 18:00, before the
    // 19:00 row. The quoted field keeps its comma, and the doubled quotes become single ones.
    EXPECT_EQ(result->events[0].title, "Law, Order");
    EXPECT_EQ(result->events[0].description, "A \"big\" case");
    // The file's Channel column ("x") is ignored in favour of the requested channel.
    EXPECT_EQ(result->events[0].channel, "KAAA");
    EXPECT_EQ(result->events[0].start.hour, 18);
    EXPECT_EQ(result->events[1].title, "Second");
}

// Each format must import its one event with the three leading bytes dropped, so the CSV header
// still names a Start column and the JSON and XML parse from their first bracket.
TEST_F(ImportFiles, ByteOrderMarkIsNotPartOfTheText) {
    const char* bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string content;
        const char* format;
    } cases[] = {
        {"bom.csv", std::string(bom) + "Start,End,Title\n2026-09-01 18:00,2026-09-01 19:00,News\n", "CSV event list"},
        {"bom.json", std::string(bom) + "[[\"2026-09-01 18:00\", \"2026-09-01 19:00\", \"News\"]]", "JSON event list"},
        {"bom.xml", std::string(bom) + "<tv><programme start=\"20260901180000 +0000\" stop=\"20260901190000 +0000\">"
                                       "<title>News</title></programme></tv>", "XMLTV"},
    };
    // The case name goes into the failure message because the first failing case stops the whole
    // loop.
    for (const auto& c : cases) {
        auto result = run(write(c.name, c.content), c.format);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
        ASSERT_EQ(result->events.size(), 1u);
        EXPECT_EQ(result->events[0].title, "News");
    }
}

// Programmes of channels "a", "b", "c" and none all end up under the requested channel "News".
TEST_F(ImportFiles, XmltvAllChannelsToTheRequestedOne) {
    const auto path = write("guide.xml",
                            "<?xml version=\"1.0\"?>\n<tv>\n"
                            "<programme start=\"20260901180000 -0500\" stop=\"20260901190000 -0500\" channel=\"a\">"
                            "<title>Law &amp; Order&#33;</title><desc> Crime </desc></programme>\n"
                            "<programme start=\"20260901190000 +0000\" stop=\"20260901200000 +0000\"/>\n"
                            "<programme start=\"20260901200000 +0000\" channel=\"b\"><title>No stop</title></programme>\n"
                            "<programme start=\"20260901210000 +0000\" stop=\"20260901220000 +0000\" channel=\"c\">"
                            "<title><![CDATA[Hidden]]></title></programme>\n"
                            "<programme start=\"20260902000000 +0000\" stop=\"20260902010000 +0000\" channel=\"c\">"
                            "<title>Late</title></programme>\n"
                            "</tv>\n");
    auto result = run(path, "XMLTV", "News");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->source, "guide.xml");
    // The self-closed programme gives no row, so "No stop" is row 3.
    EXPECT_EQ(result->warnings, (std::vector<std::string>{"Row 3 has an invalid end time.",
                                                          "Row 4 has no program title."}));
    ASSERT_EQ(result->events.size(), 2u);
    // Both the named entity and the numeric character reference are decoded in the title.
    EXPECT_EQ(result->events[0].title, "Law & Order!");
    // The description is trimmed of its surrounding blanks.
    EXPECT_EQ(result->events[0].description, "Crime");
    // -0500 is Central daylight time, the fixture's zone, so 18:00 stays 18:00.
    EXPECT_EQ(result->events[0].start.hour, 18);
    EXPECT_EQ(result->events[0].channel, "News");
    // 00:00 UTC on 2 September is 19:00 Central on 1 September, so this row sorts after the 18:00
    // one.
    EXPECT_EQ(result->events[1].title, "Late");
    EXPECT_EQ(result->events[1].channel, "News");
}

TEST_F(ImportFiles, XmltvTimesInAnotherZoneBecomeTheLocalClock) {
    // Set after the fixture's Chicago zone, so New York (-04:00 in September) is the zone these
    // times are read in.
    tolvane::testing::ScopedTimeZone new_york("America/New_York");
    const auto path = write("utc.xml",
                            "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n"
                            "<programme start=\"20260901220000 +0000\" stop=\"20260901230000 +0000\" channel=\"n\">"
                            "<title>Evening News</title></programme>\n"
                            "<programme start=\"20260901190000 -0400\" stop=\"20260901200000 -0400\" channel=\"n\">"
                            "<title>Local</title></programme>\n"
                            "<programme start=\"20261101053000 +0000\" stop=\"20261101070000 +0000\" channel=\"n\">"
                            "<title>Across the change</title></programme>\n"
                            "</tv>\n");
    // No channel is given, so "KAAA" is used; the DOCTYPE line adds no warning.
    auto result = run(path, "XMLTV");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->warnings.empty());
    ASSERT_EQ(result->events.size(), 3u);
    EXPECT_EQ(result->events[0].title, "Evening News");
    // 22:00 UTC minus four hours is 18:00 local.
    EXPECT_EQ(result->events[0].start, (LocalDateTime{2026, 9, 1, 18, 0, 0, 0}));
    EXPECT_EQ(result->events[0].end, (LocalDateTime{2026, 9, 1, 19, 0, 0, 0}));
    EXPECT_EQ(result->events[1].title, "Local");
    // Already written at the local offset, so the clock time is kept as is.
    EXPECT_EQ(result->events[1].start, (LocalDateTime{2026, 9, 1, 19, 0, 0, 0}));
    // 01:30 daylight time to 02:00 standard time.
    EXPECT_EQ(result->events[2].start, (LocalDateTime{2026, 11, 1, 1, 30, 0, 0}));
    EXPECT_EQ(result->events[2].end, (LocalDateTime{2026, 11, 1, 2, 0, 0, 0}));
}

// One mismatched tag fails the whole import, even though the programme before it is valid.
TEST_F(ImportFiles, XmltvMismatchedEndTagFailsTheWholeFile) {
    const auto path = write("bad.xml",
                            "<tv><programme start=\"20260901180000 +0000\" stop=\"20260901190000 +0000\">"
                            "<title>Fine</title></programme>\n"
                            "<programme start=\"20260901190000 +0000\" stop=\"20260901200000 +0000\">"
                            "<title>Broken</desc></programme></tv>");
    auto result = run(path, "XMLTV");
    ASSERT_FALSE(result.ok());
    // The message must start with the prefix and carry some parser detail after it.
    EXPECT_EQ(result.error().rfind("Invalid XMLTV file: ", 0), 0u) << result.error();
    EXPECT_GT(result.error().size(), std::string("Invalid XMLTV file: ").size());
}

// An entry may be an object with named fields or an array of start, end and title. Entries are
// numbered from row 2, like CSV rows after a header.
TEST_F(ImportFiles, JsonEventList) {
    const auto path = write("list.json",
                            "[\n"
                            "  {\"start\": \"2026-09-01T18:00:00-05:00\", \"end\": \"2026-09-01T19:00:00-05:00\",\n"
                            "   \"title\": \" News \", \"channel\": \"other\"},\n"
                            "  [\"2026-09-01 17:00\", \"2026-09-01 16:00\", \"Backwards\"]\n"
                            "]\n");
    auto result = run(path, "JSON event list");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->source, "list.json");
    // The array entry, which ends at 16:00 after starting at 17:00, is the second entry and so row
    // 3.
    EXPECT_EQ(result->warnings, std::vector<std::string>{"Row 3 ends before it starts."});
    ASSERT_EQ(result->events.size(), 1u);
    EXPECT_EQ(result->events[0].title, "News");
    // Its "channel" field ("other") is overridden by the requested channel.
    EXPECT_EQ(result->events[0].channel, "KAAA");
    EXPECT_EQ(result->events[0].start.hour, 18);
}

// A missing required field fails the whole file rather than giving a row warning, even when
// earlier rows are valid.
TEST_F(ImportFiles, JsonFailures) {
    auto bad = run(write("bad.json",
                         "[\n"
                         "  {\"start\": \"2026-09-01 18:00\", \"end\": \"2026-09-01 19:00\", \"title\": \"A\"},\n"
                         "  {\"start\": \"2026-09-01 19:00\", \"end\": \"2026-09-01 20:00\", \"title\": \"B\"},\n"
                         "  {\"start\": \"2026-09-01 20:00\", \"end\": \"2026-09-01 21:00\"}\n"
                         "]"),
                   "JSON event list");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "Invalid schedule JSON: missing field `title` at line 4 column 58");

    // An empty array parses but holds no events, which fails like a file with only invalid rows.
    auto empty = run(write("empty.json", "[]"), "JSON event list");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "No valid schedule events were found in this file.");
}

// Each format names itself in the read error. A missing file gives the system's ENOENT text, and a
// file with a byte that is no valid UTF-8 gives the decoding text.
TEST_F(ImportFiles, FileReadFailures) {
    const auto missing = dir_ / "missing.csv";
    const auto latin1 = write("latin1.csv", "Start,End,Title\n2026-09-01 18:00,2026-09-01 19:00,Caf\xe9\n");
    struct Case {
        fs::path path;
        const char* format;
        std::string expected;
    } cases[] = {
        {missing, "CSV event list", "Could not read CSV file: No such file or directory"},
        {missing, "XMLTV", "Could not read XMLTV file: No such file or directory"},
        {missing, "JSON event list", "Could not read JSON file: No such file or directory"},
        {latin1, "CSV event list", "Could not read CSV file: stream did not contain valid UTF-8"},
        {latin1, "XMLTV", "Could not read XMLTV file: stream did not contain valid UTF-8"},
        {latin1, "JSON event list", "Could not read JSON file: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto result = run(c.path, c.format);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.expected);
    }
    // Reading a directory fails too; only the prefix is checked, since the system text after it is
    // not fixed here.
    auto dir_result = run(dir_, "CSV event list");
    ASSERT_FALSE(dir_result.ok());
    EXPECT_EQ(dir_result.error().rfind("Could not read CSV file: ", 0), 0u);
}

// A listing far longer than the pieces the file is read in, behind a
// byte-order mark, gives the events its text gives when read whole.
TEST_F(ImportFiles, XmltvFileReadInPiecesGivesTheEventsOfItsWholeText) {
    std::string text = "<?xml version=\"1.0\"?>\n<tv>\n";
    // 30 days times 96 quarter hours gives 2880 programmes.
    for (int i = 0; i < 2880; ++i) {  // thirty days of quarter hours
        const int day = 1 + i / 96, minutes = (i % 96) * 15;
        char start[32], stop[32];
        std::snprintf(start, sizeof start, "202609%02d%02d%02d00 +0000", day, minutes / 60, minutes % 60);
        // For the last quarter of each day (minutes 1425) the stop is 1440 minutes, which `% 24`
        // turns into hour 00 of the same date. Such rows end before they start.
        std::snprintf(stop, sizeof stop, "202609%02d%02d%02d00 +0000", day, (minutes + 15) / 60 % 24,
                      (minutes + 15) % 60);
        // Channels cycle through c0, c1 and c2. The titles and descriptions carry multi-byte UTF-8
        // characters, which the piece boundaries can fall inside.
        text += std::string("<programme start=\"") + start + "\" stop=\"" + stop + "\" channel=\"c" +
                std::to_string(i % 3) + "\"><title>Caf\u00e9 " + std::to_string(i) + "</title><desc> \u20ac" +
                std::to_string(i) + " </desc></programme>\n";
    }
    text += "</tv>\n";
    // Ensures the text is well over 256 KiB, so the file cannot be read in a single small piece.
    ASSERT_GT(text.size(), 4u * 64 * 1024);
    auto from_file = run(write("long.xml", "\xEF\xBB\xBF" + text), "XMLTV");
    ASSERT_TRUE(from_file.ok()) << from_file.error();
    // The reference is built from the whole text without the byte-order mark, using the same
    // channel and source name as the file import.
    auto rows = read_xmltv_records(text);
    ASSERT_TRUE(rows.ok()) << rows.error();
    auto whole = rows_to_events(std::move(*rows), "KAAA", "long.xml");
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(from_file->source, "long.xml");
    EXPECT_TRUE(from_file->events == whole->events);
    EXPECT_EQ(from_file->warnings, whole->warnings);
    // The last quarter hour of each day is written to end at 00:00 of its own date.
    EXPECT_EQ(from_file->events.size(), 2850u);
    EXPECT_EQ(from_file->warnings.size(), 30u);
}

// Bytes that are no UTF-8 anywhere in the file are the reason given, even when
// the XML goes wrong before them, and even after the first piece.
TEST_F(ImportFiles, XmltvFileThatIsNoUtf8FailsAsSuchWhereverTheBytesStand) {
    // 200000 bytes of comment push whatever follows beyond the first piece of the file.
    const std::string padding = "<!--" + std::string(200000, 'x') + "-->";
    const std::string good = "<tv><programme start=\"20260901180000 +0000\" stop=\"20260901190000 +0000\">"
                             "<title>News</title></programme>";
    const char* utf8_failure = "Could not read XMLTV file: stream did not contain valid UTF-8";
    struct Case {
        const char* name;
        std::string content;
        const char* expected;
    } cases[] = {
        {"late.xml", good + padding + "<!-- Caf\xe9 --></tv>", utf8_failure},
        {"after-error.xml", "<tv><programme><title></desc>" + padding + "\xff</tv>", utf8_failure},
        {"unfinished.xml", good + "</tv>\n\xC3", utf8_failure},
        {"xml-error.xml", "<tv><programme><title></desc>" + padding + "</tv>", nullptr},
    };
    for (const auto& c : cases) {
        auto result = run(write(c.name, c.content), "XMLTV");
        ASSERT_FALSE(result.ok()) << c.name;
        // A null expectation means only the "Invalid XMLTV file: " prefix is checked.
        if (c.expected != nullptr) EXPECT_EQ(result.error(), c.expected) << c.name;
        else EXPECT_EQ(result.error().rfind("Invalid XMLTV file: ", 0), 0u) << c.name << ": " << result.error();
    }
    auto folder = run(dir_, "XMLTV");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().rfind("Could not read XMLTV file: ", 0), 0u) << folder.error();
}

// These fail the whole file: blank lines only, no Start column, a header with no rows, rows that
// all fail their checks, and a listing with no programmes.
TEST_F(ImportFiles, FileLevelFailures) {
    struct Case {
        const char* name;
        const char* content;
        const char* format;
        const char* expected;
    } cases[] = {
        {"empty.csv", "\n\n", "CSV event list", "The CSV file is empty"},
        {"notes.csv", "Title,Notes\n", "CSV event list", "CSV requires a Start column"},
        {"header.csv", "Start,End,Title\n", "CSV event list", "No valid schedule events were found in this file."},
        {"bad.csv", "Start,End,Title\nx,y,z\n", "CSV event list",
         "No valid schedule events were found in this file."},
        {"none.xml", "<tv></tv>", "XMLTV", "No valid schedule events were found in this file."},
    };
    for (const auto& c : cases) {
        auto result = run(write(c.name, c.content), c.format);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
    }
}

// The weekly grid reader then tries to open the XML text as a workbook and fails with its own
// prefix.
TEST_F(ImportFiles, FormatNamesAreExact) {
    // Any other name, lower-case "xmltv" included, goes to the weekly grid reader.
    const auto path = write("guide.xml", "<tv></tv>");
    // Includes the empty string and names that differ only in case.
    for (const char* format : {"xmltv", "Excel weekly grid", "csv event list", ""}) {
        auto result = run(path, format);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().rfind("Could not open workbook: ", 0), 0u) << format << ": " << result.error();
    }
}

}  // namespace
}  // namespace tolvane
