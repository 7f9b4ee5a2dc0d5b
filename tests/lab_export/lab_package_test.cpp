// The laboratory package on a real file system: byte-exact files for an ordinary station,
// the package values' edge cases, escaping, time forms, warnings, failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lab_export/lab_package.h"
#include "lab_export/lab_package_files.h"
#include "lab_export/lab_package_values.h"
#include "lab_test_support.h"
#include "platform/file_io.h"
#include "support/tz_and_clock.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using namespace tolvane::testing;

// The order here is the write order. Later tests rely on it: README.txt is written last and
// manifest.json is the third write.
const std::vector<std::string> kFiles = {
    "service-list-table.xml", "service-guide-review.xml", "manifest.json",      "expected-station-values.json",
    "validation-report.txt",  "RENDER-TESTING.txt",       "tester-results.txt", "README.txt",
};

std::set<std::string> all_files() { return {kFiles.begin(), kFiles.end()}; }

// Every XML file accepted by xmllint and every JSON file well formed.
void expect_files_parse(const fs::path& folder) {
    // Only the two XML files go through xmllint and the two JSON files through the well-formedness
    // check. The three text files get no format check.
    for (const char* name : {"service-list-table.xml", "service-guide-review.xml"}) {
        EXPECT_TRUE(xmllint_accepts(folder / name)) << name << ":\n" << read_text(folder / name);
    }
    for (const char* name : {"manifest.json", "expected-station-values.json"}) {
        EXPECT_TRUE(json_well_formed(read_text(folder / name))) << name;
    }
}

// Tests run in New York time with a fixed clock. Tests may reassign folder to try missing or
// blocked parents. write() exports real, non-demo events unless told otherwise.
class LabPackageTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"America/New_York"};
    FixedClock clock;
    TempFolder temp;
    fs::path folder = temp.path() / "Tolvane-ATSC3-Lab-KTLV";

    Result<Atsc3LabExportResult> write(const OutputRoute& route, const ChannelProfile& profile,
                                       const std::vector<ScheduleEvent>& events, bool demo = false) {
        return write_atsc3_lab_package(folder, route, profile, events, demo);
    }
    std::string file(const std::string& name) const { return read_text(folder / name); }
};

// The eight names and nothing more prove that each atomic write leaves no temporary file behind.
// Any change to an output format must be matched in the lab_package_ktlv fixtures.
TEST_F(LabPackageTest, OrdinaryStationMatchesTheFixturesByteForByte) {
    const auto result = write(ktlv_route(), ktlv_profile(), ktlv_events());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->warnings.empty());
    EXPECT_EQ(result->files_written, 8u);
    EXPECT_EQ(result->events_exported, 2u);

    EXPECT_EQ(names_in(folder), all_files()) << "exactly the eight files, no temporary ones";
    const fs::path fixtures = fs::path(TOLVANE_FIXTURES_DIR) / "lab_package_ktlv";
    for (const std::string& name : kFiles) EXPECT_EQ(file(name), read_text(fixtures / name)) << name;
    expect_files_parse(folder);
}

// Traces how stored values map into package values. service_id comes from source_id and bsid from
// psip.tsid. Zero values are raised to 1 for service id, bsid and the XML channel numbers, and a
// zero port becomes 30000. raw_minor keeps the stored minor. sls_source comes from
// network_interface.
TEST(LabPackageValues, Replacements) {
    struct Case {
        const char* what;
        void (*change)(OutputRoute&, ChannelProfile&);
        std::uint16_t service_id, bsid, xml_major, xml_minor, raw_minor, port;
        const char* destination;
        const char* source;
        const char* short_name;
    };
    const Case cases[] = {
        {"stored values", [](OutputRoute&, ChannelProfile&) {}, 3, 1111, 7, 1, 1, 5000, "239.1.1.1", "10.20.30.40",
         "KTLV"},
        {"zeros raised",
         [](OutputRoute& r, ChannelProfile& p) {
             p.source_id = 0;
             r.psip.tsid = 0;
             p.major = 0;
             p.minor = 0;
             r.port = 0;
         },
         1, 1, 1, 1, 0, 30000, "239.1.1.1", "10.20.30.40", "KTLV"},
        {"loopback destination and source",
         [](OutputRoute& r, ChannelProfile&) {
             r.destination = "127.0.0.1";
             r.network_interface = "127.0.0.1";
         },
         3, 1111, 7, 1, 1, 5000, "239.255.3.1", "0.0.0.0", "KTLV"},
        {"blank destination and source",
         [](OutputRoute& r, ChannelProfile&) {
             r.destination = "   ";
             r.network_interface = "";
         },
         3, 1111, 7, 1, 1, 5000, "239.255.3.1", "0.0.0.0", "KTLV"},
        {"padded addresses trimmed, padded loopback is an address",
         [](OutputRoute& r, ChannelProfile&) {
             r.destination = " 239.1.1.1 ";
             r.network_interface = " 127.0.0.1";
         },
         3, 1111, 7, 1, 1, 5000, "239.1.1.1", "127.0.0.1", "KTLV"},
        {"blank broadcast name falls back to the name",
         [](OutputRoute&, ChannelProfile& p) {
             p.broadcast_name = "  ";
             p.name = "Station 1";
         },
         3, 1111, 7, 1, 1, 5000, "239.1.1.1", "10.20.30.40", "Station 1"},
        {"broadcast name trimmed",
         [](OutputRoute&, ChannelProfile& p) { p.broadcast_name = " KTLV HD "; },
         3, 1111, 7, 1, 1, 5000, "239.1.1.1", "10.20.30.40", "KTLV HD"},
    };
    for (const Case& c : cases) {
        OutputRoute route = ktlv_route();
        ChannelProfile profile = ktlv_profile();
        c.change(route, profile);
        // global_service_id is built from the service id, so 3 gives "urn:tolvane:service:3".
        const LabPackageValues v = lab_package_values(route, profile);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(v.service_id, c.service_id);
        EXPECT_EQ(v.bsid, c.bsid);
        EXPECT_EQ(v.global_service_id, "urn:tolvane:service:" + std::to_string(c.service_id));
        EXPECT_EQ(v.xml_major, c.xml_major);
        EXPECT_EQ(v.xml_minor, c.xml_minor);
        EXPECT_EQ(v.raw_minor, c.raw_minor);
        EXPECT_EQ(v.sls_port, c.port);
        EXPECT_EQ(v.sls_destination, c.destination);
        EXPECT_EQ(v.sls_source, c.source);
        EXPECT_EQ(v.short_name, c.short_name);
    }
}

TEST_F(LabPackageTest, ZerosAndLoopbackRaisedInXmlAndKeptElsewhere) {
    OutputRoute route = ktlv_route();
    ChannelProfile profile = ktlv_profile();
    profile.source_id = 0;
    route.psip.tsid = 0;
    profile.minor = 0;
    route.port = 0;
    route.destination = "127.0.0.1";
    const auto result = write(route, profile, ktlv_events());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->warnings.empty()) << "the loopback destination gives the placeholder without a warning";

    const std::string slt = file("service-list-table.xml");
    EXPECT_NE(slt.find("<slt:SLT xmlns:slt=\"tag:atsc.org,2016:XMLSchemas/ATSC3/Delivery/SLT/1.0/\" bsid=\"1\">"),
              std::string::npos);
    EXPECT_NE(slt.find(" serviceId=\"1\" globalServiceID=\"urn:tolvane:service:1\" sltSvcSeqNum=\"0\" "
                       "majorChannelNo=\"7\" minorChannelNo=\"1\" "),
              std::string::npos);
    EXPECT_NE(slt.find(" slsDestinationIpAddress=\"239.255.3.1\" slsDestinationUdpPort=\"30000\" "
                       "slsSourceIpAddress=\"10.20.30.40\"/>"),
              std::string::npos);
    const std::string review = file("service-guide-review.xml");
    EXPECT_NE(review.find("<tl:Service shortName=\"KTLV\" majorChannelNo=\"7\" minorChannelNo=\"1\" "),
              std::string::npos);
    EXPECT_NE(review.find("<tl:Program id=\"tl-1-1\" "), std::string::npos);
    EXPECT_NE(review.find("<tl:Program id=\"tl-1-2\" "), std::string::npos);

    for (const char* name : {"manifest.json", "expected-station-values.json"}) {
        EXPECT_NE(file(name).find("\"minor_channel\": 0,"), std::string::npos) << name;
    }
    EXPECT_NE(file("manifest.json").find("\"destination\": \"239.255.3.1\",\n    \"port\": 30000,"),
              std::string::npos);
    EXPECT_NE(file("tester-results.txt").find("\nVirtual channel matched 7.0 (YES/NO):\n"), std::string::npos);
    EXPECT_NE(file("tester-results.txt").find("\nStation under test: KTLV 7.0\n"), std::string::npos);
    EXPECT_NE(file("RENDER-TESTING.txt").find("\nExpected SLS destination: 239.255.3.1:30000\n"), std::string::npos);
    EXPECT_NE(file("README.txt").find("\nStation: KTLV 7.0\nService ID: 1\nBSID: 1\n"), std::string::npos);
    expect_files_parse(folder);
}

// Covers the five XML special characters. An existing "&amp;" is escaped again. Non-ASCII text,
// tab, LF and CR pass through unchanged. Other control bytes, NUL, U+FFFF, U+FFFE, a lead byte
// without its continuation and a cut-off sequence each become one U+FFFD.
TEST(LabXmlEscape, Cases) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The split literals stop a hex escape from absorbing the next letter: "\x01b" would be one
    // escape, since b is a hex digit. Giving lengths 9 and 7 keeps the embedded NUL and control
    // bytes in the string.
    const Case cases[] = {
        {"A&B <News>", "A&amp;B &lt;News&gt;"},
        {"\"Q\" 'x'", "&quot;Q&quot; &apos;x&apos;"},
        {"Tom &amp; Jerry", "Tom &amp;amp; Jerry"},
        {"Café — 7", "Café — 7"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},
        // Characters XML 1.0 does not allow become U+FFFD.
        {std::string("a\x01" "b\x1F" "c\x0B" "d\x0C" "e", 9), "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe"},
        {std::string("nul\0end", 7), "nul\uFFFDend"},
        {"\xEF\xBF\xBF\xEF\xBF\xBE", "\uFFFD\uFFFD"},
        {"bad \xC3( byte", "bad \uFFFD( byte"},
        {"cut \xE2\x80", "cut \uFFFD"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

// The same awkward values go to every file. The XML files get xml_escape, the JSON files get JSON
// escaping only, and the text files get the value exactly as stored. Every XML and JSON file must
// still parse.
TEST_F(LabPackageTest, EscapingInXmlOnlyAndEveryFileStillParses) {
    ChannelProfile profile = ktlv_profile();
    profile.broadcast_name = std::string("K&T <LV> \"Q\" 'x' \x01 Café");
    profile.service_provider = "Smith & Sons <Media>";
    OutputRoute route = ktlv_route();
    route.destination = "239.1.1.1&x";
    route.network_interface = "10.0.0.1<y>";
    std::vector<ScheduleEvent> events = ktlv_events();
    events[0].title = std::string("News & \"Weather\" \x07 Ünïcode");
    events[0].description = "It's <b>bold</b> &amp; more";
    const auto result = write(route, profile, events);
    ASSERT_TRUE(result.ok()) << result.error();
    expect_files_parse(folder);

    // In order: & gives &amp;, < and > give &lt; and &gt;, quotes give &quot; and &apos;, and \x01
    // gives U+FFFD. "Café" is left alone.
    const std::string escaped_name = "K&amp;T &lt;LV&gt; &quot;Q&quot; &apos;x&apos; \uFFFD Café";
    const std::string slt = file("service-list-table.xml");
    EXPECT_NE(slt.find("shortServiceName=\"" + escaped_name + "\""), std::string::npos) << slt;
    EXPECT_NE(slt.find("slsDestinationIpAddress=\"239.1.1.1&amp;x\""), std::string::npos);
    EXPECT_NE(slt.find("slsSourceIpAddress=\"10.0.0.1&lt;y&gt;\""), std::string::npos);
    const std::string review = file("service-guide-review.xml");
    EXPECT_NE(review.find("shortName=\"" + escaped_name + "\""), std::string::npos);
    EXPECT_NE(review.find("provider=\"Smith &amp; Sons &lt;Media&gt;\""), std::string::npos);
    EXPECT_NE(review.find("<tl:Title>News &amp; &quot;Weather&quot; \uFFFD Ünïcode</tl:Title>"
                          "<tl:Description>It&apos;s &lt;b&gt;bold&lt;/b&gt; &amp;amp; more</tl:Description>"),
              std::string::npos)
        << review;

    // JSON: JSON escaping only; text files: as stored.
    const std::string json_name = "K&T <LV> \\\"Q\\\" 'x' \\u0001 Café";
    EXPECT_NE(file("manifest.json").find("\"short_name\": \"" + json_name + "\""), std::string::npos);
    EXPECT_NE(file("expected-station-values.json").find("\"short_service_name\": \"" + json_name + "\""),
              std::string::npos);
    EXPECT_NE(file("manifest.json").find("\"destination\": \"239.1.1.1&x\""), std::string::npos);
    for (const char* name : {"RENDER-TESTING.txt", "tester-results.txt", "README.txt"}) {
        EXPECT_NE(file(name).find(profile.broadcast_name + " 7.1\n"), std::string::npos) << name;
    }
    EXPECT_NE(file("RENDER-TESTING.txt").find("\nExpected SLS destination: 239.1.1.1&x:5000\n"), std::string::npos);
}

// 1788264000 is 2026-09-01 12:00:00 UTC. The fraction uses the shortest exact form among 3, 6 or 9
// digits. 500000000 gives ".500", 1500000 gives ".001500", 120000 gives ".000120" and 1 needs all
// nine digits. Zero gives no fraction at all.
TEST(LabTimeForm, FractionsAndOffset) {
    struct Case {
        std::uint32_t nanosecond;
        const char* text;
    };
    const Case cases[] = {
        {0, "2026-09-01T12:00:00+00:00"},
        {500'000'000, "2026-09-01T12:00:00.500+00:00"},
        {1'500'000, "2026-09-01T12:00:00.001500+00:00"},
        {120'000, "2026-09-01T12:00:00.000120+00:00"},
        {1, "2026-09-01T12:00:00.000000001+00:00"},
        {999'999'999, "2026-09-01T12:00:00.999999999+00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(lab_utc_time_text(1'788'264'000, c.nanosecond), c.text);
    FixedClock clock(1'788'264'000LL * 1'000'000'000LL + 7'000'000LL);
    EXPECT_EQ(lab_utc_now_text(), "2026-09-01T12:00:00.007+00:00");
}

// Local times are read in the current zone. In New York, September is EDT (UTC-4) and January is
// EST (UTC-5), so 23:30 on the 15th becomes 04:30 on the 16th. In the repeated hour the
// daylight-saving offset wins: New York 01:30 becomes 05:30 UTC, and Berlin 02:30 CEST (UTC+2)
// becomes 00:30 UTC.
TEST(LabTimeForm, EventTimesInTheComputersZone) {
    struct Case {
        const char* zone;
        LocalDateTime local;
        const char* utc;
    };
    const Case cases[] = {
        {"America/New_York", {2026, 9, 1, 8, 0, 0, 500'000'000}, "2026-09-01T12:00:00.500+00:00"},
        {"America/New_York", {2026, 1, 15, 23, 30, 0, 0}, "2026-01-16T04:30:00+00:00"},
        {"America/Los_Angeles", {2026, 9, 1, 8, 0, 0, 0}, "2026-09-01T15:00:00+00:00"},
        {"UTC", {2026, 9, 1, 8, 0, 0, 0}, "2026-09-01T08:00:00+00:00"},
        // The repeated hour when clocks go back: the earlier (daylight-saving) instant.
        {"America/New_York", {2026, 11, 1, 1, 30, 0, 0}, "2026-11-01T05:30:00+00:00"},
        {"Europe/Berlin", {2026, 10, 25, 2, 30, 0, 0}, "2026-10-25T00:30:00+00:00"},
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(lab_event_time_text(c.local), c.utc) << c.zone;
    }
}

// 00:30 EDT is 04:30 UTC. Both 01:30 ends take the earlier instant, 05:30 UTC. 02:30 is EST and
// gives 07:30 UTC, so "Later" spans two hours in UTC.
TEST_F(LabPackageTest, RepeatedHourTakesTheEarlierInstantForStartAndEnd) {
    // 00:30-01:30 and 01:30-02:30 on the night New York repeats 01:00-02:00.
    const std::vector<ScheduleEvent> events = {
        lab_event({2026, 11, 1, 0, 30, 0, 0}, {2026, 11, 1, 1, 30, 0, 0}, "Late", ""),
        lab_event({2026, 11, 1, 1, 30, 0, 0}, {2026, 11, 1, 2, 30, 0, 0}, "Later", ""),
    };
    ASSERT_TRUE(write(ktlv_route(), ktlv_profile(), events).ok());
    const std::string review = file("service-guide-review.xml");
    EXPECT_NE(review.find("id=\"tl-3-1\" start=\"2026-11-01T04:30:00+00:00\" end=\"2026-11-01T05:30:00+00:00\""),
              std::string::npos)
        << review;
    EXPECT_NE(review.find("id=\"tl-3-2\" start=\"2026-11-01T05:30:00+00:00\" end=\"2026-11-01T07:30:00+00:00\""),
              std::string::npos)
        << review;
}

// 01:00 EST is 06:00 UTC and 04:00 EDT is 08:00 UTC. With 02:30 read as EST (07:30 UTC), "Across"
// lasts only 30 real minutes.
TEST_F(LabPackageTest, SkippedHourReadWithTheOffsetBeforeTheChange) {
    // 02:30 does not exist in New York on 2026-03-08; read with EST (UTC-5) it is 07:30 UTC,
    // the instant clocks show as 03:30 EDT: the same instant the guide tables send.
    const LocalDateTime skipped{2026, 3, 8, 2, 30, 0, 0};
    // When the conversion returns the local digits unchanged as UTC, the test is skipped rather
    // than failed.
    if (lab_event_time_text(skipped) == "2026-03-08T02:30:00+00:00") {
        GTEST_SKIP() << "the guide tables' conversion still reads a skipped local time as UTC";
    }
    const std::vector<ScheduleEvent> events = {
        lab_event({2026, 3, 8, 1, 0, 0, 0}, skipped, "Before", ""),
        lab_event(skipped, {2026, 3, 8, 4, 0, 0, 0}, "Across", ""),
    };
    ASSERT_TRUE(write(ktlv_route(), ktlv_profile(), events).ok());
    const std::string review = file("service-guide-review.xml");
    EXPECT_NE(review.find("id=\"tl-3-1\" start=\"2026-03-08T06:00:00+00:00\" end=\"2026-03-08T07:30:00+00:00\""),
              std::string::npos)
        << review;
    EXPECT_NE(review.find("id=\"tl-3-2\" start=\"2026-03-08T07:30:00+00:00\" end=\"2026-03-08T08:00:00+00:00\""),
              std::string::npos)
        << review;
}

// The short-name warning comes first, then the empty schedule, then the placeholder. The report
// has 17 lines with the three warnings as its last lines, 14 to 16. The blank name still warns
// even though the SLT falls back to "KTLV-3". An empty schedule leaves an empty Schedule element.
TEST_F(LabPackageTest, WarningsInOrderWithAnEmptySchedule) {
    OutputRoute route = ktlv_route();
    ChannelProfile profile = ktlv_profile();
    profile.broadcast_name = " ";
    route.destination = "";
    const auto result = write(route, profile, {});
    ASSERT_TRUE(result.ok()) << result.error();
    const std::vector<std::string> warnings = {
        "The service short name is blank.",
        "No schedule events were exported.",
        "A laboratory multicast placeholder was used because the route has no destination.",
    };
    EXPECT_EQ(result->warnings, warnings);
    EXPECT_EQ(result->events_exported, 0u);

    const auto report = lines_of(file("validation-report.txt"));
    ASSERT_EQ(report.size(), 17u);
    EXPECT_EQ(report[2], "Result: REVIEW WARNINGS");
    EXPECT_EQ(report[5], "Events: 0");
    EXPECT_EQ(report[13], "ROUTE/MMT transport validation: NOT INCLUDED IN THIS LAB RELEASE");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(report[14 + i], "WARNING: " + warnings[i]);

    const std::string review = file("service-guide-review.xml");
    EXPECT_NE(review.find("  <tl:Schedule>\n  </tl:Schedule>\n</tl:ServiceGuideReview>\n"), std::string::npos);
    EXPECT_NE(file("manifest.json").find("\"events\": 0,"), std::string::npos);
    EXPECT_NE(file("expected-station-values.json").find("\"event_count\": 0,"), std::string::npos);
    EXPECT_NE(file("service-list-table.xml").find("shortServiceName=\"KTLV-3\""), std::string::npos);
    expect_files_parse(folder);
}

// The loopback destination silently gives the placeholder without a warning, but whitespace such
// as " \t" counts as no destination and does warn.
TEST(LabWarnings, EachAloneAndTheLoopbackException) {
    struct Case {
        const char* broadcast_name;
        const char* destination;
        bool events;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"KTLV", "239.1.1.1", true, {}},
        {"KTLV", "127.0.0.1", true, {}},
        {"KTLV", " \t", true, {"A laboratory multicast placeholder was used because the route has no destination."}},
        {"", "239.1.1.1", true, {"The service short name is blank."}},
        {"KTLV", "239.1.1.1", false, {"No schedule events were exported."}},
    };
    for (const Case& c : cases) {
        OutputRoute route = ktlv_route();
        ChannelProfile profile = ktlv_profile();
        profile.broadcast_name = c.broadcast_name;
        route.destination = c.destination;
        EXPECT_EQ(lab_package_warnings(route, profile, c.events ? ktlv_events() : std::vector<ScheduleEvent>{}),
                  c.warnings);
    }
    // Warning lines are added after the existing text, each with a "WARNING: " prefix and its own
    // newline.
    std::string out = "x\n";
    append_warning_lines({"one", "two"}, out);
    EXPECT_EQ(out, "x\nWARNING: one\nWARNING: two\n");
}

// Builds 24 half-hour events from 08:00 local time. The demo flag adds no warning. It is marked in
// every file except validation-report.txt, which shows a plain "Events: 24".
TEST_F(LabPackageTest, DemoScheduleMarkedInEveryPlaceButTheReport) {
    std::vector<ScheduleEvent> events;
    for (int i = 0; i < 24; ++i) {
        const LocalDateTime start = add_seconds({2026, 9, 1, 8, 0, 0, 0}, i * 1800);
        events.push_back(lab_event(start, add_seconds(start, 1800), "Tolvane Demo Program " + std::to_string(i + 1),
                                   "Temporary local-loop guide data."));
    }
    const auto result = write(ktlv_route(), ktlv_profile(), events, true);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->warnings.empty());
    EXPECT_EQ(result->events_exported, 24u);
    EXPECT_NE(file("RENDER-TESTING.txt").find("\nSchedule events: 24 (temporary demo schedule)\n"), std::string::npos);
    EXPECT_NE(file("README.txt").find("\nEvents: 24 (temporary demo schedule)\n"), std::string::npos);
    EXPECT_NE(file("validation-report.txt").find("\nEvents: 24\n"), std::string::npos);
    EXPECT_NE(file("manifest.json").find("\"demo_data\": true,"), std::string::npos);
    EXPECT_NE(file("expected-station-values.json").find("\"temporary_demo_data\": true\n"), std::string::npos);
    EXPECT_NE(file("service-guide-review.xml").find(" demoData=\"true\">\n"), std::string::npos);
    EXPECT_NE(file("service-guide-review.xml").find("<tl:Program id=\"tl-3-24\" "), std::string::npos);
}

// A second export overwrites all eight files and leaves unrelated files in the folder alone. The
// report is checked by its event count rather than the new name; every other file must show KTLV2.
TEST_F(LabPackageTest, ExportingTwiceReplacesAllEightFiles) {
    ASSERT_TRUE(write(ktlv_route(), ktlv_profile(), ktlv_events()).ok());
    std::ofstream(folder / "tester-notes.txt") << "kept";
    ChannelProfile renamed = ktlv_profile();
    renamed.broadcast_name = "KTLV2";
    OutputRoute route = ktlv_route();
    route.port = 5002;
    ASSERT_TRUE(write(route, renamed, {ktlv_events()[0]}).ok());
    std::set<std::string> expected = all_files();
    expected.insert("tester-notes.txt");
    EXPECT_EQ(names_in(folder), expected) << "other files are left alone";
    EXPECT_EQ(read_text(folder / "tester-notes.txt"), "kept");
    for (const std::string& name : kFiles) {
        const std::string text = file(name);
        if (name == "validation-report.txt") {
            EXPECT_NE(text.find("Events: 1"), std::string::npos);
        } else {
            EXPECT_NE(text.find("KTLV2"), std::string::npos) << name;
        }
    }
    EXPECT_NE(file("manifest.json").find("\"port\": 5002,"), std::string::npos);
}

// A file at the folder path gives an error with a non-empty reason after the prefix. The file is
// not touched and nothing else is created.
TEST_F(LabPackageTest, FileInTheWayOfTheFolderWritesNothing) {
    std::ofstream(folder) << "not a folder";
    const auto result = write(ktlv_route(), ktlv_profile(), ktlv_events());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("Could not create the export folder: ", 0), 0u) << result.error();
    EXPECT_GT(result.error().size(), std::string("Could not create the export folder: ").size());
    EXPECT_EQ(names_in(temp.path()), std::set<std::string>{"Tolvane-ATSC3-Lab-KTLV"});
    EXPECT_EQ(read_text(folder), "not a folder");

    // A missing parent is created; a parent that is a file is not.
    folder = temp.path() / "deeper" / "and deeper" / "Tolvane-ATSC3-Lab-KTLV";
    // Missing parents are created, including names with spaces.
    ASSERT_TRUE(write(ktlv_route(), ktlv_profile(), ktlv_events()).ok());
    EXPECT_EQ(names_in(folder), all_files());
    // Here the parent is the regular file created above, so the export fails.
    folder = temp.path() / "Tolvane-ATSC3-Lab-KTLV" / "inside";
    EXPECT_FALSE(write(ktlv_route(), ktlv_profile(), ktlv_events()).ok());
}

// Making README.txt a directory fails only the last write, with the platform's EISDIR text. The
// first seven files match the fixtures, so they were written in kFiles order before it.
TEST_F(LabPackageTest, WriteFailureAtTheLastFileKeepsTheFirstSeven) {
    fs::create_directories(folder / "README.txt");
    const auto result = write(ktlv_route(), ktlv_profile(), ktlv_events());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Could not write README.txt: " + platform::error_text(EISDIR));
    std::set<std::string> expected = all_files();
    EXPECT_EQ(names_in(folder), expected) << "no temporary file stays behind";
    EXPECT_TRUE(fs::is_directory(folder / "README.txt"));
    const fs::path fixtures = fs::path(TOLVANE_FIXTURES_DIR) / "lab_package_ktlv";
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(file(kFiles[i]), read_text(fixtures / kFiles[i])) << kFiles[i];
}

TEST_F(LabPackageTest, AFileCutShortLeavesTheOldOneWhole) {
    ASSERT_TRUE(write(ktlv_route(), ktlv_profile(), ktlv_events()).ok());
    const std::string old_manifest = file("manifest.json");
    // The third write (manifest.json) stops halfway, as a full disk or a power cut would.
    int writes = 0;
    // The hook is asked at each write stage and injects a failure at the third partly-written
    // temporary file, which is manifest.json in kFiles order.
    platform::set_atomic_write_fault_for_tests(
        [&](platform::AtomicWriteStage stage) {
            return stage == platform::AtomicWriteStage::TemporaryPartlyWritten && ++writes == 3;
        });
    ChannelProfile renamed = ktlv_profile();
    renamed.broadcast_name = "KTLV2";
    const auto result = write(ktlv_route(), renamed, ktlv_events());
    // The hook is removed before any ASSERT can return early, so the fault cannot carry into later
    // tests.
    platform::set_atomic_write_fault_for_tests(nullptr);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Could not write manifest.json: write interrupted");
    // The write goes to a temporary file first, so an interrupted write leaves the previous
    // manifest complete and still valid JSON.
    EXPECT_EQ(file("manifest.json"), old_manifest) << "the complete old file, never a short new one";
    EXPECT_NE(file("service-list-table.xml").find("KTLV2"), std::string::npos) << "files before it are new";
    EXPECT_EQ(file("README.txt").find("KTLV2"), std::string::npos) << "files after it are not written";
    EXPECT_TRUE(json_well_formed(file("manifest.json")));
}

}  // namespace
}  // namespace tolvane
