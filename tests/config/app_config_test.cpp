/*
 * Checks the settings file's JSON reader and writer. It covers the exact first-problem message and
 * position for malformed or mistyped texts, defaults for absent keys and the dropping of unknown
 * ones, and an equal configuration after a write and a read. It also covers the replacement of
 * invalid UTF-8 on write and a copy_app_config result that shares nothing with its source. Each
 * test builds its text from kMinimal, with_site_port or sample_config and compares against fixed
 * expected strings.
 */
#include <gtest/gtest.h>

#include "config/app_config.h"

namespace tolvane {
namespace {

// The smallest settings text that reads: the three required keys.
const char* kMinimal = R"({"sites": [], "channels": [], "psip": {"tsid": 1, "stt_interval_ms": 1000,
 "eit_start_pid": 7424, "eit_count": 4, "ett_enabled": true, "ett_start_pid": 7680}})";

// Splices the port text in raw, so it can be any JSON token. The value starts at column 96 of the
// one-line text, and the reader reports the column of its last character. So "70000" (5
// characters) gives 100, "5000.0" and the quoted "5000" (6) give 101, and "-1" (2) gives 97.
std::string with_site_port(const std::string& port) {
    return R"({"sites": [{"name": "A", "call_sign": "KAAA", "enabled": true, "address": "239.1.1.1", "port": )" +
           port + R"(, "interface": "0.0.0.0", "ttl": 16, "bitrate_kbps": 100}], "channels": [], "psip": {"tsid": 1,)"
           R"( "stt_interval_ms": 1000, "eit_start_pid": 7424, "eit_count": 4, "ett_enabled": true, "ett_start_pid": 7680}})";
}

// Each text carries one problem, since the reader stops at the first. The cases show required keys
// sought in the order sites, channels, psip, and key names matched case-sensitively. A wrong value
// is reported where it stands, before any missing key at the object's end. An empty text reports
// column 0 and three spaces report column 3.
TEST(AppConfigJson, ReadFailuresGiveTheFirstProblemWithItsPosition) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"{}", "missing field `sites` at line 1 column 2"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {with_site_port("70000"), "invalid value: integer `70000`, expected u16 at line 1 column 100"},
        {with_site_port("5000.0"), "invalid type: floating point `5000.0`, expected u16 at line 1 column 101"},
        {with_site_port("\"5000\""), "invalid type: string \"5000\", expected u16 at line 1 column 101"},
        {with_site_port("-1"), "invalid value: integer `-1`, expected u16 at line 1 column 97"},
        {R"({"channels": [], "channels": [], "sites": []})", "duplicate field `channels` at line 1 column 27"},
        {R"({"sites": [], "channels": [], "show_tips": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 44"},
        {R"({"sites": [], "channels": []})", "missing field `psip` at line 1 column 29"},
        {R"({"sites": []})", "missing field `channels` at line 1 column 13"},
        {R"({"Sites": [], "channels": []})", "missing field `sites` at line 1 column 29"},
        {R"({"sites": [], "channels": [], "psip": {}, "program_library": null})",
         "missing field `tsid` at line 1 column 40"},
        {R"({"sites": [], "program_library": null})",
         "invalid type: null, expected a sequence at line 1 column 37"},
        {R"({"sites": {}})", "invalid type: map, expected a sequence at line 1 column 11"},
        {"[]", "invalid length 0, expected struct AppConfig with 16 elements at line 1 column 2"},
        {"5", "invalid type: integer `5`, expected struct AppConfig at line 1 column 1"},
        {R"({"sites": [], "startup_route_index": -3})",
         "invalid value: integer `-3`, expected u64 at line 1 column 39"},
        {std::string(kMinimal) + "\n{}", "trailing characters at line 3 column 1"},
        {R"({"sites": [], "channels": [],})", "trailing comma at line 1 column 30"},
        {R"({"sites": [] "channels": []})", "expected `,` or `}` at line 1 column 14"},
        {R"({"sites" []})", "expected `:` at line 1 column 10"},
        {"{\"sites\": [],\n  \"comment\": [1, 2,\n", "EOF while parsing a value at line 3 column 0"},
        {R"({"sites": [], "channels": [], "x": tru})", "expected ident at line 1 column 39"},
    };
    // Every case must fail, and the whole message must match, position included. Streaming the
    // text names the failing case.
    for (const Case& c : cases) {
        const Result<AppConfig> r = read_app_config_json(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(AppConfigJson, AbsentKeysTakeTheirDefaultsAndUnknownKeysAreDropped) {
    // Inserts an unknown key with nested numbers and null right after the opening brace, then
    // appends blank lines and spaces, which the reader must accept.
    const std::string text = std::string(kMinimal).insert(1, "\"comment\": {\"a\": [1, 2.5e3, null]}, ");
    const Result<AppConfig> r = read_app_config_json(text + "\n\n  ");
    ASSERT_TRUE(r.ok()) << r.error();
    const AppConfig& c = *r;
    EXPECT_TRUE(c.program_library.empty());
    EXPECT_TRUE(c.guide_sources.empty());
    EXPECT_TRUE(c.output_routes.empty());
    EXPECT_TRUE(c.show_tips);
    EXPECT_TRUE(c.simple_mode);
    EXPECT_TRUE(c.auto_restart_live);
    EXPECT_FALSE(c.auto_start_live);
    EXPECT_FALSE(c.setup_completed);
    EXPECT_FALSE(c.commissioning_backup_confirmed);
    EXPECT_FALSE(c.commissioning_psip_ownership_confirmed);
    EXPECT_FALSE(c.commissioning_off_air_confirmed);
    EXPECT_EQ(c.startup_route_index, 0u);
    EXPECT_EQ(c.organization_name, "");
    // A present psip object without send_ keys sends every table.
    EXPECT_TRUE(c.psip.send_stt && c.psip.send_mgt && c.psip.send_tvct && c.psip.send_eit);

    // The written text keeps no trace of the unknown key and writes the empty lists as [] in this
    // order, indented by two spaces.
    const std::string written = *write_app_config_json(c);
    EXPECT_EQ(written.find("comment"), std::string::npos);
    EXPECT_NE(written.find("\"program_library\": [],\n  \"guide_sources\": [],\n  \"output_routes\": [],"),
              std::string::npos);
}

// A configuration with edge values: quotes, a newline and backslashes to exercise escaping,
// multi-byte UTF-8 text, and the largest 64-bit route index.
AppConfig sample_config() {
    AppConfig c;
    c.sites.push_back({"Main", "KXYZ", true, "239.1.1.1", 5000, "10.0.0.2", 16, 500});
    ChannelProfile p;
    p.name = "Guide 1";
    p.rf_channel = 27;
    p.major = 7;
    p.minor = 1;
    p.program_number = 1;
    p.pmt_pid = 0x30;
    p.pcr_pid = 0x31;
    p.source_id = 1;
    p.enabled = true;
    p.schedule_sheet = "C:\\Schedules\\week.xlsx";
    c.channels.push_back(p);
    c.psip = default_psip_settings();
    c.program_library.push_back({"News", "Local \"news\"\n", "News"});
    c.guide_sources.push_back({"Primary Schedule", "Excel weekly grid", true, "", 0, "", "", 7, 60});
    OutputRoute route;
    route.name = "Local Loop Test";
    route.protocol = kProtocolUdpUnicast;
    route.destination = "127.0.0.1";
    route.port = 5000;
    route.network_interface = "127.0.0.1";
    route.psip.send_stt = true;
    c.output_routes.push_back(route);
    // 18446744073709551615 is 2^64 - 1, so the round trip must keep the full unsigned range.
    c.startup_route_index = 18446744073709551615ull;
    c.organization_name = "Tolvane Broadcasting \xE2\x80\x94 Ops";
    c.show_tips = false;
    return c;
}

TEST(AppConfigJson, WriteThenReadGivesAnEqualConfiguration) {
    const AppConfig c = sample_config();
    const Result<std::string> text = write_app_config_json(c);
    ASSERT_TRUE(text.ok());
    const Result<AppConfig> back = read_app_config_json(*text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, c);
    // The written text ends at the closing brace, with no final newline, and holds no carriage
    // return.
    EXPECT_EQ(text->back(), '}');
    EXPECT_EQ(text->find('\r'), std::string::npos);
}

TEST(AppConfigJson, InvalidUtf8InATextIsWrittenAsReplacementCharacters) {
    // A path or system message holding stray bytes must not make the file unreadable.
    AppConfig c = sample_config();
    // 0xFF is never valid UTF-8, and 0xC3 opens a two-byte sequence that '(' cannot continue. So
    // each becomes one replacement character (bytes EF BF BD) while '(' is kept.
    c.organization_name = "Ops\xFF\xC3(";
    c.channels[0].schedule_sheet = "C:\\\xE9t\xE9.xlsx";
    const std::string text = *write_app_config_json(c);
    const Result<AppConfig> back = read_app_config_json(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->organization_name, "Ops\xEF\xBF\xBD\xEF\xBF\xBD(");
    EXPECT_EQ(back->channels[0].schedule_sheet, "C:\\\xEF\xBF\xBDt\xEF\xBF\xBD.xlsx");
}

// Changes to the original's nested channel, route PSIP settings and program library must not show
// in the copy, which is compared with a fresh sample_config.
TEST(AppConfigJson, CopyIsIndependent) {
    AppConfig original = sample_config();
    const AppConfig copy = copy_app_config(original);
    original.channels[0].name = "changed";
    original.output_routes[0].psip.tsid = 99;
    original.program_library.clear();
    EXPECT_EQ(copy, sample_config());
}

}  // namespace
}  // namespace tolvane
