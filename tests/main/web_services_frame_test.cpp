// The web services as the operator meets them: frames of the real update_frame against a
// scripted HTTPS server on 127.0.0.1 (or nothing listening), driven by item label.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "config/channel_profile.h"
#include "headless_ui.h"
#include "live/station_fixture.h"
#include "live/station_output.h"
#include "live/udp_receiver.h"
#include "main/app_create.h"
#include "main/page_requests.h"
#include "main/shell_services.h"
#include "platform/installer_start.h"
#include "platform/open_link.h"
#include "platform/sha256.h"
#include "services/background_job.h"
#include "services/station_lookups.h"
#include "services/updates.h"
#include "state/app_state.h"
#include "support/fake_https_server.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

using testing::FakeHttpsServer;
using testing::HttpAnswer;

HttpAnswer answer(int status, std::string body) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

ChannelProfile profile(std::string name, std::string group, std::uint8_t minor) {
    ChannelProfile p;
    p.name = std::move(name);
    p.output_group = std::move(group);
    p.major = 40;
    p.minor = minor;
    return p;
}

class WebServicesFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shell_services();
        state = app_state_from(LoadedAppData{}, 0);
        state->check_updates_on_start = false;
        state->config.channels = {profile("Main", "station:old", 1), profile("Sub", "station:old", 2),
                                  profile("Other", "", 1)};
    }
    void TearDown() override {
        set_job_fault_for_tests(JobFault::None);
        platform::set_installer_starter_for_tests(nullptr);
        platform::set_link_opener_for_tests(nullptr);
    }

    // Draws frames until the condition holds (at most about 20 seconds).
    bool frames_until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            ui.frame(*state);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool lookups_done() { return frames_until([&] { return !state->fcc_lookup_task && !state->dma_lookup_task; }); }
    bool update_done() { return frames_until([&] { return !state->update_task; }); }

    // A window that has just opened fits its content in its second frame.
    void two_frames() {
        ui.frame(*state);
        ui.frame(*state);
    }

    std::string last_log() const { return state->recent_operations.empty() ? "" : state->recent_operations.back(); }
    bool log_ends_with(const std::string& text) const {
        const std::string line = last_log();
        return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
    }

    TempAppData appdata;
    std::unique_ptr<AppState> state;
    HeadlessUi ui;
};

TEST_F(WebServicesFrameTest, FccMatchFillsTheStationAndOffersTheMarketLookup) {
    FakeHttpsServer server;
    server.answer("/api/v1/fcc/lookup",
                  answer(200, R"({"callsign":"KXYZ","virtual_channel":7,"facility_id":"12345","rf_channel":31,
                  "licensed_city":"Springfield","licensed_state":"IL","frequency":"575","status":"LICENSED",
                  "service":"Digital TV","licensee":"KXYZ Licensee LLC","source_url":"https://127.0.0.1/r/1"})"));
    server.answer("/api/v1/fcc/dma-lookup",
                  answer(200, R"({"market":"Champaign & Springfield-Decatur","source_url":"file:///etc/passwd"})"));
    // The guided setup's search row hands the call sign over as typed.
    GuidedSetupRequests requests;
    requests.fcc_lookup = FccSearchRequest{"Main", " kxyz "};
    apply_guided_setup_requests(*state, requests, GuidedSetupRequestHandlers{});
    EXPECT_EQ(state->status_message, "Looking up KXYZ in FCC records...");
    ASSERT_TRUE(state->fcc_lookup_task);
    ui.frame(*state);
    if (state->fcc_lookup_task) {
        EXPECT_EQ(state->repaint_after_ms, 100u) << "frames keep coming while it runs";
    }
    ASSERT_TRUE(lookups_done());

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, R"({"callsign":"KXYZ"})");
    EXPECT_EQ(state->status_message,
              "FCC match: KXYZ • Virtual channel 7.1 • Facility 12345 • RF 31 • Springfield, IL • LICENSED. "
              "Review the information, then save.");
    const ChannelProfile& main = state->config.channels[0];
    EXPECT_EQ(main.broadcast_name, "KXYZ");
    EXPECT_EQ(main.major, 7);
    EXPECT_EQ(main.rf_channel, 31);
    EXPECT_EQ(main.fcc_frequency, "575");
    EXPECT_EQ(main.output_group, "fcc:12345");
    // The subchannel that shared the station's key stays with the station; others stay out.
    EXPECT_EQ(state->config.channels[1].output_group, "fcc:12345");
    EXPECT_EQ(state->config.channels[2].output_group, "");
    EXPECT_TRUE(log_ends_with("FCC STATION LOOKUP — KXYZ — https://127.0.0.1/r/1"));
    // Nothing is saved.
    EXPECT_FALSE(std::filesystem::exists(appdata.dir() / "Tolvane" / "settings.json"));

    ui.frame(*state);
    ASSERT_TRUE(ui.find("FCC station found", ItemKind::Window));
    const auto heading = ui.find("FCC LOOKUP COMPLETE");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->colour, rgb(70, 211, 149));
    ASSERT_TRUE(state->lookup_result_dialog);
    EXPECT_EQ(state->lookup_result_dialog->body,
              "KXYZ was found.\n\nVirtual channel 7.1\nFacility 12345\nRF 31\nFrequency 575 MHz\nSpringfield, IL\n"
              "Digital TV\nLicensee: KXYZ Licensee LLC\n\nThe available information has been filled in. Select "
              "Find DMA / Market to look for the station's television market.");

    ASSERT_TRUE(ui.click(*state, "Find DMA / Market"));
    EXPECT_FALSE(state->lookup_result_dialog);
    ASSERT_TRUE(lookups_done());
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].body, R"({"callsign":"KXYZ","licensed_city":"Springfield","licensed_state":"IL"})");
    EXPECT_EQ(state->status_message, "DMA suggestion found: Champaign & Springfield-Decatur. Confirm it before applying.");
    ui.frame(*state);
    ASSERT_TRUE(ui.find("DMA / Market suggestion", ItemKind::Window));
    EXPECT_TRUE(ui.find("This is a suggested television market. Confirm it before saving."));
    // A source that is not a web link is not opened.
    std::vector<std::string> opened;
    platform::set_link_opener_for_tests([&](const std::string& link) { opened.push_back(link); });
    ASSERT_TRUE(ui.click(*state, "Review source"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(state->dma_suggestion);
    ASSERT_TRUE(ui.click(*state, "Use this DMA"));
    EXPECT_EQ(state->config.channels[0].dma, "Champaign & Springfield-Decatur");
    EXPECT_EQ(state->status_message, "Market / DMA set to Champaign & Springfield-Decatur. Review the station, then save.");
    EXPECT_TRUE(log_ends_with("DMA SUGGESTION APPLIED — Champaign & Springfield-Decatur"));
    EXPECT_FALSE(state->dma_suggestion);
    EXPECT_FALSE(std::filesystem::exists(appdata.dir() / "Tolvane" / "settings.json"));
}

TEST_F(WebServicesFrameTest, FccFailuresShowTheirWindow) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::string title;
        std::string status;
        std::string log;
    };
    HttpAnswer html = answer(502, "<html>bad gateway</html>");
    html.content_type = "text/html";
    const Case cases[] = {
        {"not found", answer(404, R"({"error":"No FCC television record for KXYZ."})"), "Call sign not found",
         "FCC lookup did not complete: No FCC television record for KXYZ.",
         "FCC LOOKUP FAILED — No FCC television record for KXYZ."},
        {"other case", answer(404, R"({"error":"no usable fcc television record"})"), "FCC service unavailable",
         "FCC lookup did not complete: no usable fcc television record", ""},
        {"line feed in error", answer(500, "{\"error\":\"Database\\ndown\"}"), "FCC service unavailable",
         "FCC lookup did not complete: Database\ndown", "FCC LOOKUP FAILED — Database down"},
        {"502 html", html, "FCC service unavailable",
         "FCC lookup did not complete: The web service answered with HTTP status 502.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server;
        server.answer("/api/v1/fcc/lookup", c.answer);
        start_fcc_lookup(*state, "Main", "KXYZ");
        ASSERT_TRUE(lookups_done());
        EXPECT_EQ(state->status_message, c.status);
        ui.frame(*state);
        EXPECT_TRUE(ui.find(c.title, ItemKind::Window));
        const auto heading = ui.find("FCC LOOKUP UNSUCCESSFUL");
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->colour, rgb(255, 132, 0));
        EXPECT_FALSE(ui.find("Find DMA / Market"));
        if (!c.log.empty()) {
            EXPECT_TRUE(log_ends_with(c.log)) << last_log();
        }
        ASSERT_TRUE(ui.click(*state, "OK"));
        EXPECT_FALSE(state->lookup_result_dialog);
        EXPECT_EQ(state->config.channels[0].broadcast_name, "");
    }
}

TEST_F(WebServicesFrameTest, UnreachableServiceDropsThePrefixOnScreenOnly) {
    testing::NothingListening nothing;
    start_fcc_lookup(*state, "Main", "KXYZ");
    ASSERT_TRUE(lookups_done());
    const std::string shown = "The FCC lookup service could not be reached. Details: ";
    EXPECT_EQ(state->status_message.rfind("FCC lookup did not complete: " + shown, 0), 0u) << state->status_message;
    EXPECT_NE(last_log().find("FCC LOOKUP FAILED — OFFLINE: " + shown), std::string::npos) << last_log();
    ui.frame(*state);
    EXPECT_TRUE(ui.find("FCC service unavailable", ItemKind::Window));
}

TEST_F(WebServicesFrameTest, OutOfRangeVirtualChannelLeavesMajorAlone) {
    FakeHttpsServer server;
    server.answer("/api/v1/fcc/lookup", answer(200, R"({"callsign":"KXYZ","virtual_channel":1000})"));
    start_fcc_lookup(*state, "Main", "kxyz");
    ASSERT_TRUE(lookups_done());
    EXPECT_EQ(state->config.channels[0].major, 40);
    EXPECT_EQ(state->status_message.find("Virtual channel unavailable"), std::string("FCC match: KXYZ • ").size());
    // No facility id: the station key is untouched.
    EXPECT_EQ(state->config.channels[0].output_group, "station:old");
}

TEST_F(WebServicesFrameTest, BlankCallSignAndRunningLookupStartNothing) {
    start_fcc_lookup(*state, "Main", "   ");
    EXPECT_EQ(state->status_message, "Enter the station call sign before searching the FCC database.");
    EXPECT_FALSE(state->fcc_lookup_task);
    auto [sender, receiver] = make_one_shot<FccLookupResult>();
    state->fcc_lookup_task.emplace(std::move(receiver));
    state->status_message = "unchanged";
    start_fcc_lookup(*state, "Main", "KXYZ");
    EXPECT_EQ(state->status_message, "unchanged");
}

TEST_F(WebServicesFrameTest, MarketFailureAndAStationGoneBeforeApplying) {
    {
        testing::NothingListening nothing;
        start_dma_lookup(*state, "Main");
        ASSERT_TRUE(lookups_done());
    }
    EXPECT_EQ(state->status_message.rfind("DMA lookup did not complete: The DMA lookup service could not be reached.", 0), 0u);
    EXPECT_NE(last_log().find("DMA LOOKUP FAILED — OFFLINE: "), std::string::npos);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("DMA / Market not found", ItemKind::Window));
    const auto heading = ui.find("DMA LOOKUP UNSUCCESSFUL");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->colour, rgb(255, 132, 0));

    state->dma_suggestion = DmaSuggestion{"Gone", {"Market X", "", ""}};
    const std::size_t logs = state->recent_operations.size();
    two_frames();
    ASSERT_TRUE(ui.click(*state, "Use this DMA"));
    EXPECT_EQ(state->status_message, "The station was removed before the DMA / Market suggestion was applied.");
    EXPECT_EQ(state->recent_operations.size(), logs);
    EXPECT_FALSE(state->dma_suggestion);
    EXPECT_FALSE(state->lookup_result_dialog);
}

TEST_F(WebServicesFrameTest, JobsThatCannotRunEndWithAFailureText) {
    struct Case {
        JobFault fault;
        std::string text;
    };
    const Case cases[] = {
        {JobFault::ThreadStart, "The background job could not be started: "},
        {JobFault::WorkerThrows, "The background job stopped with an error: simulated worker failure"},
        {JobFault::WorkerVanishes, "The background job ended without an answer."},
    };
    for (const Case& c : cases) {
        set_job_fault_for_tests(c.fault);
        start_fcc_lookup(*state, "Main", "KXYZ");
        start_update_check(*state);
        set_job_fault_for_tests(JobFault::None);
        ASSERT_TRUE(lookups_done());
        ASSERT_TRUE(update_done());
        EXPECT_EQ(state->status_message.rfind("FCC lookup did not complete: " + c.text, 0), 0u) << state->status_message;
        EXPECT_EQ(state->update_status.rfind("Could not check for updates: " + c.text, 0), 0u) << state->update_status;
    }
}

std::string manifest(const std::string& version, const std::string& build, const std::string& sha,
                     const std::string& notes = "") {
    return "{\"version\":\"" + version + "\",\"build_number\":\"" + build +
           "\",\"download_url\":\"https://127.0.0.1/downloads/Tolvane-Setup-v" + version + "-build" + build +
           ".exe\",\"sha256\":\"" + sha + "\",\"release_notes\":\"" + notes + "\"}";
}

TEST_F(WebServicesFrameTest, StartUpCheckFindsACurrentRelease) {
    FakeHttpsServer server;
    server.answer("/api/v1/updates/windows", answer(200, manifest("2.2.7", "2207", std::string(64, 'a'))));
    state->check_updates_on_start = true;
    ui.frame(*state);
    EXPECT_FALSE(state->check_updates_on_start);
    ASSERT_TRUE(update_done());
    EXPECT_EQ(state->update_status, "Tolvane v2.2.7 build 2207 is current.");
    EXPECT_FALSE(state->pending_update);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebServicesFrameTest, ApprovedUpdateStopsOutputsDownloadsAndFailsToStartHere) {
    const std::string installer(3000, 'x');
    FakeHttpsServer server;
    server.answer("/api/v1/updates/windows",
                  answer(200, manifest("2.2.8", "2208", platform::sha256_hex(installer), "* Faster\\n- Safer")));
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", answer(200, installer));
    testing::UdpReceiver receiver;
    state->config = testing::station_config();
    state->config.output_routes = {testing::loop_route(receiver.port)};
    state->guide_events = testing::station_events();
    start_station_output(*state, 0, "test");
    ASSERT_EQ(state->running_outputs.size(), 1u);

    start_update_check(*state);
    EXPECT_EQ(state->update_status, "Checking 127.0.0.1 for updates…");
    ASSERT_TRUE(update_done());
    EXPECT_EQ(state->update_status, "Tolvane v2.2.8 build 2208 is available and waiting for your approval.");
    ui.frame(*state);
    ASSERT_TRUE(ui.find("Tolvane update available", ItemKind::Window));
    EXPECT_TRUE(ui.find("Version 2.2.8 • Build 2208"));
    EXPECT_TRUE(ui.find("Live output is currently running. Updating will stop transmission while Tolvane installs "
                        "and restarts."));
    EXPECT_TRUE(ui.find("RELEASE NOTES"));
    EXPECT_TRUE(ui.find("Faster"));
    EXPECT_TRUE(ui.find("Safer"));

    ASSERT_TRUE(ui.click(*state, "Update now"));
    EXPECT_TRUE(state->running_outputs.empty());
    EXPECT_FALSE(state->pending_update);
    bool stopped_logged = false;
    for (const auto& line : state->recent_operations) {
        if (line.find("ALL OUTPUTS STOPPED — software update approved") != std::string::npos) stopped_logged = true;
    }
    EXPECT_TRUE(stopped_logged);
    if (state->update_task) {
        EXPECT_EQ(state->update_status, "Downloading Tolvane v2.2.8…");
    }
    ASSERT_TRUE(update_done());
    EXPECT_EQ(state->update_status,
              "Automatic update failed: Could not start the updater: PowerShell is not available on this system");
    EXPECT_FALSE(state->close_requested);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(WebServicesFrameTest, SuccessfulStartClosesTheWindow) {
    const std::string installer(3000, 'y');
    FakeHttpsServer server;
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", answer(200, installer));
    std::vector<platform::InstallerCommand> launched;
    platform::set_installer_starter_for_tests([&](const platform::InstallerCommand& c) -> Status {
        launched.push_back(c);
        return success();
    });
    UpdateManifest m;
    m.version = "2.2.8";
    m.build_number = "2208";
    m.download_url = "https://127.0.0.1/downloads/Tolvane-Setup-v2.2.8-build2208.exe";
    m.sha256 = platform::sha256_hex(installer);
    state->pending_update = m;
    two_frames();
    EXPECT_TRUE(ui.find("Tolvane will close while the update installs, then restart automatically."));
    EXPECT_FALSE(ui.find("RELEASE NOTES"));
    ASSERT_TRUE(ui.click(*state, "Update now"));
    ASSERT_TRUE(update_done());
    EXPECT_EQ(state->update_status, "The verified update installer is starting. Tolvane will close now.");
    EXPECT_TRUE(state->close_requested);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].arguments.size(), 8u);
}

TEST_F(WebServicesFrameTest, ApprovalWhileACheckRunsKeepsOutputsSending) {
    auto fake = testing::UdpReceiver();
    state->config = testing::station_config();
    state->config.output_routes = {testing::loop_route(fake.port)};
    state->guide_events = testing::station_events();
    start_station_output(*state, 0, "test");
    ASSERT_EQ(state->running_outputs.size(), 1u);
    auto [sender, receiver] = make_one_shot<UpdateMessage>();
    state->update_task.emplace(std::move(receiver));
    UpdateManifest m;
    m.version = "2.2.8";
    m.build_number = "2208";
    state->pending_update = m;
    two_frames();
    ASSERT_TRUE(ui.click(*state, "Update now"));
    EXPECT_FALSE(state->pending_update);
    EXPECT_EQ(state->running_outputs.size(), 1u);
    EXPECT_EQ(state->desired_outputs.count(0), 1u);
    stop_all_outputs(*state, "test over");
}

TEST_F(WebServicesFrameTest, PostponeKeepsTheOutputsAndSaysSo) {
    UpdateManifest m;
    m.version = "2.2.8";
    m.build_number = "2208";
    m.release_notes = "  \n \n";
    state->pending_update = m;
    two_frames();
    EXPECT_FALSE(ui.find("RELEASE NOTES"));
    ASSERT_TRUE(ui.click(*state, "Not now"));
    EXPECT_FALSE(state->pending_update);
    EXPECT_EQ(state->update_status, "Update v2.2.8 postponed. Use Settings to check again.");
}

TEST_F(WebServicesFrameTest, SettingsPageShowsPreferencesUpdateStateAndNotes) {
    state->current_page = Page::Settings;
    ui.frame(*state);
    EXPECT_TRUE(ui.find("PREFERENCES"));
    EXPECT_TRUE(ui.find("Updates are checked automatically at startup."));
    EXPECT_TRUE(ui.find("WHAT'S NEW IN v2.2.7 • BUILD 2207"));
    EXPECT_TRUE(ui.find("• Home status indicators and station actions now use separate rows so nothing is covered."));
    EXPECT_TRUE(ui.find("• The five guided station setup steps are now prominent buttons that open each page directly."));
    EXPECT_FALSE(ui.find("AVAILABLE UPDATE NOTES"));
    const std::string advanced =
        "Advanced mode is enabled. Changes to PIDs, timing and transport fields can interrupt guide service.";
    EXPECT_FALSE(ui.find(advanced));

    // The orange line appears in the frame in which the box is cleared.
    ASSERT_TRUE(ui.click(*state, "Protect advanced engineering controls"));
    EXPECT_FALSE(state->config.simple_mode);
    const auto line = ui.find(advanced);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->colour, rgb(255, 132, 0));
    EXPECT_FALSE(std::filesystem::exists(appdata.dir() / "Tolvane" / "settings.json"));
    ASSERT_TRUE(ui.click(*state, "Show helpful tips"));
    EXPECT_FALSE(state->config.show_tips);
    ASSERT_TRUE(ui.click(*state, "Save"));
    EXPECT_TRUE(std::filesystem::exists(appdata.dir() / "Tolvane" / "settings.json"));

    // While a check runs the button is disabled and the spinner turns.
    auto [sender, receiver] = make_one_shot<UpdateMessage>();
    state->update_task.emplace(std::move(receiver));
    ui.frame(*state);
    EXPECT_FALSE(ui.find("Check for updates now", ItemKind::Button)->enabled);
    EXPECT_TRUE(ui.find_id("##update_check_spinner", ItemKind::Spinner));
    sender.send(UpdateMessage{UpToDate{}});
    ui.frame(*state);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Check for updates now", ItemKind::Button)->enabled);
    EXPECT_FALSE(ui.find_id("##update_check_spinner", ItemKind::Spinner));
    EXPECT_TRUE(ui.find("Tolvane v2.2.7 build 2207 is current."));

    UpdateManifest m;
    m.version = "2.2.8";
    m.release_notes = "• One\nTwo";
    state->pending_update = m;
    ui.frame(*state);
    EXPECT_TRUE(ui.find("AVAILABLE UPDATE NOTES"));
    state->pending_update.reset();

    // Without a host in the build the check fails at once and says why.
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Check for updates now"));
    ASSERT_TRUE(update_done());
    EXPECT_EQ(state->update_status,
              "Could not check for updates: The web service connection could not be prepared: no web service host is "
              "set in this build");
}

}  // namespace
}  // namespace tolvane
