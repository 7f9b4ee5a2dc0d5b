// The web services as the operator meets them: frames of the real update_frame against a
// scripted HTTPS server on 127.0.0.1 (or nothing listening), driven by item label.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "config/channel_profile.h"
#include "config/json_writer.h"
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
#include "services/answer_limits.h"
#include "support/fake_https_server.h"
#include "support/scoped_env_folder.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

using testing::FakeHttpsServer;
using testing::HttpAnswer;

// Builds a canned answer with only status and body set. Other fields such as content_type keep
// HttpAnswer's defaults, which is why the "502 html" case below sets its content type by hand.
HttpAnswer answer(int status, std::string body) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

// The major number is fixed at 40, so a test can tell whether a lookup rewrote it: an out-of-range
// virtual channel must leave 40 in place. Name, output group and minor come from the caller.
ChannelProfile profile(std::string name, std::string group, std::uint8_t minor) {
    ChannelProfile p;
    p.name = std::move(name);
    p.output_group = std::move(group);
    p.major = 40;
    p.minor = minor;
    return p;
}

// The fixture every test uses: cleared shell services, an AppState built from empty loaded data, a
// temporary appdata folder, and a headless UI that draws frames of the app against that state.
class WebServicesFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shell services are cleared before the state is built, so each test starts from the same
        // services whatever an earlier test did.
        reset_shell_services();
        state = app_state_from(LoadedAppData{}, 0);
        // Turned off so that the first frame of a test starts no request.
        // StartUpCheckFindsACurrentRelease turns it on to test exactly that path.
        state->check_updates_on_start = false;
        // "Main" and "Sub" share the output group "station:old" (minors 1 and 2), while "Other"
        // has none. The FCC test relies on this to check that a match moves both sharers to the
        // new key and leaves "Other" alone.
        state->config.channels = {profile("Main", "station:old", 1), profile("Sub", "station:old", 2),
                                  profile("Other", "", 1)};
    }
    void TearDown() override {
        // Undoes every hook a test may install (job fault, installer starter, link opener), so a
        // failed assertion part-way through a test cannot leave a fake in place for the next one.
        set_job_fault_for_tests(JobFault::None);
        platform::set_installer_starter_for_tests(nullptr);
        platform::set_link_opener_for_tests(nullptr);
    }

    // Draws frames until the condition holds (at most about 20 seconds).
    bool frames_until(const std::function<bool()>& done) {
        // 2000 rounds of one frame plus a 10 ms sleep give the roughly 20 seconds. A frame is
        // drawn before each check, because a finished background task is only taken up by a frame.
        for (int i = 0; i < 2000; ++i) {
            ui.frame(*state);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Returns false instead of failing here, so callers wrap it in ASSERT_TRUE and the test
        // stops at the right place.
        return false;
    }
    // The FCC and DMA lookups live in two separate task fields. Waiting for both to be empty
    // covers whichever one a test has started.
    bool lookups_done() { return frames_until([&] { return !state->fcc_lookup_task && !state->dma_lookup_task; }); }
    // update_task covers both the manifest check and, after approval, the download-and-start job.
    bool update_done() { return frames_until([&] { return !state->update_task; }); }

    // A window that has just opened fits its content in its second frame.
    void two_frames() {
        ui.frame(*state);
        ui.frame(*state);
    }

    // A station on air: its route sends to the receiver here.
    void start_output_to(const testing::UdpReceiver& receiver) {
        // Replaces the fixture's three channels with the station fixture's configuration. A test
        // that calls this can no longer count on "Main", "Sub" and "Other".
        state->config = testing::station_config();
        // A single route to the receiver's port, so running_outputs holds exactly one entry, which
        // the callers assert before going on.
        state->config.output_routes = {testing::loop_route(receiver.port)};
        state->guide_events = testing::station_events();
        // Output 0 is the one whose entry in desired_outputs the update tests later count.
        start_station_output(*state, 0, "test");
    }

    // Gives an empty string when nothing has been logged, so log_ends_with just fails instead of
    // reading from an empty vector.
    std::string last_log() const { return state->recent_operations.empty() ? "" : state->recent_operations.back(); }
    bool log_ends_with(const std::string& text) const {
        const std::string line = last_log();
        // The size test has to come first: with a text longer than the line, line.size() -
        // text.size() would wrap around as an unsigned value.
        return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
    }

    // Declared first, so it outlives state and ui on teardown. Tests check for settings.json under
    // its folder to prove whether anything was saved.
    TempAppData appdata;
    std::unique_ptr<AppState> state;
    // Uses the default display size. OversizedAnswersAreBoundedWhenRead makes a second UI at the
    // 1000 x 650 minimum.
    HeadlessUi ui;
};

// Follows the whole FCC path: the guided search request, the background lookup, the filled-in
// station, the result window, the DMA lookup started from that window and the applied suggestion.
// It checks along the way that nothing is written to settings.
TEST_F(WebServicesFrameTest, FccMatchFillsTheStationAndOffersTheMarketLookup) {
    FakeHttpsServer server;
    server.answer("/api/v1/fcc/lookup",
                  answer(200, R"({"callsign":"KXYZ","virtual_channel":7,"facility_id":"12345","rf_channel":31,
                  "licensed_city":"Springfield","licensed_state":"IL","frequency":"575","status":"LICENSED",
                  "service":"Digital TV","licensee":"KXYZ Licensee LLC","source_url":"https://127.0.0.1/r/1"})"));
    // The market answer's source is a file: link. It is used later to show that Review source
    // opens only web links.
    server.answer("/api/v1/fcc/dma-lookup",
                  answer(200, R"({"market":"Champaign & Springfield-Decatur","source_url":"file:///etc/passwd"})"));
    // The guided setup's search row hands the call sign over as typed.
    GuidedSetupRequests requests;
    // The call sign arrives padded and in lower case. The status line and the request body show it
    // trimmed and upper-cased to KXYZ.
    requests.fcc_lookup = FccSearchRequest{"Main", " kxyz "};
    // Default-constructed handlers. The FCC search row needs none of them, because the lookup
    // starts inside apply_guided_setup_requests.
    apply_guided_setup_requests(*state, requests, GuidedSetupRequestHandlers{});
    EXPECT_EQ(state->status_message, "Looking up KXYZ in FCC records...");
    ASSERT_TRUE(state->fcc_lookup_task);
    ui.frame(*state);
    // On a fast machine the task may already be finished after one frame, so the repaint interval
    // is checked only while it is still pending.
    if (state->fcc_lookup_task) {
        EXPECT_EQ(state->repaint_after_ms, 100u) << "frames keep coming while it runs";
    }
    ASSERT_TRUE(lookups_done());

    // Only one request so far: the DMA lookup waits for the operator's click.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, R"({"callsign":"KXYZ"})");
    // Virtual channel 7 replaces only the major number. With Main's own minor of 1, it shows as
    // 7.1.
    EXPECT_EQ(state->status_message,
              "FCC match: KXYZ • Virtual channel 7.1 • Facility 12345 • RF 31 • Springfield, IL • LICENSED. "
              "Review the information, then save.");
    const ChannelProfile& main = state->config.channels[0];
    EXPECT_EQ(main.broadcast_name, "KXYZ");
    EXPECT_EQ(main.major, 7);
    EXPECT_EQ(main.rf_channel, 31);
    EXPECT_EQ(main.fcc_frequency, "575");
    // The station key becomes "fcc:" plus the facility id, so facility 12345 gives "fcc:12345".
    EXPECT_EQ(main.output_group, "fcc:12345");
    // The subchannel that shared the station's key stays with the station; others stay out.
    EXPECT_EQ(state->config.channels[1].output_group, "fcc:12345");
    EXPECT_EQ(state->config.channels[2].output_group, "");
    // The log line ends with the record's source_url.
    EXPECT_TRUE(log_ends_with("FCC STATION LOOKUP — KXYZ — https://127.0.0.1/r/1"));
    // Nothing is saved.
    EXPECT_FALSE(std::filesystem::exists(appdata.dir() / "Tolvane" / "settings.json"));

    // The result window is drawn from lookup_result_dialog on the frame after the lookup ends.
    ui.frame(*state);
    ASSERT_TRUE(ui.find("FCC station found", ItemKind::Window));
    const auto heading = ui.find("FCC LOOKUP COMPLETE");
    ASSERT_TRUE(heading);
    // The success heading colour. The failure tests below expect rgb(255, 132, 0) for their
    // heading instead.
    EXPECT_EQ(heading->colour, rgb(70, 211, 149));
    ASSERT_TRUE(state->lookup_result_dialog);
    // Each fact gets its own line and MHz is appended to the frequency. The text ends by naming
    // the DMA button, which is the next step.
    EXPECT_EQ(state->lookup_result_dialog->body,
              "KXYZ was found.\n\nVirtual channel 7.1\nFacility 12345\nRF 31\nFrequency 575 MHz\nSpringfield, IL\n"
              "Digital TV\nLicensee: KXYZ Licensee LLC\n\nThe available information has been filled in. Select "
              "Find DMA / Market to look for the station's television market.");

    // The click closes the result dialog and starts the DMA lookup for Main.
    ASSERT_TRUE(ui.click(*state, "Find DMA / Market"));
    EXPECT_FALSE(state->lookup_result_dialog);
    ASSERT_TRUE(lookups_done());
    ASSERT_EQ(server.requests().size(), 2u);
    // The second request adds the licensed city and state that came in the first answer to the
    // call sign.
    EXPECT_EQ(server.requests()[1].body, R"({"callsign":"KXYZ","licensed_city":"Springfield","licensed_state":"IL"})");
    EXPECT_EQ(state->status_message, "DMA suggestion found: Champaign & Springfield-Decatur. Confirm it before applying.");
    ui.frame(*state);
    ASSERT_TRUE(ui.find("DMA / Market suggestion", ItemKind::Window));
    EXPECT_TRUE(ui.find("This is a suggested television market. Confirm it before saving."));
    // A source that is not a web link is not opened.
    std::vector<std::string> opened;
    // Records links instead of opening them. TearDown removes this hook.
    platform::set_link_opener_for_tests([&](const std::string& link) { opened.push_back(link); });
    ASSERT_TRUE(ui.click(*state, "Review source"));
    // The file: source is not handed to the opener, and the suggestion stays open for the next
    // click.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(state->dma_suggestion);
    ASSERT_TRUE(ui.click(*state, "Use this DMA"));
    // Only channel 0 is checked. It is the channel the lookup started from.
    EXPECT_EQ(state->config.channels[0].dma, "Champaign & Springfield-Decatur");
    EXPECT_EQ(state->status_message, "Market / DMA set to Champaign & Springfield-Decatur. Review the station, then save.");
    EXPECT_TRUE(log_ends_with("DMA SUGGESTION APPLIED — Champaign & Springfield-Decatur"));
    EXPECT_FALSE(state->dma_suggestion);
    // Applying the market still saves nothing; the operator must press Save.
    EXPECT_FALSE(std::filesystem::exists(appdata.dir() / "Tolvane" / "settings.json"));
}

// For each failing answer, the lookup ends in the orange "unsuccessful" window, offers no DMA
// button and leaves the station unchanged. Only the window title and the texts differ from case to
// case.
TEST_F(WebServicesFrameTest, FccFailuresShowTheirWindow) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::string title;
        std::string status;
        // An empty log means the case does not check the log line.
        std::string log;
    };
    // An HTML body with an HTML content type. The shown text comes from the status code, 502, not
    // from the body.
    HttpAnswer html = answer(502, "<html>bad gateway</html>");
    html.content_type = "text/html";
    // The two 404 cases differ only in their error text, yet one gets "Call sign not found" and
    // the other "FCC service unavailable", so the title does not follow from the status alone. The
    // line-feed case keeps the line feed in the status but shows a space in the log.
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
        // A new server for each case, so requests and answers do not carry over. The state does
        // carry over, which is why the OK click below must clear the dialog.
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
        // Closing the dialog here leaves the next case's frame with only its own window.
        ASSERT_TRUE(ui.click(*state, "OK"));
        EXPECT_FALSE(state->lookup_result_dialog);
        // A failed lookup fills in nothing, so broadcast_name stays empty.
        EXPECT_EQ(state->config.channels[0].broadcast_name, "");
    }
}

TEST_F(WebServicesFrameTest, UnreachableServiceDropsThePrefixOnScreenOnly) {
    // Nothing listens on the service address, so the connection itself fails.
    testing::NothingListening nothing;
    start_fcc_lookup(*state, "Main", "KXYZ");
    ASSERT_TRUE(lookups_done());
    const std::string shown = "The FCC lookup service could not be reached. Details: ";
    // rfind(text, 0) == 0 is a starts-with test. The details after "Details: " come from the
    // connection error, so only the start is compared.
    EXPECT_EQ(state->status_message.rfind("FCC lookup did not complete: " + shown, 0), 0u) << state->status_message;
    // The log keeps the "OFFLINE: " marker that the status line leaves out.
    EXPECT_NE(last_log().find("FCC LOOKUP FAILED — OFFLINE: " + shown), std::string::npos) << last_log();
    ui.frame(*state);
    EXPECT_TRUE(ui.find("FCC service unavailable", ItemKind::Window));
}

TEST_F(WebServicesFrameTest, OutOfRangeVirtualChannelLeavesMajorAlone) {
    FakeHttpsServer server;
    // 1000 is outside the range the major number accepts. The record has no facility id either.
    server.answer("/api/v1/fcc/lookup", answer(200, R"({"callsign":"KXYZ","virtual_channel":1000})"));
    start_fcc_lookup(*state, "Main", "kxyz");
    ASSERT_TRUE(lookups_done());
    EXPECT_EQ(state->config.channels[0].major, 40);
    // The position is checked, not just presence: the text must come first after "FCC match: KXYZ
    // • ". find and size() both count bytes, so the multi-byte bullet agrees on both sides.
    EXPECT_EQ(state->status_message.find("Virtual channel unavailable"), std::string("FCC match: KXYZ • ").size());
    // No facility id: the station key is untouched.
    EXPECT_EQ(state->config.channels[0].output_group, "station:old");
}

TEST_F(WebServicesFrameTest, BlankCallSignAndRunningLookupStartNothing) {
    // Every letter is upper-cased, not only A to Z.
    start_fcc_lookup(*state, "Main", " wäöσ ");
    EXPECT_EQ(state->status_message, "Looking up WÄÖΣ in FCC records...");
    // Waits for this first lookup to end, so the blank search below starts from an idle state.
    ASSERT_TRUE(lookups_done());
    start_fcc_lookup(*state, "Main", "   ");
    // A call sign that is blank after trimming gives a prompt and starts no task.
    EXPECT_EQ(state->status_message, "Enter the station call sign before searching the FCC database.");
    EXPECT_FALSE(state->fcc_lookup_task);
    // A pending one-shot placed in fcc_lookup_task makes a lookup look busy. Its sender is never
    // used.
    auto [sender, receiver] = make_one_shot<FccLookupResult>();
    state->fcc_lookup_task.emplace(std::move(receiver));
    state->status_message = "unchanged";
    // While a lookup is pending, a new one is ignored without even touching the status line.
    start_fcc_lookup(*state, "Main", "KXYZ");
    EXPECT_EQ(state->status_message, "unchanged");
}

TEST_F(WebServicesFrameTest, MarketFailureAndAStationGoneBeforeApplying) {
    {
        testing::NothingListening nothing;
        start_dma_lookup(*state, "Main");
        ASSERT_TRUE(lookups_done());
    }
    // Starts-with test, because the error details after the first sentence vary.
    EXPECT_EQ(state->status_message.rfind("DMA lookup did not complete: The DMA lookup service could not be reached.", 0), 0u);
    EXPECT_NE(last_log().find("DMA LOOKUP FAILED — OFFLINE: "), std::string::npos);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("DMA / Market not found", ItemKind::Window));
    const auto heading = ui.find("DMA LOOKUP UNSUCCESSFUL");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->colour, rgb(255, 132, 0));

    // A suggestion for a channel named "Gone", which none of the fixture's three channels match.
    state->dma_suggestion = DmaSuggestion{"Gone", {"Market X", "", ""}};
    // The log size is kept to show that applying to a missing station adds no log line.
    const std::size_t logs = state->recent_operations.size();
    two_frames();
    // Applying to a missing channel clears both the suggestion and any result dialog, and only
    // sets a status line.
    ASSERT_TRUE(ui.click(*state, "Use this DMA"));
    EXPECT_EQ(state->status_message, "The station was removed before the DMA / Market suggestion was applied.");
    EXPECT_EQ(state->recent_operations.size(), logs);
    EXPECT_FALSE(state->dma_suggestion);
    EXPECT_FALSE(state->lookup_result_dialog);
}

// For each forced job fault, an FCC lookup and an update check both still end, each with the same
// fault text after its own prefix.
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
        // The fault is set only around the two starts and cleared before waiting, so only these
        // two jobs see it.
        set_job_fault_for_tests(c.fault);
        start_fcc_lookup(*state, "Main", "KXYZ");
        start_update_check(*state);
        set_job_fault_for_tests(JobFault::None);
        ASSERT_TRUE(lookups_done());
        ASSERT_TRUE(update_done());
        // The ThreadStart text ends in ": " followed by a system detail, so every case is compared
        // as a starts-with test.
        EXPECT_EQ(state->status_message.rfind("FCC lookup did not complete: " + c.text, 0), 0u) << state->status_message;
        EXPECT_EQ(state->update_status.rfind("Could not check for updates: " + c.text, 0), 0u) << state->update_status;
    }
}

// Returns the text as a quoted, escaped JSON string, so test manifests and error bodies can carry
// line feeds and very long values.
std::string json_text(const std::string& text) {
    std::string out;
    json::append_json_string(out, text);
    return out;
}

// Builds a manifest with the five fields as JSON strings. The build number is sent as a string,
// not a number.
std::string manifest_json(const UpdateManifest& m) {
    return "{\"version\":" + json_text(m.version) + ",\"build_number\":" + json_text(m.build_number) +
           ",\"download_url\":" + json_text(m.download_url) + ",\"sha256\":" + json_text(m.sha256) +
           ",\"release_notes\":" + json_text(m.release_notes) + "}";
}

// The default download address repeats the version and build in the installer name. The
// refused-address test swaps in other addresses, and manifest_for changes version and build while
// keeping the 2.2.8/2208 address.
UpdateManifest release(const std::string& version, const std::string& build, const std::string& sha,
                       const std::string& notes = "") {
    UpdateManifest m;
    m.version = version;
    m.build_number = build;
    m.download_url = "https://127.0.0.1/downloads/Tolvane-Setup-v" + version + "-build" + build + ".exe";
    m.sha256 = sha;
    m.release_notes = notes;
    return m;
}

std::string manifest(const std::string& version, const std::string& build, const std::string& sha,
                     const std::string& notes = "") {
    return manifest_json(release(version, build, sha, notes));
}

// True when the item lies wholly on a display of this size.
bool on_display(const std::optional<DrawnItem>& item, ImVec2 display) {
    // An empty optional, meaning the item was not drawn, counts as not on the display. Otherwise
    // both corners must lie within 0..width and 0..height.
    return item && item->min.x >= 0.0f && item->min.y >= 0.0f && item->max.x <= display.x &&
           item->max.y <= display.y;
}

TEST_F(WebServicesFrameTest, StartUpCheckFindsACurrentRelease) {
    FakeHttpsServer server;
    // Version 2.2.7 build 2207 is the running release that the Settings page names, so the check
    // reports it as current and sets no pending update.
    server.answer("/api/v1/updates/windows", answer(200, manifest("2.2.7", "2207", std::string(64, 'a'))));
    state->check_updates_on_start = true;
    ui.frame(*state);
    // The first frame starts the check and clears the flag at once, so later frames do not start
    // it again.
    EXPECT_FALSE(state->check_updates_on_start);
    ASSERT_TRUE(update_done());
    EXPECT_EQ(state->update_status, "Tolvane v2.2.7 build 2207 is current.");
    EXPECT_FALSE(state->pending_update);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebServicesFrameTest, ApprovedUpdateStopsOutputsDownloadsAndFailsToStartHere) {
    // A 3000-byte installer. Its SHA-256 goes into the manifest so that the downloaded file passes
    // the digest check.
    const std::string installer(3000, 'x');
    FakeHttpsServer server;
    server.answer("/api/v1/updates/windows",
                  answer(200, manifest("2.2.8", "2208", platform::sha256_hex(installer), "* Faster\n- Safer")));
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", answer(200, installer));
    testing::UdpReceiver receiver;
    start_output_to(receiver);
    ASSERT_EQ(state->running_outputs.size(), 1u);

    start_update_check(*state);
    // Before the task ends, the status line names the host the check goes to.
    EXPECT_EQ(state->update_status, "Checking 127.0.0.1 for updates…");
    ASSERT_TRUE(update_done());
    EXPECT_EQ(state->update_status, "Tolvane v2.2.8 build 2208 is available and waiting for your approval.");
    ui.frame(*state);
    ASSERT_TRUE(ui.find("Tolvane update available", ItemKind::Window));
    EXPECT_TRUE(ui.find("Version 2.2.8 • Build 2208"));
    // The warning appears because start_output_to left one output running.
    EXPECT_TRUE(ui.find("Live output is currently running. Updating will stop transmission while Tolvane installs "
                        "and restarts."));
    EXPECT_TRUE(ui.find("RELEASE NOTES"));
    EXPECT_TRUE(ui.find("Faster"));
    EXPECT_TRUE(ui.find("Safer"));

    // Approval stops every output before the download begins and logs why.
    ASSERT_TRUE(ui.click(*state, "Update now"));
    EXPECT_TRUE(state->running_outputs.empty());
    EXPECT_FALSE(state->pending_update);
    bool stopped_logged = false;
    for (const auto& line : state->recent_operations) {
        if (line.find("ALL OUTPUTS STOPPED — software update approved") != std::string::npos) stopped_logged = true;
    }
    EXPECT_TRUE(stopped_logged);
    // The download may already be over by now, so the "Downloading" text is checked only while the
    // task runs.
    if (state->update_task) {
        EXPECT_EQ(state->update_status, "Downloading Tolvane v2.2.8…");
    }
    ASSERT_TRUE(update_done());
    // No installer-start hook is set in this test, so starting the installer fails. The status
    // carries that error and close_requested stays false.
    EXPECT_EQ(state->update_status,
              "Automatic update failed: Could not start the updater: PowerShell is not available on this system");
    EXPECT_FALSE(state->close_requested);
    // Exactly two requests reach the server: the manifest and the installer.
    EXPECT_EQ(server.requests().size(), 2u);
}

// Starts from a pending update without any check, so the server serves only the installer.
TEST_F(WebServicesFrameTest, SuccessfulStartClosesTheWindow) {
    const std::string installer(3000, 'y');
    FakeHttpsServer server;
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", answer(200, installer));
    std::vector<platform::InstallerCommand> launched;
    // Records the command and reports success, so no process starts and the app asks to close.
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
    // This release has no notes, so no notes heading is drawn.
    EXPECT_FALSE(ui.find("RELEASE NOTES"));
    ASSERT_TRUE(ui.click(*state, "Update now"));
    ASSERT_TRUE(update_done());
    EXPECT_EQ(state->update_status, "The verified update installer is starting. Tolvane will close now.");
    EXPECT_TRUE(state->close_requested);
    ASSERT_EQ(launched.size(), 1u);
    // Eight arguments are handed to the starter. Only the count is checked here.
    EXPECT_EQ(launched[0].arguments.size(), 8u);
}

TEST_F(WebServicesFrameTest, ApprovalWhileACheckRunsKeepsOutputsSending) {
    auto fake = testing::UdpReceiver();
    start_output_to(fake);
    ASSERT_EQ(state->running_outputs.size(), 1u);
    // A pending one-shot keeps update_task busy, as if a check were still running.
    auto [sender, receiver] = make_one_shot<UpdateMessage>();
    state->update_task.emplace(std::move(receiver));
    UpdateManifest m;
    m.version = "2.2.8";
    m.build_number = "2208";
    state->pending_update = m;
    two_frames();
    // With a task already running, approval clears pending_update but stops no output: the route
    // stays both running and desired.
    ASSERT_TRUE(ui.click(*state, "Update now"));
    EXPECT_FALSE(state->pending_update);
    EXPECT_EQ(state->running_outputs.size(), 1u);
    EXPECT_EQ(state->desired_outputs.count(0), 1u);
    // Stops the output started above before the fixture is torn down.
    stop_all_outputs(*state, "test over");
}

TEST_F(WebServicesFrameTest, PostponeKeepsTheOutputsAndSaysSo) {
    UpdateManifest m;
    m.version = "2.2.8";
    m.build_number = "2208";
    // Notes made only of spaces and line feeds count as no notes, so no heading is drawn.
    m.release_notes = "  \n \n";
    state->pending_update = m;
    two_frames();
    EXPECT_FALSE(ui.find("RELEASE NOTES"));
    ASSERT_TRUE(ui.click(*state, "Not now"));
    EXPECT_FALSE(state->pending_update);
    // Postponing names the version and points to Settings, and it touches no output.
    EXPECT_EQ(state->update_status, "Update v2.2.8 postponed. Use Settings to check again.");
}

TEST_F(WebServicesFrameTest, SettingsPageShowsPreferencesUpdateStateAndNotes) {
    state->current_page = Page::Settings;
    ui.frame(*state);
    EXPECT_TRUE(ui.find("PREFERENCES"));
    EXPECT_TRUE(ui.find("Updates are checked automatically at startup."));
    // The heading names the running release, v2.2.7 build 2207, and its notes follow as bullet
    // lines.
    EXPECT_TRUE(ui.find("WHAT'S NEW IN v2.2.7 • BUILD 2207"));
    EXPECT_TRUE(ui.find("• Home status indicators and station actions now use separate rows so nothing is covered."));
    EXPECT_TRUE(ui.find("• The five guided station setup steps are now prominent buttons that open each page directly."));
    // This section appears only while an update is pending; none is pending yet.
    EXPECT_FALSE(ui.find("AVAILABLE UPDATE NOTES"));
    const std::string advanced =
        "Advanced mode is enabled. Changes to PIDs, timing and transport fields can interrupt guide service.";
    EXPECT_FALSE(ui.find(advanced));

    // The orange line appears in the frame in which the box is cleared.
    ASSERT_TRUE(ui.click(*state, "Protect advanced engineering controls"));
    // Clearing the box turns simple_mode off straight away in the config.
    EXPECT_FALSE(state->config.simple_mode);
    const auto line = ui.find(advanced);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->colour, rgb(255, 132, 0));
    // Toggles only change the config in memory; nothing is written until Save.
    EXPECT_FALSE(std::filesystem::exists(appdata.dir() / "Tolvane" / "settings.json"));
    ASSERT_TRUE(ui.click(*state, "Show helpful tips"));
    EXPECT_FALSE(state->config.show_tips);
    ASSERT_TRUE(ui.click(*state, "Save"));
    EXPECT_TRUE(std::filesystem::exists(appdata.dir() / "Tolvane" / "settings.json"));

    // While a check runs the button is disabled and the spinner turns.
    auto [sender, receiver] = make_one_shot<UpdateMessage>();
    // A pending one-shot makes the check look busy, so the frame disables the button.
    state->update_task.emplace(std::move(receiver));
    ui.frame(*state);
    // find returns an optional, dereferenced here for its enabled flag.
    EXPECT_FALSE(ui.find("Check for updates now", ItemKind::Button)->enabled);
    EXPECT_TRUE(ui.find_id("##update_check_spinner", ItemKind::Spinner));
    // UpToDate ends the check. The first frame takes up the answer and the second draws the
    // enabled button and the "is current" line.
    sender.send(UpdateMessage{UpToDate{}});
    ui.frame(*state);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Check for updates now", ItemKind::Button)->enabled);
    EXPECT_FALSE(ui.find_id("##update_check_spinner", ItemKind::Spinner));
    EXPECT_TRUE(ui.find("Tolvane v2.2.7 build 2207 is current."));

    UpdateManifest m;
    m.version = "2.2.8";
    // A pending update with notes shows the available-notes section, whether the first line starts
    // with a bullet or not.
    m.release_notes = "• One\nTwo";
    state->pending_update = m;
    ui.frame(*state);
    EXPECT_TRUE(ui.find("AVAILABLE UPDATE NOTES"));
    // Cleared so the next check runs with no pending update.
    state->pending_update.reset();

    // Without a host in the build the check fails at once and says why.
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Check for updates now"));
    ASSERT_TRUE(update_done());
    // The build sets no web service host, so the check fails as it prepares its connection, before
    // any request is made.
    EXPECT_EQ(state->update_status,
              "Could not check for updates: The web service connection could not be prepared: no web service host is "
              "set in this build");
}

// The single text used for every refused download address, both at check time and at approval.
constexpr const char* kRefusedAddress = "The update download address was not approved.";

// A release whose download could leave the download folder, or whose installer name could
// not be saved, is refused when the manifest is checked, again when it is approved, and
// by the download itself: the server sees nothing but the manifest requests, the output
// keeps sending and nothing is left in the temporary folder.
TEST_F(WebServicesFrameTest, RefusedDownloadAddressesReachNothingAndStopNothing) {
    // A temporary folder that must still hold zero entries after each case, so no partial download
    // is left behind.
    testing::ScopedTmpDir temp;
    FakeHttpsServer server;
    testing::UdpReceiver receiver;
    start_output_to(receiver);
    ASSERT_EQ(state->running_outputs.size(), 1u);

    const std::string prefix = "https://127.0.0.1/downloads/Tolvane-Setup-v";
    // "2.2." plus 301 eights gives 305 characters.
    const std::string long_version = "2.2." + std::string(301, '8');  // 305 characters
    // By default a case expects the refused-address text and uses version 2.2.8 build 2208. The
    // two length cases override these.
    struct Case {
        const char* name;
        std::string url;
        std::string text = kRefusedAddress;
        std::string version = "2.2.8";
        std::string build = "2208";
    };
    // Each address breaks a valid one in one way: dot segments (plain or percent-encoded), an
    // encoded or plain slash or backslash, NUL, a control character (tab, line feed, DEL, a
    // two-byte C1 control), or a character with meaning in a URL (space, ?, #, @).
    const Case cases[] = {
        {"dot segments", prefix + "/../../uploads/anything.exe"},
        {"dot segment", prefix + "2.2.8/./x.exe"},
        {"encoded dots", prefix + "2.2.8/%2e%2E/uploads/x.exe"},
        {"encoded slash", prefix + "2.2.8%2Fx.exe"},
        {"encoded backslash", prefix + "2.2.8%5c..%5Cx.exe"},
        {"backslash", prefix + "2.2.8\\..\\x.exe"},
        {"NUL", prefix + std::string("2.2.8\0/x.exe", 12)},
        {"encoded NUL", prefix + "2.2.8%00.exe"},
        {"tab", prefix + "2.2.8\t.exe"},
        {"line feed", prefix + "2.2.8\n.exe"},
        {"delete", prefix + "2.2.8\x7f.exe"},
        {"C1 control", prefix + "2.2.8\xC2\x85.exe"},
        {"space", prefix + "2.2.8 setup.exe"},
        {"question mark", prefix + "2.2.8?.exe"},
        {"hash", prefix + "2.2.8#.exe"},
        {"at sign", prefix + "2.2.8@127.0.0.1/x.exe"},
        {"305-character version", prefix + long_version + "-build2208.exe",
         "Update information was invalid: the version is longer than 32 characters", long_version},
        {"33-digit build", prefix + "2.2.8-build1.exe",
         "Update information was invalid: the build number is longer than 32 characters", "2.2.8",
         std::string(33, '1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A well-formed 64-character digest, so that only the address or the lengths can cause a
        // refusal.
        UpdateManifest m = release(c.version, c.build, std::string(64, 'a'));
        m.download_url = c.url;
        // Any path other than the manifest gets a fake installer, so a download that slipped
        // through would show up in server.requests().
        server.set_handler([&](const testing::HttpRequestSeen& request) {
            return request.path == "/api/v1/updates/windows" ? answer(200, manifest_json(m))
                                                             : answer(200, "MZ installer");
        });
        start_update_check(*state);
        ASSERT_TRUE(update_done());
        EXPECT_EQ(state->update_status, "Could not check for updates: " + c.text);
        EXPECT_FALSE(state->pending_update);

        // The same release in the window: refused before any output is stopped.
        state->pending_update = m;
        two_frames();
        ASSERT_TRUE(ui.click(*state, "Update now"));
        EXPECT_EQ(state->update_status, "Automatic update failed: " + c.text);
        EXPECT_FALSE(state->pending_update);
        EXPECT_FALSE(state->update_task);
        // The download function refuses with the same text, without the "Automatic update failed:
        // " prefix.
        EXPECT_EQ(download_and_install_update(m).error(), c.text);

        // Every request seen so far is a manifest request; no installer path was ever asked for.
        for (const auto& request : server.requests()) EXPECT_EQ(request.path, "/api/v1/updates/windows");
        EXPECT_EQ(state->running_outputs.size(), 1u);
        EXPECT_EQ(state->desired_outputs.count(0), 1u);
        EXPECT_EQ(temp.entries(), 0u);
    }
    // One manifest request per case, and nothing else.
    EXPECT_EQ(server.requests().size(), std::size(cases));
    // After all the cases, the output still sends packets to the receiver.
    EXPECT_TRUE(receiver.receive(5000)) << "the output kept sending";
    stop_all_outputs(*state, "test over");
}

// Answers as large as the 1 MiB limit allows: what is kept after reading fits the windows
// (their buttons on a display of the window's minimum size, 1000 x 650) and the status line.
TEST_F(WebServicesFrameTest, OversizedAnswersAreBoundedWhenRead) {
    const ImVec2 smallest(1000.0f, 650.0f);
    // A second UI drawn at the window's minimum size, so the tests can see whether buttons fit.
    HeadlessUi small(smallest);
    auto draw_small = [&] {
        small.frame(*state);
        small.frame(*state);
    };
    // 1 MiB minus 400 bytes, which leaves room for the JSON keys and other fields of each answer.
    const std::size_t room = 1024 * 1024 - 400;  // the answer's other bytes stay under the limit
    // Each line feed takes two bytes in the answer ("\n").
    std::string short_lines;
    // Line i adds its own length plus one extra byte once its "\n" is escaped, so the running
    // total counts i extra bytes. The margin of 40 keeps the next line inside room as well.
    for (int i = 0; short_lines.size() + i + 40 < room; ++i) short_lines += "- Item " + std::to_string(i) + " fixed\n";
    std::string error_lines;
    // 65000 lines of 14 bytes make 910000 bytes, or 975000 once each line feed is escaped, which
    // is still under 1 MiB.
    for (int i = 0; i < 65000; ++i) error_lines += "Database down\n";
    const std::string sha(64, 'a');
    // A manifest whose download address does not repeat the version and build.
    auto manifest_for = [&](const std::string& version, const std::string& build) {
        // The download address stays the one for 2.2.8 build 2208 while the version or build takes
        // the oversized value.
        UpdateManifest m = release("2.2.8", "2208", sha);
        m.version = version;
        m.build_number = build;
        return manifest_json(m);
    };
    const std::string invalid = "Could not check for updates: Update information was invalid: ";

    struct Case {
        const char* name;
        std::string path;
        HttpAnswer answer;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"notes in 1 MiB of short lines", "/api/v1/updates/windows",
         answer(200, manifest("2.2.8", "2208", sha, short_lines)),
         [&] {
             ASSERT_TRUE(state->pending_update);
             // The notes are bounded when the answer is read: the stored text equals bounded_text
             // applied to the full notes.
             EXPECT_EQ(state->pending_update->release_notes,
                       bounded_text(short_lines, kReleaseNotesBounds));
             EXPECT_EQ(state->pending_update->release_notes.substr(0, 15), "- Item 0 fixed\n");
             draw_small();
             // The drawn notes stop after item 15 with an ellipsis, so sixteen items fit in the
             // smallest window.
             EXPECT_TRUE(small.find("Item 15 fixed…"));
             EXPECT_FALSE(small.find("Item 16 fixed"));
             EXPECT_TRUE(on_display(small.find("Update now"), smallest));
             ASSERT_TRUE(on_display(small.find("Not now"), smallest));
             ASSERT_TRUE(small.click(*state, "Not now"));
             EXPECT_FALSE(state->pending_update);
         }},
        {"notes in one 1 MiB line", "/api/v1/updates/windows",
         answer(200, manifest("2.2.8", "2208", sha, std::string(room, 'n'))),
         [&] {
             ASSERT_TRUE(state->pending_update);
             // A single line is cut to max_chars characters and then gets "…".
             EXPECT_EQ(state->pending_update->release_notes, std::string(kReleaseNotesBounds.max_chars, 'n') + "…");
             draw_small();
             ASSERT_TRUE(on_display(small.find("Not now"), smallest));
             ASSERT_TRUE(small.click(*state, "Not now"));
             EXPECT_FALSE(state->pending_update);
         }},
        {"1 MiB version", "/api/v1/updates/windows", answer(200, manifest_for("2." + std::string(room, '2'), "2208")),
         [&] {
             // A 1 MiB version is refused by the 32-character rule and is never stored.
             EXPECT_EQ(state->update_status, invalid + "the version is longer than 32 characters");
             EXPECT_FALSE(state->pending_update);
         }},
        {"1 MiB build number", "/api/v1/updates/windows", answer(200, manifest_for("2.2.8", std::string(room, '9'))),
         [&] {
             EXPECT_EQ(state->update_status, invalid + "the build number is longer than 32 characters");
             EXPECT_FALSE(state->pending_update);
         }},
        {"1 MiB lookup error", "/api/v1/fcc/lookup", answer(500, "{\"error\":" + json_text(std::string(room, 'e')) + "}"),
         [&] {
             // The error is cut to the sentence bound plus "…". The dialog body starts with the
             // same kept text before its advice.
             const std::string kept = std::string(kLookupSentenceBounds.max_chars, 'e') + "…";
             EXPECT_EQ(state->status_message, "FCC lookup did not complete: " + kept);
             ASSERT_TRUE(state->lookup_result_dialog);
             EXPECT_EQ(state->lookup_result_dialog->body.rfind(kept + "\n\nCheck the call sign", 0), 0u);
             draw_small();
             ASSERT_TRUE(on_display(small.find("OK"), smallest));
             ASSERT_TRUE(small.click(*state, "OK"));
             EXPECT_FALSE(state->lookup_result_dialog);
         }},
        {"lookup error of 65000 lines", "/api/v1/fcc/lookup", answer(404, "{\"error\":" + json_text(error_lines) + "}"),
         [&] {
             std::string kept;
             // The bound keeps eight lines: seven whole ones with their line feeds, then the
             // eighth without one, ending in "…".
             for (int i = 0; i < 7; ++i) kept += "Database down\n";
             EXPECT_EQ(state->status_message, "FCC lookup did not complete: " + kept + "Database down…");
             draw_small();
             ASSERT_TRUE(on_display(small.find("OK"), smallest));
             ASSERT_TRUE(small.click(*state, "OK"));
         }},
        {"FCC record with a 1 MiB licensee", "/api/v1/fcc/lookup",
         answer(200, "{\"callsign\":\"KXYZ\",\"licensee\":" + json_text(std::string(room, 'L')) + "}"),
         [&] {
             // The licensee is cut to the fact bound plus "…", and the DMA button still fits on
             // the smallest display.
             EXPECT_EQ(state->config.channels[0].fcc_licensee,
                       std::string(kLookupFactBounds.max_chars, 'L') + "…");
             draw_small();
             EXPECT_TRUE(on_display(small.find("Find DMA / Market"), smallest));
             ASSERT_TRUE(on_display(small.find("OK"), smallest));
             ASSERT_TRUE(small.click(*state, "OK"));
         }},
        {"market with a half-MiB note and link", "/api/v1/fcc/dma-lookup",
         answer(200, "{\"market\":\"Springfield\",\"note\":" + json_text(std::string(room / 2, 'n')) +
                         ",\"source_url\":" + json_text("https://127.0.0.1/" + std::string(room / 2, 'u')) + "}"),
         [&] {
             ASSERT_TRUE(state->dma_suggestion);
             // The note is cut to the sentence bound. The over-long link is dropped entirely, so
             // source_url is empty and Review source is not drawn.
             EXPECT_EQ(state->dma_suggestion->match.note, std::string(kLookupSentenceBounds.max_chars, 'n') + "…");
             EXPECT_EQ(state->dma_suggestion->match.source_url, "");
             draw_small();
             EXPECT_FALSE(small.find("Review source"));
             ASSERT_TRUE(on_display(small.find("Use this DMA"), smallest));
             ASSERT_TRUE(small.click(*state, "Not now"));
             EXPECT_FALSE(state->dma_suggestion);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server;
        server.answer(c.path, c.answer);
        // The path picks the starter: update check, FCC lookup, or otherwise the DMA lookup, each
        // waited on with its own helper.
        if (c.path == "/api/v1/updates/windows") {
            start_update_check(*state);
            ASSERT_TRUE(update_done());
        } else if (c.path == "/api/v1/fcc/lookup") {
            start_fcc_lookup(*state, "Main", "KXYZ");
            ASSERT_TRUE(lookups_done());
        } else {
            start_dma_lookup(*state, "Main");
            ASSERT_TRUE(lookups_done());
        }
        // Each case has its own server, so exactly one request means the answer was read once
        // before the case's checks run.
        ASSERT_EQ(server.requests().size(), 1u);
        c.check();
    }
}

}  // namespace
}  // namespace tolvane
