// Start-up repair of a loaded configuration.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/normalize.h"
#include "config/unicode_case.h"

namespace tolvane {
namespace {

// Program number 3 is left alone by the PID repair (see ProgramPidsAreRepaired), so the channels
// built here keep their PIDs as given.
ChannelProfile channel(const std::string& name, const std::string& short_name = "") {
    ChannelProfile c;
    c.name = name;
    c.broadcast_name = short_name;
    c.program_number = 3;
    return c;
}

// The multicast destination keeps the route from being taken as the local loop, which uses
// 127.0.0.1. The tsid of 99 marks the route's own PSIP settings, so tests can tell whether linking
// replaced them.
OutputRoute route(const std::string& name, const std::string& destination = "239.0.0.1") {
    OutputRoute r;
    r.name = name;
    r.protocol = "UDP Multicast";
    r.destination = destination;
    r.psip.tsid = 99;
    return r;
}

// After normalization there are two routes: the first is named Local Loop Test, and both are
// linked to Guide 1 for channel and guide. There is still one channel and one guide source.
TEST(NormalizeTest, DefaultConfigurationGetsNamedAndLinkedLocalRoute) {
    AppConfig config = default_app_config();
    normalize_config(config);
    ASSERT_EQ(config.output_routes.size(), 2u);
    EXPECT_EQ(config.output_routes[0].name, "Local Loop Test");
    for (const OutputRoute& r : config.output_routes) {
        EXPECT_EQ(r.channel_name, "Guide 1");
        EXPECT_EQ(r.guide_channel, "Guide 1");
    }
    EXPECT_EQ(config.channels.size(), 1u);
    EXPECT_EQ(config.guide_sources.size(), 1u);
}

TEST(NormalizeTest, EttStartPidAboveLimitIsReset) {
    struct Case {
        std::uint16_t pid;
        std::uint16_t expected;
    };
    // 0x1FFA is kept, while 0x1FFB and above fall back to 0x1E00. The linked route is checked
    // separately because a route with a channel_name keeps its own PSIP settings.
    for (const Case c : {Case{0x1FFB, 0x1E00}, Case{0x1FFA, 0x1FFA}, Case{0x1FFF, 0x1E00}, Case{0x1E10, 0x1E10}}) {
        AppConfig config;
        config.psip.ett_start_pid = c.pid;
        OutputRoute linked = route("Linked");
        linked.channel_name = "X";
        linked.psip.ett_start_pid = c.pid;
        config.output_routes = {linked};
        normalize_config(config);
        EXPECT_EQ(config.psip.ett_start_pid, c.expected) << c.pid;
        EXPECT_EQ(config.output_routes[0].psip.ett_start_pid, c.expected) << c.pid;
    }
}

// A blank broadcast name, here a space and a tab, takes the channel name as stored, untrimmed.
// Channel b, which has a facility id, gets fcc: plus the trimmed id, and channel a gets station:
// plus its trimmed name. A group that is already set is kept.
TEST(NormalizeTest, ChannelNamesAndStationKeysAreFilled) {
    AppConfig config;
    ChannelProfile a = channel("  KXYZ-1 ", " \t");
    ChannelProfile b = channel("B");
    b.facility_id = " 1234 ";
    ChannelProfile c = channel("C", "Short");
    c.output_group = "group";
    config.channels = {a, b, c};
    normalize_config(config);
    EXPECT_EQ(config.channels[0].broadcast_name, "  KXYZ-1 ");
    EXPECT_EQ(config.channels[0].output_group, "station:KXYZ-1");
    EXPECT_EQ(config.channels[1].output_group, "fcc:1234");
    EXPECT_EQ(config.channels[2].broadcast_name, "Short");
    EXPECT_EQ(config.channels[2].output_group, "group");
}

TEST(NormalizeTest, GuideSourcesGetDefaultAndCurrentTypeNames) {
    AppConfig empty;
    normalize_config(empty);
    ASSERT_EQ(empty.guide_sources.size(), 1u);
    EXPECT_EQ(empty.guide_sources[0], default_guide_source());

    AppConfig legacy;
    // Only the exact old names Excel and Local PMCP/XML are renamed; a different letter case or an
    // unrelated type passes through. An empty list gets the single default source.
    for (const char* type : {"Excel", "Local PMCP/XML", "excel", "CSV event list"}) {
        GuideSource s;
        s.source_type = type;
        legacy.guide_sources.push_back(s);
    }
    normalize_config(legacy);
    ASSERT_EQ(legacy.guide_sources.size(), 4u);
    EXPECT_EQ(legacy.guide_sources[0].source_type, "Excel weekly grid");
    EXPECT_EQ(legacy.guide_sources[1].source_type, "XMLTV file");
    EXPECT_EQ(legacy.guide_sources[2].source_type, "excel");
    EXPECT_EQ(legacy.guide_sources[3].source_type, "CSV event list");
}

// A site becomes a route named from its KABC field plus PSIP only when the configuration has no
// routes, and the sites list itself is kept.
TEST(NormalizeTest, SitesBecomeRoutesOnlyWithoutRoutes) {
    AppConfig config;
    config.sites = {{"Site", "KABC", true, "239.1.1.1", 1329, "", 32, 200}};
    normalize_config(config);
    ASSERT_EQ(config.output_routes.size(), 1u);  // no channel: no local loop
    EXPECT_EQ(config.output_routes[0].name, "KABC PSIP");
    EXPECT_EQ(config.sites.size(), 1u);

    AppConfig with_route;
    with_route.sites = config.sites;
    with_route.output_routes = {route("Own")};
    normalize_config(with_route);
    ASSERT_EQ(with_route.output_routes.size(), 1u);
    EXPECT_EQ(with_route.output_routes[0].name, "Own");
}

TEST(NormalizeTest, LocalLoopIsInsertedFirstAndLinked) {
    AppConfig config;
    config.channels = {channel("K1"), channel("K2")};
    config.psip.tsid = 7;
    config.output_routes = {route("Studio feed")};
    normalize_config(config);
    ASSERT_EQ(config.output_routes.size(), 2u);
    const OutputRoute& loop = config.output_routes[0];
    EXPECT_EQ(loop.destination, "127.0.0.1");
    EXPECT_EQ(loop.name, "Local Loop Test");
    EXPECT_EQ(loop.channel_name, "K1");
    EXPECT_EQ(loop.guide_channel, "K1");
    EXPECT_EQ(loop.psip.tsid, 7);
    EXPECT_EQ(config.output_routes[1].channel_name, "K1") << "k counts non-local routes only";
}

TEST(NormalizeTest, RoutesLinkByContainedNameThenByPosition) {
    AppConfig config;
    config.channels = {channel("K1"), channel("K2"), channel("wxyz")};
    config.psip.tsid = 5;
    OutputRoute linked = route("Already");
    linked.channel_name = "K2";
    linked.psip.tsid = 42;
    config.output_routes = {route("Local", "127.0.0.1"), route("Feed East"), route("WXYZ Guide Feed"),
                            route("Feed West"), route("Feed North"), linked};
    normalize_config(config);
    const auto& r = config.output_routes;
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].name, "Local Loop Test");
    EXPECT_EQ(r[0].channel_name, "K1");
    EXPECT_EQ(r[1].channel_name, "K1");  // k = 0
    EXPECT_EQ(r[2].channel_name, "wxyz");  // contained, k becomes 2
    EXPECT_EQ(r[2].guide_channel, "wxyz");
    EXPECT_EQ(r[2].psip.tsid, 5);
    EXPECT_EQ(r[3].channel_name, "wxyz");  // k = 2
    EXPECT_EQ(r[4].channel_name, "K1");    // k = 3 is past the end
    EXPECT_EQ(r[5].channel_name, "K2");
    EXPECT_EQ(r[5].psip.tsid, 42) << "a linked route keeps its own settings";
    EXPECT_EQ(r[5].guide_channel, "K2");
}

// Index 0 is the inserted local loop. ΣΟΦΙΑ lowercases to σοφια and matches the route name, and K1
// matches through its broadcast name, Ökö lowercased to ökö.
TEST(NormalizeTest, LinkingMatchesBroadcastNameAndUnicodeCase) {
    AppConfig config;
    config.channels = {channel("K1", "Ökö"), channel("ΣΟΦΙΑ")};
    config.output_routes = {route("sofia σοφια feed"), route("ökö feed")};
    normalize_config(config);
    EXPECT_EQ(config.output_routes[1].channel_name, "ΣΟΦΙΑ");
    EXPECT_EQ(config.output_routes[2].channel_name, "K1");
}

// The empty name occurs in every route name and comes before Z in the channel list, so it wins for
// both routes, the local one included.
TEST(NormalizeTest, EmptyChannelNameMatchesEveryRoute) {
    AppConfig config;
    config.channels = {channel("K1"), channel(""), channel("Z")};
    config.output_routes = {route("Z feed", "127.0.0.1"), route("Z other")};
    normalize_config(config);
    EXPECT_EQ(config.output_routes[0].channel_name, "");
    EXPECT_EQ(config.output_routes[1].channel_name, "");
}

// A guide channel made only of spaces counts as blank and takes the linked channel_name.
TEST(NormalizeTest, BlankGuideChannelTakesLinkedChannel) {
    AppConfig config;
    OutputRoute r = route("R");
    r.channel_name = "K9";
    r.guide_channel = "  ";
    config.output_routes = {r};
    normalize_config(config);
    EXPECT_EQ(config.output_routes[0].guide_channel, "K9");
}

// Index 1 marks only route 1, and index 5 lies past the three routes and marks none. In both cases
// auto_start_live is cleared.
TEST(NormalizeTest, LegacyAutoStartMarksStartupRouteAndIsCleared) {
    for (std::uint64_t index : {1u, 5u}) {
        AppConfig config;
        config.output_routes = {route("A"), route("B"), route("C")};
        config.auto_start_live = true;
        config.startup_route_index = index;
        normalize_config(config);
        EXPECT_FALSE(config.auto_start_live);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(config.output_routes[i].auto_start, i == index) << index << " " << i;
        }
    }
}

TEST(NormalizeTest, ProgramPidsAreRepaired) {
    struct Case {
        std::uint16_t program, pmt, pcr, video, audio;
        std::uint8_t video_type;
        std::uint16_t want_pmt, want_pcr, want_video, want_audio;
        std::uint8_t want_video_type;
    };
    // For program 2, the first set of values gets all four PIDs and the stream type rewritten,
    // while a program 2 channel with its own nonzero PIDs is left as it is. Program 1 only gets
    // its zero video and audio PIDs filled, and program 3 is untouched.
    const std::vector<Case> cases = {
        {2, 0x3A, 0x104, 0, 0, 0x02, 0x94, 0x164, 0x164, 0x165, 0x1B},
        {2, 0x40, 0x110, 0x111, 0x112, 0x02, 0x40, 0x110, 0x111, 0x112, 0x02},
        {1, 0x3A, 0x104, 0, 0, 0x02, 0x3A, 0x104, 0x100, 0x101, 0x02},
        {3, 0x3A, 0x104, 0, 0, 0x02, 0x3A, 0x104, 0, 0, 0x02},
    };
    for (const Case& c : cases) {
        AppConfig config;
        ChannelProfile ch = channel("K");
        ch.program_number = c.program;
        ch.pmt_pid = c.pmt;
        ch.pcr_pid = c.pcr;
        ch.video_pid = c.video;
        ch.audio_pid = c.audio;
        ch.video_stream_type = c.video_type;
        config.channels = {ch};
        normalize_config(config);
        const ChannelProfile& got = config.channels[0];
        EXPECT_EQ(got.pmt_pid, c.want_pmt) << c.program;
        EXPECT_EQ(got.pcr_pid, c.want_pcr) << c.program;
        EXPECT_EQ(got.video_pid, c.want_video) << c.program;
        EXPECT_EQ(got.audio_pid, c.want_audio) << c.program;
        EXPECT_EQ(got.video_stream_type, c.want_video_type) << c.program;
    }
}

// İ lowercases to two code points, i plus a combining dot, so the result can be longer than the
// input. Bytes that are not valid UTF-8 pass through unchanged.
TEST(NormalizeTest, UnicodeLowerUsesFullCaseRules) {
    EXPECT_EQ(full_lower_case("WXYZ Guide"), "wxyz guide");
    EXPECT_EQ(full_lower_case("ÄÖÜ Ω"), "äöü ω");
    EXPECT_EQ(full_lower_case("\xC4\xB0"), "i\xCC\x87");  // İ
    EXPECT_EQ(full_lower_case("ΟΔΟΣ Σ"), "οδος σ");       // final sigma only after a letter
    EXPECT_EQ(full_lower_case("bad\xff"), "bad\xff");
}

}  // namespace
}  // namespace tolvane
