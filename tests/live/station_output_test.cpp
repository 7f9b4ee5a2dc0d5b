// Starting and stopping station outputs through the application state.

#include <gtest/gtest.h>

#include <set>

#include "app_state_fixture.h"
#include "config/channel_profile.h"
#include "live/station_output.h"
#include "station_fixture.h"
#include "support/dvbpsi_decode.h"
#include "ts_checks.h"
#include "udp_receiver.h"

namespace tolvane {
namespace {

using testing::UdpReceiver;

// Three channels in two stations: WTLV-DT and WTLV-D2 share the output group WTLV, and KOTH-DT is
// alone in KOTH. The routes are indexed 0 unlinked, 1 the WTLV loop to rx and 2 the KOTH loop to
// rx2, and the tests address them by these indices.
class StationOutputTest : public testing::AppStateTest {
protected:
    UdpReceiver rx;
    UdpReceiver rx2;

    void SetUp() override {
        AppStateTest::SetUp();
        // The second channel gets its own program number, PIDs and source id so both WTLV channels
        // can be carried in one stream.
        ChannelProfile second = testing::test_channel("WTLV-D2");
        second.minor = 2;
        second.program_number = 2;
        second.pmt_pid = 0x40;
        second.pcr_pid = 0x41;
        second.video_pid = 0x41;
        second.audio_pid = 0x44;
        second.source_id = 2;
        ChannelProfile other_station = testing::test_channel("KOTH-DT");
        other_station.output_group = "KOTH";
        state.config.channels = {testing::test_channel(), second, other_station};

        OutputRoute loop = testing::loop_route(rx.port);
        loop.psip.eit_count = 4;  // twelve hours: the whole demo schedule
        OutputRoute other_loop = testing::loop_route(rx2.port);
        other_loop.name = "Second Loop";
        other_loop.channel_name = "KOTH-DT";
        // Names a channel that no profile has, so starting it finds no station.
        OutputRoute unlinked = testing::loop_route(rx2.port);
        unlinked.name = "Unlinked";
        unlinked.channel_name = "Nobody";
        state.config.output_routes = {unlinked, loop, other_loop};
    }
};

TEST_F(StationOutputTest, LocalLoopWithoutScheduleSendsTheDemoProgramsAndStopsCleanly) {
    // Route 1 is the WTLV loop; with no guide_events it falls back to demo programs because its
    // destination is exactly the loopback address.
    start_station_output(state, 1, "operator start");
    EXPECT_EQ(state.status_message, "Live output started on Local Loop Test.");
    EXPECT_EQ(last_log(), "STARTED — Local Loop Test — operator start");
    ASSERT_EQ(state.running_outputs.count(1), 1u);
    const RunningOutput& running = state.running_outputs.at(1);
    EXPECT_TRUE(running.demo_data);
    EXPECT_EQ(running.guide_event_count, 48u);  // 24 demo programs for each of the station's two channels
    // Each channel's guide spans 43,200 seconds, twelve hours, matching the four EITs set in
    // SetUp.
    EXPECT_EQ(running.channel_guide_seconds, (std::vector<std::uint64_t>{43200, 43200}));
    EXPECT_EQ(state.desired_outputs, (std::set<std::uint64_t>{1}));
    // Starting also records the route as the go-live route and as the startup route in the
    // configuration.
    EXPECT_EQ(state.go_live_route_index, 1u);
    EXPECT_EQ(state.config.startup_route_index, 1u);
    EXPECT_TRUE(state.guide_events.empty());  // demo programs are never kept

    // Read a whole cycle back and decode it: the demo titles are on the wire.
    std::vector<std::uint8_t> stream;
    // Collects every continuity counter jump across all packets received.
    testing::ContinuityChecker continuity;
    // With the route's seven packets per datagram this reads up to 2,800 packets.
    for (int i = 0; i < 400; ++i) {
        auto d = rx.receive(5000);
        ASSERT_TRUE(d);
        for (const auto& p : testing::datagram_packets(*d, true)) {
            continuity.add(p);
            stream.insert(stream.end(), p.begin(), p.end());
        }
    }
    EXPECT_TRUE(continuity.jumps.empty());
    const auto decoded = testing::decode_with_dvbpsi(stream);
    // The streamed message is only evaluated when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(decoded.errors.empty()) << decoded.errors.front();
    std::set<std::string> titles;
    for (const auto& eit : decoded.eits)
        for (const auto& e : eit.events) titles.insert(e.title);
    // There are 48 events but only 24 distinct titles: both channels' demo programs carry the same
    // titles.
    EXPECT_EQ(titles.size(), 24u);
    EXPECT_EQ(titles.count("Tolvane Demo Program 1"), 1u);
    EXPECT_EQ(titles.count("Tolvane Demo Program 24"), 1u);

    // Copied before stopping, because the stop erases the map entry that running refers to.
    const auto stats = running.handle.stats;
    stop_station_output(state, 1, "operator stop");
    EXPECT_FALSE(stats->running.load());
    EXPECT_TRUE(state.running_outputs.empty());
    EXPECT_TRUE(state.desired_outputs.empty());
    EXPECT_EQ(state.status_message, "Local Loop Test stopped.");
    EXPECT_EQ(last_log(), "STOPPED — Local Loop Test — operator stop");
}

TEST_F(StationOutputTest, RealScheduleWinsOverDemoPrograms) {
    // Four events for WTLV-DT only; WTLV-D2 gets none, so the count is 4.
    state.guide_events = testing::station_events("WTLV-DT", 4);
    start_station_output(state, 1, "operator start");
    ASSERT_EQ(state.running_outputs.count(1), 1u);
    EXPECT_FALSE(state.running_outputs.at(1).demo_data);
    EXPECT_EQ(state.running_outputs.at(1).guide_event_count, 4u);
}

TEST_F(StationOutputTest, DemoProgramsOnlyForTheExactLoopbackDestination) {
    // A leading space makes the destination differ from the exact loopback text, so no demo
    // programs are used, though the route still starts.
    state.config.output_routes[1].destination = " 127.0.0.1";
    start_station_output(state, 1, "operator start");
    ASSERT_EQ(state.running_outputs.count(1), 1u) << state.status_message;
    EXPECT_FALSE(state.running_outputs.at(1).demo_data);
    EXPECT_EQ(state.running_outputs.at(1).guide_event_count, 0u);
}

TEST_F(StationOutputTest, AlreadyRunningRouteIsLeftAloneAndAnEndedSenderIsReplaced) {
    start_station_output(state, 1, "operator start");
    const auto lines = state.recent_operations.size();
    const auto first_stats = state.running_outputs.at(1).handle.stats;
    // A second start of a running route only sets the status: no log line is added and the sender
    // stays the same.
    start_station_output(state, 1, "operator start");
    EXPECT_EQ(state.status_message, "This station output is already running.");
    EXPECT_EQ(state.recent_operations.size(), lines);
    EXPECT_EQ(state.running_outputs.at(1).handle.stats, first_stats);

    // Ends the sender but keeps the map entry, so the next start has to notice the ended sender
    // and replace it.
    stop_live_output(state.running_outputs.at(1).handle);  // the sender ends; the entry stays
    start_station_output(state, 1, "watchdog restart");
    EXPECT_EQ(state.status_message, "Live output started on Local Loop Test.");
    EXPECT_EQ(last_log(), "STARTED — Local Loop Test — watchdog restart");
    EXPECT_NE(state.running_outputs.at(1).handle.stats, first_stats);
    EXPECT_TRUE(state.running_outputs.at(1).handle.stats->running.load());
}

// Each case starts from the same configuration with its index marked desired. stays_desired tells
// whether the refusal keeps the index wanted; only the ATSC 3.0 block removes it.
TEST_F(StationOutputTest, RefusalsReportAndLogAsEachCaseRequires) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> prepare;
        std::uint64_t index;
        std::string status;
        std::string log;  // empty: no line is written
        bool stays_desired;
    } cases[] = {
        {"index beyond the routes", [](AppState&) {}, 7, "Live output route is no longer available.",
         "START FAILED — output route unavailable", true},
        {"no profile of that name", [](AppState&) {}, 0,
         "Live output blocked: assign a station to this output route.", "", true},
        {"profile disabled, no enabled channel shares its key",
         [](AppState& s) { s.config.channels[2].enabled = false; }, 2,
         "Live output blocked: assign a station to this output route.",
         "START FAILED — Second Loop — no station assigned", true},
        {"ATSC 3.0 profile although its sibling is ATSC 1.0",
         [](AppState& s) {
             // Only the route's own channel becomes ATSC 3.0; its sibling WTLV-D2 stays ATSC 1.0
             // and the start is still blocked.
             s.config.channels[0].broadcast_standard = "ATSC 3.0";
         },
         1,
         "ATSC 3.0 stations use the laboratory exporter in v2.2.7. Live ROUTE/MMT transmission is not enabled yet.",
         "START BLOCKED — Local Loop Test — ATSC 3.0 lab export only", false},
        {"settings problem of the build",
         [](AppState& s) {
             // ETT on with EIT off is refused by the build before any sender exists.
             s.config.output_routes[1].psip.send_eit = false;
             s.config.output_routes[1].psip.ett_enabled = true;
         },
         1, "Live output blocked: ETT is enabled while EIT is disabled",
         "START FAILED — ETT is enabled while EIT is disabled", true},
        {"route the sender refuses", [](AppState& s) { s.config.output_routes[1].protocol = "FTP"; }, 1,
         "Could not start live output: Select a UDP or RTP output route.",
         "START FAILED — Local Loop Test — Select a UDP or RTP output route.", true},
        {"loopback interface to another host",
         [](AppState& s) { s.config.output_routes[1].destination = "127.0.0.2"; }, 1,
         "Could not start live output: The loopback interface can only send to the local TSReader destination.",
         "START FAILED — Local Loop Test — The loopback interface can only send to the local TSReader destination.",
         true},
    };
    const AppConfig original = state.config;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's prepare step so that cases do not leak into each other.
        state.config = original;
        state.recent_operations.clear();
        state.desired_outputs = {c.index};
        c.prepare(state);
        start_station_output(state, c.index, "automatic startup");
        EXPECT_EQ(state.status_message, c.status);
        // An empty expected log means the refusal writes no line at all, as for the route whose
        // channel no profile names.
        if (c.log.empty()) EXPECT_TRUE(state.recent_operations.empty());
        else EXPECT_EQ(last_log(), c.log);
        EXPECT_EQ(state.desired_outputs.count(c.index), c.stays_desired ? 1u : 0u);
        EXPECT_TRUE(state.running_outputs.empty());
    }
}

TEST_F(StationOutputTest, SeveralBuildProblemsShareOneStatusLine) {
    auto& psip = state.config.output_routes[1].psip;
    psip.send_mgt = false;
    psip.ett_enabled = false;
    psip.eit_count = 1;
    // Several faults at once, EIT without MGT and an EIT start PID the build rejects, all reported
    // in one status line.
    psip.eit_start_pid = 0x1FFB;
    start_station_output(state, 1, "operator start");
    const std::string head = "Live output blocked: EIT is enabled without MGT signaling; EIT-0 PID 0x1FFB";
    EXPECT_EQ(state.status_message.substr(0, head.size()), head) << state.status_message;
    // substr(21) drops the 21-character prefix "Live output blocked: ", so the log carries the
    // same problem list after START FAILED.
    EXPECT_EQ(last_log(), "START FAILED — " + state.status_message.substr(21));
}

TEST_F(StationOutputTest, StopOfAnUnknownIndexAndStopAllWithAndWithoutOutputs) {
    // An index with no running output is still reported and logged, under the generic name
    // "station output".
    stop_station_output(state, 9, "operator requested stop");
    EXPECT_EQ(state.status_message, "station output stopped.");
    EXPECT_EQ(last_log(), "STOPPED — station output — operator requested stop");

    start_station_output(state, 1, "operator start");
    start_station_output(state, 2, "operator start");
    ASSERT_EQ(state.running_outputs.size(), 2u) << state.status_message;
    const auto a = state.running_outputs.at(1).handle.stats;
    const auto b = state.running_outputs.at(2).handle.stats;
    // Stops both the WTLV and the KOTH output and clears the running and desired sets.
    stop_all_outputs(state, "software update approved");
    EXPECT_TRUE(state.running_outputs.empty());
    EXPECT_TRUE(state.desired_outputs.empty());
    EXPECT_FALSE(a->running.load());
    EXPECT_FALSE(b->running.load());
    EXPECT_EQ(state.status_message, "All live outputs stopped.");
    EXPECT_EQ(last_log(), "ALL OUTPUTS STOPPED — software update approved");

    // Desired indices with nothing running are cleared too, and the stop is still logged.
    state.desired_outputs = {0, 4};
    stop_all_outputs(state, "configuration restore");
    EXPECT_TRUE(state.desired_outputs.empty());
    EXPECT_EQ(last_log(), "ALL OUTPUTS STOPPED — configuration restore");
}

TEST(KeepStationChannels, KeepsEnabledProfilesOfTheKeyInOrder) {
    auto profile = [](std::string name, std::string group, bool enabled) {
        ChannelProfile c;
        c.name = std::move(name);
        c.output_group = std::move(group);
        c.enabled = enabled;
        return c;
    };
    std::vector<ChannelProfile> channels = {profile("A", "WTLV", true), profile("B", "KOTH", true),
                                            profile("C", " WTLV ", true), profile("D", "WTLV", false),
                                            profile("E", "wtlv", true)};
    // Filters in place to enabled profiles whose trimmed group equals the key exactly. B has
    // another group, D is disabled and E differs in case, so A and C remain in their original
    // order.
    keep_station_channels(channels, "WTLV");
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].name, "A");
    EXPECT_EQ(channels[1].name, "C");  // the key is the trimmed group
}

TEST_F(StationOutputTest, AStartThatKeepsFailingIsReportedOncePerOutage) {
    // The sending address is not on this computer (the network is not up yet).
    state.config.output_routes[1].network_interface = "10.254.253.252";
    // Counts the lines that contain START FAILED anywhere, whatever comes before it.
    const auto start_failed_lines = [&] {
        std::size_t n = 0;
        for (const auto& line : state.recent_operations)
            if (line.find("START FAILED") != std::string::npos) ++n;
        return n;
    };
    // Marked desired, as an automatic start would find it.
    state.desired_outputs.insert(1);
    start_station_output(state, 1, "automatic startup");
    const std::string failure = state.status_message;
    // rfind with position 0 is a prefix test: the message has to start with the interface failure.
    EXPECT_EQ(failure.rfind("Could not start live output: Interface 10.254.253.252", 0), 0u) << failure;
    EXPECT_EQ(start_failed_lines(), 1u);

    // Retries failing for the same reason add nothing and leave the operator's status alone.
    state.status_message = "Settings saved and backed up automatically.";
    // Two retries fail for the same reason: the count stays at one and the unrelated status text
    // set above survives.
    start_station_output(state, 1, "watchdog restart");
    start_station_output(state, 1, "watchdog restart");
    EXPECT_EQ(start_failed_lines(), 1u);
    EXPECT_EQ(state.status_message, "Settings saved and backed up automatically.");

    // Another reason is reported again, once.
    state.config.output_routes[1].network_interface = "not an address";
    // A different failure reason is logged once more and its repeat is quiet again, making two
    // lines in all.
    start_station_output(state, 1, "watchdog restart");
    start_station_output(state, 1, "watchdog restart");
    EXPECT_EQ(start_failed_lines(), 2u);

    // Back: the ordinary start line; a later outage logs its failure again.
    state.config.output_routes[1].network_interface = "127.0.0.1";
    // A successful start logs the ordinary STARTED line and ends the outage.
    start_station_output(state, 1, "watchdog restart");
    EXPECT_EQ(last_log(), "STARTED — Local Loop Test — watchdog restart");
    // Removing the entry lets the next start try again instead of finding the route already
    // running.
    state.running_outputs.clear();
    state.config.output_routes[1].network_interface = "10.254.253.252";
    // A new outage after the success logs its failure again, once, making three lines.
    start_station_output(state, 1, "watchdog restart");
    start_station_output(state, 1, "watchdog restart");
    EXPECT_EQ(start_failed_lines(), 3u);

    // The operator's own start always reports.
    start_station_output(state, 1, "operator start");
    EXPECT_EQ(start_failed_lines(), 4u);
}

}  // namespace
}  // namespace tolvane
