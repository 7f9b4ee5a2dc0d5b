/*
 * Tests how an OutputRoute is read with json::read_text and read_output_route, and written with
 * write_output_route into a json::Writer. A route can be an object, where only 16 keys are
 * required and the rest take defaults, or an array of values in key order; 17 values fail, while
 * 18 and 22 read. The writer emits every key in a fixed order, and its text reads back equal.
 * Failures give a message with a line and column, and guide sources and copy_output_route are
 * checked as well.
 */
#include <gtest/gtest.h>

#include "config/json_reader.h"
#include "config/json_writer.h"
#include "config/output_route.h"

namespace tolvane {
namespace {

Result<OutputRoute> read_route(std::string_view text) {
    return json::read_text<OutputRoute>(text, read_output_route);
}

// Holds only the 16 required keys. auto_start, auto_restart, include_psi_test_wrapper,
// channel_name, guide_channel and psip are left out so that their defaults are exercised.
const char* kRequiredOnly =
    R"({"name": "Main", "protocol": "UDP Multicast", "enabled": true, "destination": "239.1.1.1",)"
    R"( "port": 5000, "network_interface": "10.0.0.2", "source_port": 0, "ttl": 16, "bitrate_kbps": 500,)"
    R"( "packets_per_datagram": 7, "rtp_payload_type": 33, "rtp_ssrc": 1, "remote_path": "",)"
    R"( "username": "", "transmit_a110": false, "eas_passthrough": false})";

TEST(PsipSettings, BuiltInValues) {
    const PsipSettings d = default_psip_settings();
    EXPECT_EQ(d.tsid, 1);
    EXPECT_EQ(d.stt_interval_ms, 1000u);
    EXPECT_EQ(d.eit_start_pid, 0x1D00);
    EXPECT_EQ(d.eit_count, 4);
    EXPECT_TRUE(d.ett_enabled);
    EXPECT_EQ(d.ett_start_pid, 0x1E00);
    EXPECT_FALSE(d.send_stt);
    EXPECT_TRUE(d.send_mgt);
    EXPECT_FALSE(d.send_tvct);
    EXPECT_TRUE(d.send_eit);
}

TEST(OutputRouteJson, RequiredKeysOnlyReadWithDefaults) {
    const Result<OutputRoute> r = read_route(kRequiredOnly);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->auto_start);
    EXPECT_TRUE(r->auto_restart);
    EXPECT_FALSE(r->include_psi_test_wrapper);
    EXPECT_EQ(r->channel_name, "");
    EXPECT_EQ(r->guide_channel, "");
    EXPECT_EQ(r->psip, default_psip_settings());

    json::Writer w;
    write_output_route(w, *r);
    const std::string text = w.take();
    const char* keys[] = {"name", "protocol", "enabled", "auto_start", "auto_restart", "destination", "port",
                          "network_interface", "source_port", "ttl", "bitrate_kbps", "packets_per_datagram",
                          "rtp_payload_type", "rtp_ssrc", "remote_path", "username", "transmit_a110",
                          "eas_passthrough", "include_psi_test_wrapper", "channel_name", "guide_channel", "psip"};
    std::size_t pos = 0;
    for (const char* key : keys) {
        // Each key must appear at the top level, indented by two spaces after a line break, and
        // after the previous key, which fixes the written order.
        const std::size_t found = text.find("\n  \"" + std::string(key) + "\": ", pos);
        ASSERT_NE(found, std::string::npos) << key;
        pos = found;
    }
    const Result<OutputRoute> back = read_route(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, *r);
}

TEST(OutputRouteJson, PresentPsipObjectDefaultsItsSendFlagsToTrue) {
    std::string text = kRequiredOnly;
    // The psip object is inserted before the closing brace. With psip present but no send keys,
    // all four send flags read true, unlike the built-in settings, where send_stt and send_tvct
    // are false.
    text.insert(text.size() - 1, R"(, "psip": {"tsid": 2, "stt_interval_ms": 500, "eit_start_pid": 7424,)"
                                 R"( "eit_count": 255, "ett_enabled": false, "ett_start_pid": 7680})");
    const Result<OutputRoute> r = read_route(text);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->psip.send_stt && r->psip.send_mgt && r->psip.send_tvct && r->psip.send_eit);
    EXPECT_EQ(r->psip.eit_count, 255);
}

TEST(OutputRouteJson, ArrayForm) {
    const std::string values16 =
        R"("Main", "UDP Unicast", true, false, true, "10.0.0.5", 5000, "10.0.0.2", 0, 16, 500, 7, 33, 1, "", "")";
    // With 17 values transmit_a110 is present but eas_passthrough is not, and the read fails. For
    // v bytes of values the column is v + 9, which is the closing bracket.
    const Result<OutputRoute> r17 = read_route("[" + values16 + ", false]");
    ASSERT_FALSE(r17.ok());
    EXPECT_EQ(r17.error(), "invalid length 17, expected struct OutputRoute with 22 elements at line 1 column " +
                               std::to_string(values16.size() + 9));
    const Result<OutputRoute> r18 = read_route("[" + values16 + ", false, false]");
    ASSERT_TRUE(r18.ok()) << r18.error();
    EXPECT_EQ(r18->psip, default_psip_settings());
    EXPECT_EQ(r18->channel_name, "");
    EXPECT_FALSE(r18->include_psi_test_wrapper);
    const std::string full = values16 + R"(, false, false, true, "Guide 1", "Guide 1", [1, 1000, 7424, 4, true, 7680])";
    const Result<OutputRoute> r22 = read_route("[" + full + "]");
    ASSERT_TRUE(r22.ok()) << r22.error();
    EXPECT_EQ(r22->guide_channel, "Guide 1");
    EXPECT_TRUE(r22->psip.send_stt);
    // A 23rd value is reported as trailing characters at that value's own column. A comma before
    // the bracket is reported as a trailing comma at the bracket.
    const Result<OutputRoute> r23 = read_route("[" + full + ", 1]");
    ASSERT_FALSE(r23.ok());
    EXPECT_EQ(r23.error(), "trailing characters at line 1 column " + std::to_string(full.size() + 4));
    const Result<OutputRoute> comma = read_route("[" + full + ",]");
    ASSERT_FALSE(comma.ok());
    EXPECT_EQ(comma.error(), "trailing comma at line 1 column " + std::to_string(full.size() + 3));
}

TEST(OutputRouteJson, ValueFailures) {
    auto with = [](const std::string& key, const std::string& value) {
        std::string text = kRequiredOnly;
        const std::size_t at = text.find("\"" + key + "\": ");
        // The value starts after the key's two quotes, the colon and the space, that is at the key
        // length plus 4. It runs to the next comma or brace, so this lambda suits only values
        // without those characters.
        const std::size_t value_start = at + key.size() + 4;
        const std::size_t value_end = text.find_first_of(",}", value_start);
        return text.replace(value_start, value_end - value_start, value);
    };
    struct Case {
        std::string text;
        std::string starts;
    } cases[] = {
        {with("port", "70000"), "invalid value: integer `70000`, expected u16 at line 1 column "},
        {with("packets_per_datagram", "256"), "invalid value: integer `256`, expected u8 at line 1 column "},
        {with("ttl", "4294967296"), "invalid value: integer `4294967296`, expected u32 at line 1 column "},
        {with("enabled", "\"true\""), "invalid type: string \"true\", expected a boolean at line 1 column "},
        {with("name", "null"), "invalid type: null, expected a string at line 1 column "},
        {with("port", "5e3"), "invalid type: floating point `5000.0`, expected u16 at line 1 column "},
        {with("port", "-0"), "invalid type: floating point `-0.0`, expected u16 at line 1 column "},
        {std::string(kRequiredOnly).insert(1, R"("psip": {"tsid": 1, "stt_interval_ms": 1000, "eit_start_pid": 7424,)"
                                              R"( "eit_count": 4, "ett_enabled": true}, )"),
         "missing field `ett_start_pid` at line 1 column 105"},
        {std::string(kRequiredOnly).insert(1, R"("psip": {"stt_interval_ms": 1, "eit_start_pid": 1, "ett_enabled": true, "ett_start_pid": 1}, )"),
         "missing field `tsid` at line 1 column 92"},
        {std::string(kRequiredOnly).insert(1, R"("psip": {"eit_count": 256}, )"),
         "invalid value: integer `256`, expected u8 at line 1 column 26"},
    };
    // 5e3 and -0 are rejected as floating point even though their values are whole, and 4294967296
    // is one past the u32 range. A psip object that is present must still carry tsid and
    // ett_start_pid.
    for (const Case& c : cases) {
        const Result<OutputRoute> r = read_route(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        // rfind from position 0 can match only at the start, so this is a prefix test that leaves
        // the column free.
        EXPECT_EQ(r.error().rfind(c.starts, 0), 0u) << r.error();
    }
}

// The protocol name is not normalized on reading, so its letter case survives.
TEST(OutputRouteJson, TextsAreKeptAsStored) {
    const Result<OutputRoute> r = read_route(std::string(kRequiredOnly).replace(
        std::string(kRequiredOnly).find("UDP Multicast"), 13, "UDP multicast"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->protocol, "UDP multicast");
}

// Unlike a route, a guide source has no optional keys: leaving out interval_minutes alone makes
// the read fail.
TEST(GuideSourceJson, EveryKeyIsRequired) {
    const Result<GuideSource> r = json::read_text<GuideSource>(
        R"({"name": "Primary Schedule", "source_type": "Excel weekly grid", "enabled": true, "host": "",)"
        R"( "port": 0, "path": "", "username": "", "days_ahead": 7})",
        read_guide_source);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "missing field `interval_minutes` at line 1 column 149");
}

// A null pointer yields an empty optional, and the copy does not change when the original changes
// later.
TEST(OutputRoute, CopyOfNothingIsNothing) {
    EXPECT_FALSE(copy_output_route(nullptr).has_value());
    OutputRoute route;
    route.name = "a";
    const std::optional<OutputRoute> copy = copy_output_route(&route);
    route.name = "b";
    EXPECT_EQ(copy->name, "a");
}

}  // namespace
}  // namespace tolvane
