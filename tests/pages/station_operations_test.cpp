// Adding stations and subchannels and removing stations: the new records field by field,
// numbering, names, PIDs, what is saved, and what a removal takes with it.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/load.h"
#include "config/normalize.h"
#include "config/storage_paths.h"
#include "pages/setup/station_operations.h"
#include "platform/file_io.h"
#include "state/app_state.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Builds an enabled profile with major 7, source id equal to the program number and broadcast name
// equal to the name. PCR shares the video PID and audio sits one above it: profile("A",
// "station:A", 1, 1, 48, 256) gives PMT 48, PCR and video 256, audio 257.
ChannelProfile profile(const std::string& name, const std::string& group, std::uint16_t minor,
                       std::uint16_t program, std::uint16_t pmt, std::uint16_t video) {
    ChannelProfile p;
    p.name = name;
    p.output_group = group;
    p.broadcast_name = name;
    p.major = 7;
    p.minor = minor;
    p.program_number = program;
    p.source_id = program;
    p.pmt_pid = pmt;
    p.pcr_pid = video;
    p.video_pid = video;
    p.audio_pid = static_cast<std::uint16_t>(video + 1);
    p.enabled = true;
    return p;
}

OutputRoute route(const std::string& name, const std::string& channel, const std::string& destination) {
    OutputRoute r;
    r.name = name;
    r.protocol = kProtocolUdpMulticast;
    r.destination = destination;
    r.port = 1329;
    r.channel_name = channel;
    r.guide_channel = channel;
    return r;
}

// Every event gets the same one-hour slot, so events differ only by channel and title, and the
// title lists below show which ones survived.
ScheduleEvent event(const std::string& channel, const std::string& title) {
    ScheduleEvent e;
    e.channel = channel;
    e.start = {2026, 9, 1, 20, 0, 0, 0};
    e.end = {2026, 9, 1, 21, 0, 0, 0};
    e.title = title;
    return e;
}

// Keeps route order, so comparing against a literal vector checks both which routes remain and
// where they sit, such as the loop route coming first.
std::vector<std::string> route_names(const AppConfig& config) {
    std::vector<std::string> names;
    for (const auto& r : config.output_routes) names.push_back(r.name);
    return names;
}

// Returns profile names in list order, so tests can check which profiles an addition or removal
// left and in what order.
std::vector<std::string> channel_names(const AppConfig& config) {
    std::vector<std::string> names;
    for (const auto& c : config.channels) names.push_back(c.name);
    return names;
}

// Returns titles in the order of state.guide_events, which lets removal tests name exactly which
// events were dropped.
std::vector<std::string> event_titles(const AppState& state) {
    std::vector<std::string> titles;
    for (const auto& e : state.guide_events) titles.push_back(e.title);
    return titles;
}

// Every test starts from default_app_config() in a fresh AppState. The tests treat the settings
// file as absent until some operation saves it, which is how they tell saving operations from
// in-memory ones.
class StationOperations : public ::testing::Test {
protected:
    TempAppData appdata;
    AppState state;

    // Other tests take the default config to hold one profile, named "Guide 1" with broadcast
    // label "CHANNEL" and major 1, plus two routes with the local loop first.
    void SetUp() override { state.config = default_app_config(); }
    bool settings_file_exists() const { return fs::exists(settings_path()); }
    // Dereferences the read result without a check, so callers assert settings_file_exists()
    // first.
    std::string settings_text() const { return *platform::read_file_bytes(settings_path()); }
};

// ---- next_station_number ----------------------------------------------------------------

TEST_F(StationOperations, NextStationNumberSkipsEveryNameInUse) {
    // Each case links routes to route_links and adds unlinked profiles bearing profile_names; want
    // is the first free "Station N" number.
    struct Case {
        const char* what;
        std::vector<std::string> route_links;
        std::vector<std::string> profile_names;
        std::uint16_t want;
    };
    const std::vector<Case> cases = {
        {"nothing at all", {}, {}, 1},
        {"routes of 1, 2 and 4", {"Station 1", "Station 2", "Station 4"}, {}, 3},
        // A profile that bears the name takes the number, linked or not.
        {"profiles of 1 to 3 without routes", {}, {"Station 1", "Station 2", "Station 3"}, 4},
        {"profile 5 among routes 1 to 4", {"Station 1", "Station 2", "Station 3", "Station 4"}, {"Station 5"}, 6},
        {"lookalike names do not count", {"Station 01", "station 1", "Station 1 "}, {"Station1"}, 1},
    };
    // A fresh config per case keeps the cases independent. Routes get empty destinations and
    // profiles an empty output group, so only route links and profile names can claim a number.
    for (const Case& c : cases) {
        AppConfig config;
        for (const auto& link : c.route_links) config.output_routes.push_back(route(link + " Output", link, ""));
        for (const auto& name : c.profile_names) config.channels.push_back(profile(name, "", 1, 1, 48, 256));
        // Matching is exact: "Station 01", lower case and a trailing space claim nothing, so the
        // lookalike case still gets 1.
        EXPECT_EQ(next_station_number(config), c.want) << c.what;
    }
    // A station renamed after it was added keeps its key: the number stays taken.
    AppConfig renamed;
    // The name no longer says "Station 1", but the output group key "station:Station 1" still
    // does. The spaces around the second key show that keys are trimmed before matching, so 1 and
    // 2 are taken and 3 comes next.
    renamed.channels.push_back(profile("KTLV", "station:Station 1", 1, 1, 48, 256));
    renamed.channels.push_back(profile("Other", " station:Station 2 ", 1, 2, 48, 256));
    EXPECT_EQ(next_station_number(renamed), 3);
}

// The number is not capped at three digits: 998 linked stations give 999, and one more gives 1000.
TEST_F(StationOperations, NextStationNumberCountsPast998AndSeesGuideLinks) {
    AppConfig config;
    for (int n = 1; n <= 998; ++n) {
        const std::string name = "Station " + std::to_string(n);
        config.output_routes.push_back(route(name + " Output", name, ""));
    }
    EXPECT_EQ(next_station_number(config), 999);
    config.output_routes.push_back(route("Station 999 Output", "Station 999", ""));
    EXPECT_EQ(next_station_number(config), 1000);

    AppConfig guide_only;
    // A route linked to another channel still claims number 1 when its guide channel is "Station
    // 1", so the next number is 2.
    OutputRoute r = route("Other", "Somewhere", "");
    r.guide_channel = "Station 1";
    guide_only.output_routes.push_back(r);
    EXPECT_EQ(next_station_number(guide_only), 2);
}

// ---- add_station ------------------------------------------------------------------------

TEST_F(StationOperations, AddStationOnAnEmptyConfigurationAddsProfileLoopAndRoute) {
    // With both lists empty, add_station also creates the local loop route. The TSID set on
    // config.psip shows what the new routes copy.
    state.config.channels.clear();
    state.config.output_routes.clear();
    state.config.psip.tsid = 0x0777;  // the template each new route copies
    state.status_message = "before";
    add_station(state);

    ASSERT_EQ(state.config.channels.size(), 1u);
    const ChannelProfile& p = state.config.channels[0];
    // The key is "station:" plus the generated name, so renaming the profile later keeps its
    // number taken, as the renamed case in the numbering test relies on.
    EXPECT_EQ(p.output_group, "station:Station 1");
    EXPECT_EQ(p.name, "Station 1");
    // Station facts start blank or unset rather than copied from any other profile.
    EXPECT_EQ(p.broadcast_name, "");
    EXPECT_EQ(p.service_provider, "");
    EXPECT_EQ(p.facility_id, "");
    EXPECT_FALSE(p.rf_channel.has_value());
    // Timezone and broadcast standard start at fixed defaults.
    EXPECT_EQ(p.station_timezone, "America/Chicago");
    EXPECT_EQ(p.broadcast_standard, "ATSC 1.0");
    // Station 1 gets major 1, minor 1 and program 1, and the source id follows the program number.
    EXPECT_EQ(p.major, 1);
    EXPECT_EQ(p.minor, 1);
    EXPECT_EQ(p.program_number, 1);
    EXPECT_EQ(p.source_id, 1);
    // Station N's formula PIDs are PMT 10N+38 and video 4N+252, with audio one above and PCR
    // sharing video. For N = 1 that gives 48, 256 and 257.
    EXPECT_EQ(p.pmt_pid, 48);
    EXPECT_EQ(p.pcr_pid, 256);
    EXPECT_EQ(p.video_pid, 256);
    EXPECT_EQ(p.audio_pid, 257);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.service_type, 2);
    // 0x02 is the MPEG-2 video stream type and 0x81 the ATSC AC-3 audio stream type.
    EXPECT_EQ(p.video_stream_type, 0x02);
    EXPECT_EQ(p.audio_stream_type, 0x81);
    EXPECT_EQ(p.schedule_sheet, "");

    // The loop route is inserted ahead of the station route, and both link to "Station 1".
    ASSERT_EQ(route_names(state.config), (std::vector<std::string>{"Local Loop Test", "Station 1 Output"}));
    const OutputRoute& loop = state.config.output_routes[0];
    EXPECT_EQ(loop.protocol, "UDP Unicast");
    EXPECT_EQ(loop.destination, "127.0.0.1");
    EXPECT_EQ(loop.network_interface, "127.0.0.1");
    EXPECT_EQ(loop.port, 5000);
    EXPECT_EQ(loop.ttl, 1u);
    EXPECT_EQ(loop.bitrate_kbps, 200u);
    EXPECT_EQ(loop.packets_per_datagram, 7);
    EXPECT_EQ(loop.rtp_payload_type, 33);
    EXPECT_TRUE(loop.enabled);
    EXPECT_FALSE(loop.auto_start);
    EXPECT_TRUE(loop.auto_restart);
    EXPECT_TRUE(loop.include_psi_test_wrapper);
    EXPECT_EQ(loop.channel_name, "Station 1");
    EXPECT_EQ(loop.guide_channel, "Station 1");
    // The loop copies the configuration's PSIP settings, shown by the TSID set before the call.
    EXPECT_EQ(loop.psip.tsid, 0x0777);

    // The station route is multicast on port 1329, has no destination yet and starts disabled,
    // unlike the loop.
    const OutputRoute& out = state.config.output_routes[1];
    EXPECT_EQ(out.protocol, "UDP Multicast");
    EXPECT_EQ(out.destination, "");
    EXPECT_EQ(out.network_interface, "");
    EXPECT_EQ(out.port, 1329);
    EXPECT_EQ(out.source_port, 0);
    EXPECT_EQ(out.ttl, 32u);
    EXPECT_EQ(out.bitrate_kbps, 200u);
    EXPECT_EQ(out.packets_per_datagram, 7);
    EXPECT_EQ(out.rtp_payload_type, 33);
    EXPECT_EQ(out.rtp_ssrc, 0u);
    EXPECT_FALSE(out.enabled);
    EXPECT_FALSE(out.auto_start);
    EXPECT_TRUE(out.auto_restart);
    EXPECT_FALSE(out.transmit_a110);
    EXPECT_FALSE(out.eas_passthrough);
    EXPECT_FALSE(out.include_psi_test_wrapper);
    EXPECT_EQ(out.channel_name, "Station 1");
    EXPECT_EQ(out.guide_channel, "Station 1");
    // The whole PSIP block is a copy of the configuration's template, not just the TSID.
    EXPECT_EQ(out.psip, state.config.psip);

    // Guided setup opens at step 0 on the station route, which is index 1 because the loop sits at
    // 0.
    EXPECT_EQ(state.guided_route_index, 1u);
    EXPECT_EQ(state.guided_setup_step, 0);
    EXPECT_EQ(state.current_page, Page::GuidedSetup);
    // Nothing saved, nothing said.
    EXPECT_EQ(state.status_message, "before");
    EXPECT_FALSE(settings_file_exists());
    EXPECT_TRUE(state.recent_operations.empty());
}

// The loop route is created only when the configuration has no profiles. Here the default profile
// remains, so erasing the default loop does not bring one back.
TEST_F(StationOperations, AddStationWithProfilesAddsNoLoopRouteEvenWhenNoneExists) {
    state.config.output_routes.erase(state.config.output_routes.begin());  // the default loop
    const std::size_t routes = state.config.output_routes.size();
    add_station(state);
    ASSERT_EQ(state.config.output_routes.size(), routes + 1);
    EXPECT_EQ(state.config.output_routes.back().name, "Station 1 Output");
    for (const auto& r : state.config.output_routes) EXPECT_NE(r.destination, "127.0.0.1");
    // The guided index equals the old route count, which is the index of the route just appended.
    EXPECT_EQ(state.guided_route_index, routes);
}

// Four stations added in a row from empty must get the formula PIDs, except where start-up repair
// would rewrite them, and must come through a save and reload unchanged.
TEST_F(StationOperations, NewStationPidsFollowTheFormulasInRangeAndSurviveStartUpRepair) {
    state.config.channels.clear();
    state.config.output_routes.clear();
    struct Want {
        std::uint16_t pmt, pcr, audio;
    };
    // Station 2's formula PIDs 0x3A and 0x104 would be rewritten by start-up repair.
    const std::vector<Want> wants = {{48, 256, 257}, {0x94, 0x164, 0x165}, {68, 264, 265}, {78, 268, 269}};
    // Each add_station takes the next free number, so the nth profile is "Station n" with program
    // n. Station 3, for example, gets PMT 10 x 3 + 38 = 68 and video 4 x 3 + 252 = 264.
    for (std::size_t n = 1; n <= wants.size(); ++n) {
        add_station(state);
        const ChannelProfile& p = state.config.channels.back();
        EXPECT_EQ(p.name, "Station " + std::to_string(n));
        EXPECT_EQ(p.program_number, n);
        EXPECT_EQ(p.pmt_pid, wants[n - 1].pmt) << n;
        EXPECT_EQ(p.pcr_pid, wants[n - 1].pcr) << n;
        EXPECT_EQ(p.video_pid, wants[n - 1].pcr) << n;
        EXPECT_EQ(p.audio_pid, wants[n - 1].audio) << n;
    }
    // Writing to JSON, reading it back and running normalize_config is the start-up path. Any PID
    // or video stream type that differed afterwards would mean start-up repair changed what
    // add_station chose. Both optionals are dereferenced on the assumption that they succeed.
    AppConfig reloaded = *read_app_config_json(*write_app_config_json(state.config));
    normalize_config(reloaded);
    ASSERT_EQ(reloaded.channels.size(), state.config.channels.size());
    for (std::size_t i = 0; i < reloaded.channels.size(); ++i) {
        const ChannelProfile& a = reloaded.channels[i];
        const ChannelProfile& b = state.config.channels[i];
        EXPECT_EQ(std::vector<int>({a.pmt_pid, a.pcr_pid, a.video_pid, a.audio_pid, a.video_stream_type}),
                  std::vector<int>({b.pmt_pid, b.pcr_pid, b.video_pid, b.audio_pid, b.video_stream_type}))
            << b.name;
    }
}

// 815 linked routes and no profiles make the next station number 816.
TEST_F(StationOperations, StationNumbersFrom816GetAPmtPidInRange) {
    AppConfig& config = state.config;
    config.channels.clear();
    config.output_routes.clear();
    for (int n = 1; n <= 815; ++n) {
        const std::string name = "Station " + std::to_string(n);
        config.output_routes.push_back(route(name + " Output", name, ""));
    }
    add_station(state);
    const ChannelProfile& p = config.channels.back();
    EXPECT_EQ(p.name, "Station 816");
    EXPECT_EQ(p.pmt_pid, 48);  // 10 x 816 + 38 = 8198 is past 8190
    // The video formula gives 4 x 816 + 252 = 3516, still in range, so only the PMT falls back.
    EXPECT_EQ(p.video_pid, 4 * 816 + 252);
    EXPECT_EQ(p.audio_pid, 4 * 816 + 253);
}

// settle_new_profile_pids checks formula PIDs against the named station's own profiles, its
// route's PSIP PIDs and the range limits. The replacements seen here are the first free PID
// counting up from 48 for the PMT, from 256 for video, and from just above the video PID for
// audio.
TEST_F(StationOperations, NewProfilePidsAvoidTheStationsPidsBaseAndGuidePids) {
    AppConfig config;
    ChannelProfile main = profile("Main", "station:Main", 1, 1, 48, 256);
    config.channels.push_back(main);
    OutputRoute out = route("Main Output", "Main", "239.1.1.1");
    // The EIT and ETT PIDs of the station's route count as taken too; the second ETT PID, 0x1FFB,
    // is also the ATSC PSIP base PID.
    out.psip.eit_start_pid = 300;
    out.psip.eit_count = 2;  // EIT 300-301
    out.psip.ett_start_pid = 0x1FFA;  // ETT 0x1FFA, 0x1FFB
    config.output_routes.push_back(out);
    // Another station's PIDs do not matter.
    config.channels.push_back(profile("Other", "station:Other", 1, 2, 49, 258));

    struct Case {
        const char* what;
        NewProfilePids formula;
        NewProfilePids want;
    };
    // Main holds 48, 256 and 257, so a PMT clash moves to 49, and a video clash moves to 258 with
    // audio 259. In "audio on an EIT PID", video 299 is free but 300 and 301 are EIT, so audio
    // lands on 302.
    const std::vector<Case> cases = {
        {"all free", {60, 270, 270, 271}, {60, 270, 270, 271}},
        {"another station's PIDs are free here", {49, 258, 258, 259}, {49, 258, 258, 259}},
        {"PMT on the station's PMT", {48, 270, 270, 271}, {49, 270, 270, 271}},
        {"PMT on the station's video", {256, 270, 270, 271}, {49, 270, 270, 271}},
        {"PMT past 8190", {46648, 270, 270, 271}, {49, 270, 270, 271}},
        {"PMT below 16", {8, 270, 270, 271}, {49, 270, 270, 271}},
        {"video on an EIT PID", {60, 300, 300, 301}, {60, 258, 258, 259}},
        {"video on the station's audio", {60, 257, 257, 258}, {60, 258, 258, 259}},
        {"video past 8190", {60, 65535, 65535, 65535}, {60, 258, 258, 259}},
        {"audio on an EIT PID", {60, 299, 299, 300}, {60, 299, 299, 302}},
        {"audio on the base PID", {60, 0x1FFA, 0x1FFA, 0x1FFB}, {60, 258, 258, 259}},
    };
    for (const Case& c : cases) {
        // The same config serves every case. The fallbacks 49 and 258 equal the Other profile's
        // PIDs, which is allowed because Other belongs to a different station.
        const NewProfilePids got = settle_new_profile_pids(config, "station:Main", 5, c.formula);
        EXPECT_EQ(got.pmt_pid, c.want.pmt_pid) << c.what;
        EXPECT_EQ(got.pcr_pid, c.want.pcr_pid) << c.what;
        EXPECT_EQ(got.video_pid, c.want.video_pid) << c.what;
        EXPECT_EQ(got.audio_pid, c.want.audio_pid) << c.what;
    }
}

// ---- add_subchannel ---------------------------------------------------------------------

TEST_F(StationOperations, AddSubchannelToTheDefaultChannelSavesAtOnce) {
    add_subchannel(state, 0);  // CHANNEL, "Guide 1": program 1, PIDs 0x30/0x100/0x101
    ASSERT_EQ(state.config.channels.size(), 2u);
    const ChannelProfile& source = state.config.channels[0];
    const ChannelProfile& p = state.config.channels[1];
    // The name is the source's broadcast label, a space and major.minor. The source is at 1.1, so
    // the next minor is 2.
    EXPECT_EQ(p.name, "CHANNEL 1.2");
    EXPECT_EQ(p.broadcast_name, "CH2");
    // output_group is the source's identity key, which is what places the subchannel in the same
    // station.
    EXPECT_EQ(p.output_group, channel_identity_key(source));
    EXPECT_EQ(p.major, 1);
    EXPECT_EQ(p.minor, 2);
    // Program 2 is one past the largest program number or source id in the configuration, here 1.
    EXPECT_EQ(p.program_number, 2);
    EXPECT_EQ(p.source_id, 2);
    EXPECT_EQ(p.pmt_pid, 0x94);  // not 0x3A, which start-up repair turns into 0x94
    // Video is the highest video or audio PID in any profile plus 4: 0x101 + 4 = 0x105, with audio
    // one above.
    EXPECT_EQ(p.pcr_pid, 0x105);
    EXPECT_EQ(p.video_pid, 0x105);
    EXPECT_EQ(p.audio_pid, 0x106);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.service_type, 2);
    EXPECT_EQ(p.schedule_sheet, "");
    // Unlike add_station, add_subchannel reports a status message and saves at once.
    EXPECT_EQ(state.status_message, "Subchannel 1.2 added to CHANNEL.");
    ASSERT_TRUE(settings_file_exists());
    EXPECT_NE(settings_text().find("\"CHANNEL 1.2\""), std::string::npos);
    // No route of its own.
    EXPECT_EQ(state.config.output_routes.size(), 2u);
}

// The source has no output group, so its identity key comes from the facility id and becomes
// "fcc:12345".
TEST_F(StationOperations, AddSubchannelCopiesTheStationFactsAndClearsTheRest) {
    ChannelProfile& source = state.config.channels[0];
    source.output_group = "";
    source.facility_id = "12345";
    source.broadcast_name = "  ";  // blank: the label is the name
    source.rf_channel = 33;
    source.service_provider = "Provider";
    source.licensed_city = "Dallas";
    source.licensed_state = "TX";
    source.fcc_frequency = "584";
    source.fcc_service = "DTV";
    source.fcc_facility_type = "Full";
    source.fcc_licensee = "Licensee";
    source.dma = "Dallas-Ft. Worth";
    source.network_affiliation = "NET";
    source.station_timezone = "America/Denver";
    source.broadcast_standard = "ATSC 1.0";
    source.video_stream_type = 0x1B;
    source.audio_stream_type = 0x0F;
    source.service_type = 3;
    source.enabled = false;
    source.schedule_sheet = "/tmp/week.xlsx";
    add_subchannel(state, 0);
    const ChannelProfile& s = state.config.channels[0];
    const ChannelProfile& p = state.config.channels[1];
    EXPECT_EQ(p.output_group, "fcc:12345");
    EXPECT_EQ(p.name, "Guide 1 1.2");
    // Station-level facts are compared member by member with the source through pointers to
    // members.
    for (auto field : {&ChannelProfile::facility_id, &ChannelProfile::service_provider, &ChannelProfile::licensed_city,
                       &ChannelProfile::licensed_state, &ChannelProfile::fcc_frequency, &ChannelProfile::fcc_service,
                       &ChannelProfile::fcc_facility_type, &ChannelProfile::fcc_licensee, &ChannelProfile::dma,
                       &ChannelProfile::station_timezone, &ChannelProfile::broadcast_standard}) {
        EXPECT_EQ(p.*field, s.*field);
    }
    EXPECT_EQ(p.rf_channel, s.rf_channel);
    // Stream types follow the source. Affiliation and schedule sheet are cleared, and service type
    // and enabled reset to 2 and true whatever the source had.
    EXPECT_EQ(p.video_stream_type, 0x1B);
    EXPECT_EQ(p.audio_stream_type, 0x0F);
    EXPECT_EQ(p.network_affiliation, "");
    EXPECT_EQ(p.schedule_sheet, "");
    EXPECT_EQ(p.service_type, 2);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(state.status_message, "Subchannel 1.2 added to Guide 1.");
}

// Minors 1, 3 and 2 in station A give next minor 4. Program numbers and source ids are compared
// across all stations, so B's source id 41 makes the program 42.
TEST_F(StationOperations, AddSubchannelTakesTheNextMinorAndTheNextProgramOfAllStations) {
    AppConfig& config = state.config;
    config.channels = {profile("A", "station:A", 1, 1, 48, 256), profile("A3", "station:A", 3, 4, 50, 260),
                       profile("A2", "station:A", 2, 2, 49, 264), profile("B", "station:B", 9, 30, 48, 400)};
    config.channels[3].source_id = 41;  // the largest program number or source id anywhere
    // Index 2 is "A2", so the name uses A2's label and the helper's major 7.
    add_subchannel(state, 2);
    const ChannelProfile& p = config.channels.back();
    EXPECT_EQ(p.minor, 4);
    EXPECT_EQ(p.program_number, 42);
    EXPECT_EQ(p.source_id, 42);
    // The formula PMT 10 x 42 + 38 = 458 is free in station A and in range, so it is kept.
    EXPECT_EQ(p.pmt_pid, 10 * 42 + 38);
    EXPECT_EQ(p.video_pid, 405);  // 401 (B's audio) + 4
    EXPECT_EQ(p.audio_pid, 406);
    EXPECT_EQ(p.name, "A2 7.4");
}

// The default config has one profile, so indices 1 and 99 are both past the end. Nothing changes,
// no message is set and nothing is saved.
TEST_F(StationOperations, AddSubchannelOutsideTheListChangesNothing) {
    const AppConfig before = state.config;
    state.status_message = "before";
    add_subchannel(state, 1);
    add_subchannel(state, 99);
    EXPECT_EQ(state.config, before);
    EXPECT_EQ(state.status_message, "before");
    EXPECT_FALSE(settings_file_exists());
}

// When a major.minor name already exists, a counter suffix in parentheses is added, starting at 2
// and counting past suffixes already used.
TEST_F(StationOperations, AddSubchannelNeverRepeatsAName) {
    // 1.2 and 1.3 added; 1.2 removed; 1.3 set to minor 2: the next minor is 3 again.
    add_subchannel(state, 0);
    add_subchannel(state, 0);
    ASSERT_EQ(channel_names(state.config), (std::vector<std::string>{"Guide 1", "CHANNEL 1.2", "CHANNEL 1.3"}));
    ASSERT_TRUE(remove_station(state, "CHANNEL 1.2"));
    // The largest minor in the station is now 2 again, so the next subchannel gets minor 3 and
    // would be named "CHANNEL 1.3", which the renumbered profile still holds.
    state.config.channels[1].minor = 2;
    add_subchannel(state, 0);
    EXPECT_EQ(state.config.channels.back().name, "CHANNEL 1.3 (2)");
    EXPECT_EQ(state.config.channels.back().minor, 3);
    // Setting the new profile to minor 2 as well makes the next name "CHANNEL 1.3" again. That
    // name and "CHANNEL 1.3 (2)" both exist, so "(3)" is used.
    state.config.channels.back().minor = 2;
    add_subchannel(state, 0);
    EXPECT_EQ(state.config.channels.back().name, "CHANNEL 1.3 (3)");
}

TEST_F(StationOperations, SubchannelPidsStayInRangeAndUniqueInTheStation) {
    // A source id of 0x1234: the PMT formula gives 46648.
    state.config.channels[0].source_id = 0x1234;
    add_subchannel(state, 0);
    const ChannelProfile& p = state.config.channels.back();
    EXPECT_EQ(p.program_number, 0x1235);
    EXPECT_EQ(p.pmt_pid, 49);  // 48 is the main channel's PMT

    // Stations 1-22, then a subchannel of Station 4: program 23, whose formula PMT 268 is
    // Station 4's video PID.
    AppState many;
    many.config.channels.clear();
    many.config.output_routes.clear();
    // Each call adds a profile and a route; the first call also adds the loop route.
    for (int n = 0; n < 22; ++n) add_station(many);
    // Index 3 is Station 4, whose PIDs are PMT 78, PCR and video 268, and audio 269.
    add_subchannel(many, 3);
    const ChannelProfile& sub = many.config.channels.back();
    EXPECT_EQ(sub.name, "Station 4 1.2");
    EXPECT_EQ(sub.program_number, 23);
    // The formula PMT 268 clashes with Station 4's video. Counting from 48 inside Station 4, 48
    // itself is free, since other stations using 48 does not matter.
    EXPECT_EQ(sub.pmt_pid, 48);
    EXPECT_EQ(sub.video_pid, 0x165 + 4);  // the highest video or audio PID anywhere is Station 2's audio
    EXPECT_EQ(sub.audio_pid, 0x165 + 5);
    // Collects every PID of Station 4's profiles in a multiset, so repeats are counted.
    std::multiset<std::uint16_t> station4;
    for (const auto& c : many.config.channels) {
        if (channel_identity_key(c) != "station:Station 4") continue;
        station4.insert(c.pmt_pid);
        station4.insert(c.pcr_pid);
        station4.insert(c.video_pid);
        station4.insert(c.audio_pid);
    }
    EXPECT_EQ(station4.count(268), 2u);  // Station 4's own PCR and video
    // A single 48: only the subchannel's PMT, since Station 4's own PMT is 78.
    EXPECT_EQ(station4.count(48), 1u);
}

// Source minor, source id and audio PID are set at or near the 16-bit limit.
TEST_F(StationOperations, SubchannelNumbersSaturateAndItsPidsStayValid) {
    ChannelProfile& source = state.config.channels[0];
    source.minor = 65535;
    source.source_id = 65535;
    source.audio_pid = 65533;
    add_subchannel(state, 0);
    const ChannelProfile& p = state.config.channels.back();
    // Minor and program stay at 65535 instead of wrapping to 0.
    EXPECT_EQ(p.minor, 65535);
    EXPECT_EQ(p.program_number, 65535);
    EXPECT_EQ(p.source_id, 65535);
    EXPECT_EQ(p.pmt_pid, 28);  // 10 x 65535 + 38 wraps to 28, which is free and in range
    // The highest audio PID plus 4 is out of range, so the test checks only that the fallback
    // video lands in 256 to 8190, shares the PCR and sits below audio.
    EXPECT_GE(p.video_pid, 256);
    EXPECT_LE(p.video_pid, 8190);
    EXPECT_EQ(p.pcr_pid, p.video_pid);
    EXPECT_GT(p.audio_pid, p.video_pid);
    EXPECT_LE(p.audio_pid, 8190);
}

// A directory at settings_path() makes the save fail. The subchannel is still added in memory, and
// the status message carries both the error and the added notice.
TEST_F(StationOperations, AFailedSettingsSaveStaysVisibleAfterAddingASubchannel) {
    fs::create_directories(settings_path());  // a folder where settings.json belongs
    add_subchannel(state, 0);
    EXPECT_EQ(state.config.channels.size(), 2u);
    // rfind from position 0 checks that the message starts with the prefix; the error text itself
    // is not fixed.
    EXPECT_EQ(state.status_message.rfind("Could not save settings: ", 0), 0u) << state.status_message;
    const std::string tail = ". Subchannel 1.2 added to CHANNEL. Settings are in memory only, not saved.";
    ASSERT_GT(state.status_message.size(), tail.size());
    EXPECT_EQ(state.status_message.substr(state.status_message.size() - tail.size()), tail) << state.status_message;
}

// ---- remove_station ---------------------------------------------------------------------

class StationRemoval : public StationOperations {
protected:
    // S1 has a main channel and a subchannel under one key, with a loop route and a multicast
    // route. S2 has one profile and a route without destination, and Solo has only a loop route.
    // The lower-case "s2" event tests that channel matching is case-sensitive.
    void SetUp() override {
        AppConfig& config = state.config;
        config.channels = {profile("S1", "station:S1", 1, 1, 48, 256), profile("S1 7.2", "station:S1", 2, 2, 0x94, 300),
                           profile("S2", "station:S2", 1, 3, 48, 256), profile("Solo", "station:Solo", 1, 4, 48, 256)};
        config.output_routes = {route("Local Loop Test", "S1", "127.0.0.1"), route("S1 Output", "S1", "239.0.0.1"),
                                route("S2 Output", "S2", ""), route("Solo Loop", "Solo", "127.0.0.1")};
        state.guide_events = {event("S1", "s1"), event("S1 7.2", "s1 sub"), event("S2", "s2"),
                              event("s2", "lower case s2"), event("Solo", "solo")};
    }
};

// The subchannel has no route of its own, so only its profile and its event go.
TEST_F(StationRemoval, ASubchannelWithoutARouteGoesAlone) {
    ASSERT_TRUE(remove_station(state, "S1 7.2"));
    EXPECT_EQ(channel_names(state.config), (std::vector<std::string>{"S1", "S2", "Solo"}));
    EXPECT_EQ(route_names(state.config),
              (std::vector<std::string>{"Local Loop Test", "S1 Output", "S2 Output", "Solo Loop"}));
    EXPECT_EQ(event_titles(state), (std::vector<std::string>{"s1", "s2", "lower case s2", "solo"}));
}

// Removing the main channel removes every profile sharing its key, every route linked to them and
// their events.
TEST_F(StationRemoval, TheMainChannelTakesTheWholeStationButKeepsGuidesStillInUse) {
    state.config.output_routes[2].guide_channel = "S1 7.2";  // S2 sends S1's subchannel guide
    ASSERT_TRUE(remove_station(state, "S1"));
    EXPECT_EQ(channel_names(state.config), (std::vector<std::string>{"S2", "Solo"}));
    // Both routes of S1 are gone; Solo's loop route is still the local loop.
    EXPECT_EQ(route_names(state.config), (std::vector<std::string>{"S2 Output", "Solo Loop"}));
    // "s1 sub" survives because S2's route still names "S1 7.2" as its guide channel. No loop
    // route is added because Solo Loop is still one.
    EXPECT_EQ(event_titles(state), (std::vector<std::string>{"s1 sub", "s2", "lower case s2", "solo"}));
}

// On a configuration that has profiles, add_station adds "Station 1" and its route but no loop.
// The subchannel joins its key, so removing the main channel takes both.
TEST_F(StationRemoval, AStationRightAfterAddingIsRemovedWhole) {
    add_station(state);  // "Station 1": its route's destination is still empty
    add_subchannel(state, state.config.channels.size() - 1);
    ASSERT_TRUE(remove_station(state, "Station 1"));
    for (const auto& c : state.config.channels) EXPECT_EQ(c.name.find("Station 1"), std::string::npos) << c.name;
    for (const auto& r : state.config.output_routes) EXPECT_NE(r.channel_name, "Station 1");
}

TEST_F(StationRemoval, ALoopOnlyStationGoesAloneAndANewLoopRouteComesFirst) {
    state.config.output_routes.erase(state.config.output_routes.begin());  // S1's loop
    // Solo's only route is its loop. Once it goes, no loop route remains, so a new one is put
    // first, linked to the first remaining profile S1, on port 5000.
    ASSERT_TRUE(remove_station(state, "Solo"));
    EXPECT_EQ(channel_names(state.config), (std::vector<std::string>{"S1", "S1 7.2", "S2"}));
    ASSERT_EQ(route_names(state.config), (std::vector<std::string>{"Local Loop Test", "S1 Output", "S2 Output"}));
    const OutputRoute& loop = state.config.output_routes[0];
    EXPECT_EQ(loop.destination, "127.0.0.1");
    EXPECT_EQ(loop.channel_name, "S1");
    EXPECT_EQ(loop.guide_channel, "S1");
    EXPECT_EQ(loop.port, 5000);
}

// No profile is named "Gone", so remove_station changes nothing even though a route and an event
// link to that name, and it still reports success.
TEST_F(StationRemoval, ANameNoProfileBearsRemovesNothing) {
    state.config.output_routes.push_back(route("Orphan Output", "Gone", "239.0.0.9"));
    state.guide_events.push_back(event("Gone", "orphan"));
    ASSERT_TRUE(remove_station(state, "Gone"));
    EXPECT_EQ(route_names(state.config),
              (std::vector<std::string>{"Local Loop Test", "S1 Output", "S2 Output", "Solo Loop", "Orphan Output"}));
    EXPECT_EQ(state.config.channels.size(), 4u);
    EXPECT_EQ(event_titles(state).back(), "orphan");
}

// A Home card whose route links to no profile: only that card's route goes, and the events of
// its name only when no remaining route still uses the name.
TEST_F(StationOperations, RemovingAnOrphanCardRemovesOnlyItsRoute) {
    struct Case {
        const char* name;
        std::vector<OutputRoute> routes;
        std::vector<ChannelProfile> channels;
        std::uint64_t removed_index;
        std::vector<std::string> routes_left;
        std::vector<std::string> events_left;
    };
    // In the first case no other route uses "Gone", so its event goes. In the second, "Gone B"
    // still uses the name, so "gone" stays.
    const ChannelProfile kept = profile("Kept", "station:Kept", 1, 1, 48, 256);
    // In the blank-link cases a remaining route still has a blank link, so "blank" stays; it is
    // dropped only when the last route goes. With no profiles, no loop route is created.
    const Case cases[] = {
        {"a lone orphan",
         {route("Local Loop Test", "Kept", "127.0.0.1"), route("Kept Output", "Kept", "239.0.0.1"),
          route("Orphan Output", "Gone", "239.0.0.9")},
         {kept},
         2,
         {"Local Loop Test", "Kept Output"},
         {"kept", "blank"}},
        {"two orphans sharing a name",
         {route("Local Loop Test", "Kept", "127.0.0.1"), route("Gone A", "Gone", "239.0.0.8"),
          route("Gone B", "Gone", "239.0.0.9")},
         {kept},
         1,
         {"Local Loop Test", "Gone B"},
         {"kept", "gone", "blank"}},
        {"blank links with the loop route",
         {route("Local Loop Test", "", "127.0.0.1"), route("Site A", "", "239.0.0.1"), route("Site B", "", "239.0.0.2")},
         {},
         1,
         {"Local Loop Test", "Site B"},
         {"kept", "gone", "blank"}},
        {"blank links without the loop route",
         {route("Site A", "", "239.0.0.1"), route("Site B", "", "239.0.0.2")},
         {},
         0,
         {"Site B"},
         {"kept", "gone", "blank"}},
        {"the last route, with a blank link",
         {route("Site A", "", "239.0.0.1")},
         {},
         0,
         {},
         {"kept", "gone"}},
    };
    // The fixture state carries over between cases, but each case replaces routes, profiles and
    // events before removing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.config.output_routes = c.routes;
        state.config.channels = c.channels;
        state.guide_events = {event("Kept", "kept"), event("Gone", "gone"), event("", "blank")};
        // This removal takes a route index, and an orphan route goes alone.
        ASSERT_TRUE(remove_station_of_route(state, c.removed_index));
        EXPECT_EQ(route_names(state.config), c.routes_left);
        EXPECT_EQ(channel_names(state.config).size(), c.channels.size());
        EXPECT_EQ(event_titles(state), c.events_left);
        // The guide data file must exist after each removal, since read_file_bytes is dereferenced
        // unchecked.
        const auto saved = read_schedule_events_json(*platform::read_file_bytes(guide_data_path()));
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, state.guide_events) << "guide-data.json holds what is left";
        EXPECT_FALSE(settings_file_exists()) << "settings are the caller's to save";
    }
}

// Route 1 links to S1, which has a profile, so the whole S1 station goes, its subchannel and loop
// route included.
TEST_F(StationRemoval, ARouteLinkedToAProfileTakesItsWholeStation) {
    ASSERT_TRUE(remove_station_of_route(state, 1));  // "S1 Output"
    EXPECT_EQ(channel_names(state.config), (std::vector<std::string>{"S2", "Solo"}));
    EXPECT_EQ(route_names(state.config), (std::vector<std::string>{"S2 Output", "Solo Loop"}));
    // An index past the end succeeds and changes nothing.
    EXPECT_TRUE(remove_station_of_route(state, 9)) << "an index past the list does nothing";
    EXPECT_EQ(route_names(state.config), (std::vector<std::string>{"S2 Output", "Solo Loop"}));
}

// Points every index at S2's route or past it, then removes S2, which shifts the routes after it.
TEST_F(StationRemoval, ResetsEveryShiftedIndexAndTheAnalyzerResult) {
    state.desired_outputs = {1, 2};
    state.config.startup_route_index = 2;
    state.go_live_route_index = 2;
    state.guided_route_index = 2;
    state.selected_channel_index = 3;
    state.analyzer_route = 2;
    state.analyzer_passed = true;
    state.analyzer_report = {"PASS: all good"};
    state.program_details_event = event("S2", "s2");
    ASSERT_TRUE(remove_station(state, "S2"));
    // Removal clears desired outputs and sets the route indices to 0 rather than shifting them.
    // The analyzer route, pass flag and report are all cleared.
    EXPECT_TRUE(state.desired_outputs.empty());
    EXPECT_EQ(state.config.startup_route_index, 0u);
    EXPECT_EQ(state.go_live_route_index, 0u);
    EXPECT_EQ(state.guided_route_index, 0u);
    EXPECT_EQ(state.selected_channel_index, 2u);  // the last profile left
    EXPECT_FALSE(state.analyzer_route.has_value());
    EXPECT_FALSE(state.analyzer_passed);
    EXPECT_TRUE(state.analyzer_report.empty());
    // Program details showing an event of the removed channel are closed.
    EXPECT_FALSE(state.program_details_event.has_value());
}

// Program details of an event on a channel that stays are left open.
TEST_F(StationRemoval, ProgramDetailsOfAnotherChannelStayOpen) {
    state.program_details_event = event("S1", "s1");
    ASSERT_TRUE(remove_station(state, "S2"));
    EXPECT_TRUE(state.program_details_event.has_value());
}

// Removal rewrites guide-data.json with the remaining events but does not save settings.
TEST_F(StationRemoval, RewritesGuideDataAndReportsAFailedWrite) {
    ASSERT_TRUE(remove_station(state, "Solo"));
    const auto saved = read_schedule_events_json(*platform::read_file_bytes(guide_data_path()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, state.guide_events);
    EXPECT_FALSE(settings_file_exists());  // settings are the caller's to save

    fs::remove(guide_data_path());
    fs::create_directories(guide_data_path());  // a folder where guide-data.json belongs
    // With guide data unwritable, remove_station returns an error Status starting "Could not save
    // guide data: ", yet the removal in memory has already happened.
    const Status failed = remove_station(state, "S2");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("Could not save guide data: ", 0), 0u) << failed.error();
    EXPECT_EQ(channel_names(state.config), (std::vector<std::string>{"S1", "S1 7.2"}));
}

// Removing all three stations leaves no profiles, so no loop route is recreated. Only the
// lower-case "s2" event survives, since matching is exact.
TEST_F(StationRemoval, EverythingRemovedLeavesNoLoopRoute) {
    for (const char* name : {"S1", "S2", "Solo"}) ASSERT_TRUE(remove_station(state, name));
    EXPECT_TRUE(state.config.channels.empty());
    EXPECT_TRUE(state.config.output_routes.empty());
    EXPECT_TRUE(state.guide_events.size() == 1u && state.guide_events[0].channel == "s2");
    EXPECT_EQ(state.selected_channel_index, 0u);
}

// Profiles A and B share key "k", and C has key "other".
TEST(StationLookups, ListsAndLabels) {
    std::vector<ChannelProfile> channels = {profile("A", "k", 1, 1, 48, 256), profile("B", "k", 5, 2, 49, 260),
                                            profile("C", "other", 9, 3, 50, 264)};
    channels[1].broadcast_name = " Bee ";
    // Display names are the trimmed broadcast label, a space and major.minor, so " Bee " becomes
    // "Bee 7.5".
    EXPECT_EQ(station_channel_display_names(channels, "k"), (std::vector<std::string>{"A 7.1", "Bee 7.5"}));
    EXPECT_EQ(channel_names_for_key(channels, "k"), (std::set<std::string>{"A", "B"}));
    // The third argument is a lower bound: the largest minor in "k" is 5, so 0 gives 5 and 8 gives
    // 8.
    EXPECT_EQ(max_minor_for_station(channels, "k", 0), 5);
    EXPECT_EQ(max_minor_for_station(channels, "k", 8), 8);
    EXPECT_EQ(find_channel_by_key(channels, "k", "A"), 1u);
    EXPECT_EQ(find_channel_by_key(channels, "other", "C"), std::nullopt);
    EXPECT_EQ(find_channel_by_name(channels, "C"), 2u);
    // Name lookup is case-sensitive.
    EXPECT_EQ(find_channel_by_name(channels, "c"), std::nullopt);
    EXPECT_EQ(channel_names_for_key_or_name(channels, "A", false, "k"), (std::set<std::string>{"A"}));
    // With the flag set and a key given, every name under the key is returned; without a key, only
    // the name itself.
    EXPECT_EQ(channel_names_for_key_or_name(channels, "A", true, "k"), (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(channel_names_for_key_or_name(channels, "A", true, std::nullopt), (std::set<std::string>{"A"}));

    std::vector<OutputRoute> routes = {route("loop", "A", "127.0.0.1"), route("spaced", "B", " 127.0.0.1"),
                                       route("empty", "C", "")};
    EXPECT_EQ(station_route_indices(routes), (std::vector<std::uint64_t>{1, 2}));
    // A loop route shows as "Local Loop Test" whatever its own name. A station route shows its
    // linked profile's trimmed broadcast label, and with no linked profile the route's own name is
    // used.
    EXPECT_EQ(route_display_name(routes[0], channels), "Local Loop Test");
    EXPECT_EQ(route_display_name(routes[1], channels), "Bee");
    EXPECT_EQ(route_display_name(route("x", "nobody", ""), channels), "x");
}

}  // namespace
}  // namespace tolvane
