// The Home page as an operator uses it: the station cards and their states, the card
// actions, adding a station and a subchannel, and the removal confirmation.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/load.h"
#include "config/storage_paths.h"
#include "fake_sender.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "main/shell_services.h"
#include "pages/operations/home_page.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "state/app_state.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Exercises the Home page through HeadlessUi. Each test builds its AppState from load_app_data
// inside the fixture's TempAppData, shapes the config, guide events and running outputs directly,
// draws frames, clicks buttons, and then checks the drawn items, the AppState and the settings and
// guide-data files. station_profile and station_route build a station's channel and route, and
// use_one_station pairs one station route with a local loop route, which gets no card. Removal
// takes two steps: a card's "Remove station" sets pending_station_removal, and a window drawn on
// later frames either cancels or removes. The removal is refused while any output runs. Shell
// services are reset before and after every test.
const ImU32 kOrange = rgb(255, 132, 0);
const ImU32 kGreen = rgb(90, 224, 160);
const ImU32 kGreyBlue = rgb(151, 178, 201);
const ImU32 kRemoveText = rgb(255, 150, 150);
const ImU32 kDestructiveFill = rgb(176, 48, 48);

// Numbers derive from the minor so that subchannels do not collide. Minor 1 gives PMT PID 49, PCR
// and video PID 260 and audio PID 261, and minor 2 gives 50, 264 and 265. output_group ties the
// profile to its station, and subchannels that share it count as that station's channels.
ChannelProfile station_profile(const std::string& name, const std::string& broadcast_name, std::uint16_t minor = 1) {
    ChannelProfile p;
    p.name = name;
    p.output_group = "station:" + name;
    p.broadcast_name = broadcast_name;
    p.major = 4;
    p.minor = minor;
    p.program_number = minor;
    p.source_id = minor;
    p.pmt_pid = static_cast<std::uint16_t>(48 + minor);
    p.pcr_pid = p.video_pid = static_cast<std::uint16_t>(256 + 4 * minor);
    p.audio_pid = static_cast<std::uint16_t>(257 + 4 * minor);
    p.enabled = true;
    return p;
}

// A UDP multicast route whose channel and guide links both name the same channel, by default on
// port 1329 through 10.0.0.2.
OutputRoute station_route(const std::string& name, const std::string& channel, const std::string& destination,
                          std::uint16_t port = 1329, const std::string& interface = "10.0.0.2") {
    OutputRoute r;
    r.name = name;
    r.protocol = "UDP Multicast";
    r.destination = destination;
    r.port = port;
    r.network_interface = interface;
    r.channel_name = channel;
    r.guide_channel = channel;
    return r;
}

// An empty string for an unreadable file, so find() on it gives npos when nothing was written.
std::string file_text(const fs::path& path) {
    auto bytes = platform::read_file_bytes(path);
    return bytes ? *bytes : std::string();
}

class HomePage : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting shell services before building the state, and again in TearDown, keeps service
        // state from carrying over between tests.
        reset_shell_services();
        state = app_state_from(load_app_data(), 0);
        state->current_page = Page::Home;
    }
    void TearDown() override { reset_shell_services(); }

    // A configuration of one station route (and a local loop) for the card-state table.
    void use_one_station(const OutputRoute& route, std::vector<ChannelProfile> channels) {
        state->config.channels = std::move(channels);
        state->config.output_routes = {station_route("Local Loop Test", "Other", "127.0.0.1", 5000, "127.0.0.1"),
                                       route};
    }
    // Registers the fake sender's output under the route index. sender_running false gives an
    // output whose sender has already ended.
    void put_on_air(std::uint64_t index, bool sender_running) {
        FakeSender fake = make_fake_sender(sender_running);
        state->running_outputs.emplace(index, std::move(fake.output));
    }

    TempAppData appdata;
    std::unique_ptr<AppState> state;
    HeadlessUi ui{ImVec2(1280.0f, 1400.0f)};
};

// A first start has one default station, "CHANNEL 1.1", with identity done, the schedule optional
// and equipment missing. Go Live stays disabled until the equipment is connected.
TEST_F(HomePage, FirstStartShowsTheDefaultStationNeedingSetup) {
    ui.frame(*state);
    EXPECT_EQ(ui.count("CHANNEL  1.1", ItemKind::Label), 1u);
    const auto title = ui.find("CHANNEL  1.1", ItemKind::Label);
    EXPECT_TRUE(title->bold);
    EXPECT_TRUE(ui.find("0 guide events  •  No destination:1329"));
    const auto chip = ui.find("● SETUP NEEDED");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->colour, kOrange);
    EXPECT_TRUE(chip->bold);
    EXPECT_EQ(ui.find("✓ Station identity")->colour, kGreen);
    EXPECT_EQ(ui.find("○ Schedule optional — add later")->colour, kGreyBlue);
    EXPECT_EQ(ui.find("○ Connect equipment")->colour, kOrange);
    EXPECT_FALSE(ui.find("Go Live", ItemKind::Button)->enabled);
    EXPECT_TRUE(ui.find("Continue setup", ItemKind::Button)->enabled);
    EXPECT_TRUE(ui.find("+ Add subchannel", ItemKind::Button));
    const auto remove = ui.find("Remove station", ItemKind::Button);
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->enabled);
    EXPECT_EQ(remove->colour, kRemoveText);
    EXPECT_FALSE(ui.find("Manage subchannels"));
    EXPECT_FALSE(ui.find("Included services: ", ItemKind::Label));
    // The local loop route gets no card: one card, one chip.
    EXPECT_EQ(ui.count("Remove station", ItemKind::Button), 1u);
    EXPECT_TRUE(ui.find("+ Add a station", ItemKind::Button));
    EXPECT_TRUE(ui.find("Export backup", ItemKind::Button));
    EXPECT_TRUE(ui.find("Restore backup", ItemKind::Button));
    EXPECT_TRUE(ui.find("Backups include every station, schedule, route, and program description."));

    // The action row runs from the right edge: Go Live rightmost, Remove station leftmost.
    const float go_live = ui.find("Go Live", ItemKind::Button)->min.x;
    const float setup = ui.find("Continue setup", ItemKind::Button)->min.x;
    const float add = ui.find("+ Add subchannel", ItemKind::Button)->min.x;
    EXPECT_LT(remove->min.x, add);
    EXPECT_LT(add, setup);
    EXPECT_LT(setup, go_live);
}

TEST_F(HomePage, CardStatesAsOneTable) {
    struct Case {
        const char* what;
        std::vector<ChannelProfile> channels;
        OutputRoute route;
        // on_air 2 puts an ended sender in running_outputs, as the "sender stopped" row expects.
        int on_air = 0;  // 0 none, 1 sender running, 2 sender ended
        const char* title;
        const char* chip;
        const char* first_button;
        bool first_enabled;
        bool remove_enabled;
        bool add_subchannel;
        const char* equipment;
    };
    const ChannelProfile ready = station_profile("KTLV", "KTLV-DT");
    // The page alone: in a whole frame the watchdog would reset an ended sender first.
    ui.use_drawing([this] {
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 1300.0f));
        ImGui::Begin("page");
        home_page(*state);
        ImGui::End();
    });
    // Rows in brief: a route linking no profile is titled with the route name; a destination with
    // a leading blank still counts as a station route and is ready; port 0 is not ready; a blank
    // broadcast name falls back to the profile name and blocks readiness; an output on air
    // disables Remove and turns the first button into "View running output", which is itself
    // disabled once the route is no longer ready; an ended sender reads as ready.
    const std::vector<Case> cases = {
        {"no profile", {ready}, station_route("Orphan Output", "Gone", "239.1.1.1"), 0, "Orphan Output",
         "● SETUP NEEDED", "Go Live", false, true, false, "✓ Equipment connected"},
        {"leading blank: a station route", {ready}, station_route("Spaced", "KTLV", " 127.0.0.1"), 0, "KTLV-DT  4.1",
         "● READY", "Go Live", true, true, true, "✓ Equipment connected"},
        {"port 0", {ready}, station_route("Zero", "KTLV", "239.1.1.1", 0), 0, "KTLV-DT  4.1", "● SETUP NEEDED",
         "Go Live", false, true, true, "○ Connect equipment"},
        {"blank broadcast name", {station_profile("KTLV", "  ")}, station_route("Out", "KTLV", "239.1.1.1"), 0,
         "KTLV  4.1", "● SETUP NEEDED", "Go Live", false, true, true, "✓ Equipment connected"},
        {"on air", {ready}, station_route("Out", "KTLV", "239.1.1.1"), 1, "KTLV-DT  4.1", "● ON AIR",
         "View running output", true, false, true, "✓ Equipment connected"},
        {"on air, no longer ready", {ready}, station_route("Out", "KTLV", ""), 1, "KTLV-DT  4.1", "● ON AIR",
         "View running output", false, false, true, "○ Connect equipment"},
        {"sender stopped", {ready}, station_route("Out", "KTLV", "239.1.1.1"), 2, "KTLV-DT  4.1", "● READY",
         "Go Live", true, true, true, "✓ Equipment connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->running_outputs.clear();
        use_one_station(c.route, c.channels);
        // Index 1 is the station route placed by use_one_station.
        if (c.on_air) put_on_air(1, c.on_air == 1);
        ui.frame(*state);
        EXPECT_TRUE(ui.find(c.title, ItemKind::Label));
        const auto chip = ui.find(c.chip, ItemKind::Label);
        ASSERT_TRUE(chip);
        // Only "● SETUP NEEDED" is orange; both "● READY" and "● ON AIR" are green.
        EXPECT_EQ(chip->colour, std::string(c.chip) == "● SETUP NEEDED" ? kOrange : kGreen);
        const auto first = ui.find(c.first_button, ItemKind::Button);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->enabled, c.first_enabled);
        EXPECT_EQ(ui.find("Remove station", ItemKind::Button)->enabled, c.remove_enabled);
        EXPECT_EQ(ui.find("+ Add subchannel", ItemKind::Button).has_value(), c.add_subchannel);
        EXPECT_TRUE(ui.find(c.equipment, ItemKind::Label));
        // Exactly one card in every row, since the local loop route never gets one.
        EXPECT_EQ(ui.count("Remove station", ItemKind::Button), 1u);
    }
    // No running output is left behind for TearDown.
    state->running_outputs.clear();
}

// The count covers every channel in the station's output group, the disabled subchannel included,
// and matches case-sensitively, so "ktlv" is left out and 3 of the 4 events count. The services
// line lists each channel's broadcast name with major.minor.
TEST_F(HomePage, EventCountCoversEveryChannelOfTheStation) {
    ChannelProfile main = station_profile("KTLV", "KTLV");
    ChannelProfile sub = station_profile("KTLV 4.2", "KTLV2", 2);
    sub.output_group = main.output_group;
    sub.enabled = false;
    use_one_station(station_route("Out", "KTLV", "239.1.1.1"), {main, sub});
    for (const char* channel : {"KTLV", "KTLV 4.2", "KTLV 4.2", "ktlv"}) {
        ScheduleEvent e;
        e.channel = channel;
        state->guide_events.push_back(e);
    }
    ui.frame(*state);
    EXPECT_TRUE(ui.find("3 guide events  •  239.1.1.1:1329"));
    EXPECT_EQ(ui.find("✓ 3 guide events")->colour, kGreen);
    EXPECT_TRUE(ui.find("Included services: KTLV 4.1  •  KTLV2 4.2"));
    EXPECT_TRUE(ui.find("Manage subchannels", ItemKind::Button));
    EXPECT_EQ(ui.find("Manage subchannels", ItemKind::Button)->hover_text,
              "Edit subchannel identity, guide, program numbers, source IDs, and PIDs.");
}

// Adding a subchannel writes the settings file at once and reports it in the status line. "Manage
// subchannels" then opens the Subchannels page with the station's other channel, index 1,
// selected.
TEST_F(HomePage, AddingASubchannelSavesAndShowsItOnTheCard) {
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "+ Add subchannel", ItemKind::Button));
    EXPECT_EQ(state->status_message, "Subchannel 1.2 added to CHANNEL.");
    EXPECT_NE(file_text(settings_path()).find("\"CHANNEL 1.2\""), std::string::npos);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Included services: CHANNEL 1.1  •  CH2 1.2"));
    ASSERT_TRUE(ui.click(*state, "Manage subchannels", ItemKind::Button));
    ui.frame(*state);
    EXPECT_EQ(state->current_page, Page::Subchannels);
    EXPECT_EQ(state->selected_channel_index, 1u);  // the other channel of the station
}

// Two profiles are named "A"; Manage subchannels selects index 1, the first channel with the
// route's channel name, not the second "A" at index 2.
TEST_F(HomePage, ManageSubchannelsSelectsTheRoutesOwnChannelWhenItIsTheOnlyName) {
    ChannelProfile a = station_profile("A", "A");
    ChannelProfile a_again = station_profile("A", "A2", 2);
    use_one_station(station_route("Out", "A", "239.1.1.1"), {station_profile("Z", "Z"), a, a_again});
    state->selected_channel_index = 0;
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Manage subchannels", ItemKind::Button));
    EXPECT_EQ(state->selected_channel_index, 1u);
    EXPECT_EQ(state->current_page, Page::Subchannels);
}

TEST_F(HomePage, ContinueSetupAndGoLiveOpenTheirPagesOnTheCardsRoute) {
    // Giving route 1 a destination and an adapter makes the card ready, so its button reads
    // "Manage station" rather than "Continue setup".
    state->config.output_routes[1].destination = "239.1.1.1";
    state->config.output_routes[1].network_interface = "10.0.0.2";
    state->guided_setup_step = 3;
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Manage station", ItemKind::Button));
    EXPECT_EQ(state->current_page, Page::GuidedSetup);
    EXPECT_EQ(state->guided_route_index, 1u);
    // Opening the wizard from a card always starts at step 0, whatever step was stored before.
    EXPECT_EQ(state->guided_setup_step, 0);
    state->current_page = Page::Home;
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Go Live", ItemKind::Button));
    EXPECT_EQ(state->current_page, Page::GoLive);
    EXPECT_EQ(state->go_live_route_index, 1u);
}

// A card still needing setup opens the guided setup of its own route at the first step.
TEST_F(HomePage, ContinueSetupOpensTheWizardOnTheCardsRoute) {
    state->guided_setup_step = 3;
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Continue setup", ItemKind::Button));
    EXPECT_EQ(state->current_page, Page::GuidedSetup);
    ASSERT_LT(state->guided_route_index, state->config.output_routes.size());
    EXPECT_NE(state->config.output_routes[state->guided_route_index].destination, "127.0.0.1")
        << "the station's own route, not the local loop";
    EXPECT_EQ(state->guided_setup_step, 0);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("GUIDED STATION SETUP", ItemKind::Label));
    EXPECT_TRUE(ui.find("Tell us which station this is"));
    EXPECT_FALSE(fs::exists(settings_path())) << "opening the wizard saves nothing";
}

// "+ Add a station" opens the wizard without saving. The footer's Save then writes exactly one new
// route, with no second loop route, and the defaults shown here: PIDs 48, 256, 256 and 257, port
// 1329, TTL 32, and the route disabled.
TEST_F(HomePage, AddAStationOpensTheWizardAndSavesWithItsFooter) {
    ui.frame(*state);
    const std::size_t routes = state->config.output_routes.size();
    ASSERT_TRUE(ui.click(*state, "+ Add a station", ItemKind::Button));
    ui.frame(*state);
    EXPECT_TRUE(ui.find("New station", ItemKind::Label));
    EXPECT_FALSE(fs::exists(settings_path()));
    ASSERT_TRUE(ui.click(*state, "Save", ItemKind::Button));
    const auto saved = read_app_config_json(file_text(settings_path()));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->output_routes.size(), routes + 1);  // no new loop route
    const ChannelProfile& p = saved->channels.back();
    EXPECT_EQ(p.name, "Station 1");
    EXPECT_EQ(std::vector<int>({p.program_number, p.pmt_pid, p.pcr_pid, p.video_pid, p.audio_pid}),
              std::vector<int>({1, 48, 256, 256, 257}));
    const OutputRoute& r = saved->output_routes.back();
    EXPECT_EQ(r.name, "Station 1 Output");
    EXPECT_EQ(r.protocol, "UDP Multicast");
    EXPECT_EQ(r.port, 1329);
    EXPECT_EQ(r.ttl, 32u);
    EXPECT_FALSE(r.enabled);
}

// After one subchannel and two new stations, one save and a reload from disk give every channel,
// in the same order, the same four PIDs.
TEST_F(HomePage, PidsSurviveSaveAndRestart) {
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "+ Add subchannel", ItemKind::Button));
    for (int n = 0; n < 2; ++n) {
        state->current_page = Page::Home;
        ui.frame(*state);
        ASSERT_TRUE(ui.click(*state, "+ Add a station", ItemKind::Button));
    }
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Save", ItemKind::Button));
    const auto restarted = app_state_from(load_app_data(), 0);
    ASSERT_EQ(restarted->config.channels.size(), state->config.channels.size());
    for (std::size_t i = 0; i < state->config.channels.size(); ++i) {
        const ChannelProfile& a = state->config.channels[i];
        const ChannelProfile& b = restarted->config.channels[i];
        EXPECT_EQ(std::vector<int>({a.pmt_pid, a.pcr_pid, a.video_pid, a.audio_pid}),
                  std::vector<int>({b.pmt_pid, b.pcr_pid, b.video_pid, b.audio_pid}))
            << a.name;
    }
}

class RemoveStationWindow : public HomePage {
protected:
    // Adds Station 1 as route 2 and gives it one event. The page is moved to Settings so that
    // Cancel can be seen keeping it, and status "before" shows whether anything touched the status
    // line.
    void SetUp() override {
        HomePage::SetUp();
        ui.frame(*state);
        ASSERT_TRUE(ui.click(*state, "+ Add a station", ItemKind::Button));  // Station 1, route 2
        state->current_page = Page::Settings;
        ScheduleEvent e;
        e.channel = "Station 1";
        e.title = "Station 1 news";
        state->guide_events.push_back(e);
        // Setting the pending index directly opens the window, as a card's Remove button would.
        state->pending_station_removal = 2;
        state->status_message = "before";
        ui.frame(*state);
        ui.frame(*state);  // the centred window is placed once it has been measured
    }
};

// The question is orange and bold, and the destructive button has a red fill and sits right of
// Cancel.
TEST_F(RemoveStationWindow, ShowsTheStationAndItsButtons) {
    EXPECT_TRUE(ui.find("Remove station?", ItemKind::Window));
    const auto question = ui.find("Remove Station 1 from Tolvane?");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->colour, kOrange);
    EXPECT_TRUE(question->bold);
    EXPECT_TRUE(ui.find("This removes the local station output, its station profile, and its imported schedule when "
                        "they are not used by another route."));
    const auto remove = ui.find("Remove station", ItemKind::Button);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->fill, kDestructiveFill);
    EXPECT_LT(ui.find("Cancel", ItemKind::Button)->min.x, remove->min.x);
}

// Cancel clears the pending removal and changes nothing else: config, events, page, status, and no
// file written.
TEST_F(RemoveStationWindow, CancelChangesNothing) {
    const AppConfig before = state->config;
    ASSERT_TRUE(ui.click(*state, "Cancel", ItemKind::Button));
    EXPECT_FALSE(state->pending_station_removal);
    EXPECT_EQ(state->config, before);
    EXPECT_EQ(state->guide_events.size(), 1u);
    EXPECT_EQ(state->current_page, Page::Settings);
    EXPECT_EQ(state->status_message, "before");
    EXPECT_FALSE(fs::exists(settings_path()));
    ui.frame(*state);
    EXPECT_FALSE(ui.find("Remove station?", ItemKind::Window));
}

// Confirming removes the route, its profile and its event, writes both files, logs the removal and
// shows Home. Only the default channel is left, and the guide file holds an empty array.
TEST_F(RemoveStationWindow, ConfirmRemovesFromBothFilesAndShowsHome) {
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button));
    EXPECT_FALSE(state->pending_station_removal);
    EXPECT_EQ(state->current_page, Page::Home);
    EXPECT_EQ(state->status_message, "Removed Station 1 from this Tolvane installation.");
    bool logged = false;
    for (const auto& line : state->recent_operations) {
        logged = logged || line.find("  STATION REMOVED — Station 1") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(file_text(settings_path()).find("Station 1"), std::string::npos);
    EXPECT_EQ(file_text(guide_data_path()), "[]");
    EXPECT_EQ(state->config.channels.size(), 1u);
}

// Cards whose routes link no profile (blank links, as legacy sites leave them): confirming the
// removal of one card removes that card's route and nothing else, in memory and on disk.
TEST_F(HomePage, RemovingAnOrphanCardRemovesOnlyThatRoute) {
    state->config.channels.clear();
    state->config.output_routes = {station_route("Local Loop Test", "", "127.0.0.1", 5000, "127.0.0.1"),
                                   station_route("Site A", "", "239.1.1.1"), station_route("Site B", "", "239.1.1.2")};
    ScheduleEvent blank_link;
    blank_link.title = "Shared guide";
    state->guide_events = {blank_link};
    ui.frame(*state);
    ASSERT_TRUE(ui.find("Site A", ItemKind::Label));
    ASSERT_TRUE(ui.find("Site B", ItemKind::Label));
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button, 0));  // Site A's card
    ASSERT_EQ(state->pending_station_removal, 1u);
    ui.frame(*state);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Remove Site A from Tolvane?"));
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button, 2));  // the window's button
    EXPECT_EQ(state->status_message, "Removed Site A from this Tolvane installation.");

    std::vector<std::string> left;
    for (const OutputRoute& route : state->config.output_routes) left.push_back(route.name);
    EXPECT_EQ(left, (std::vector<std::string>{"Local Loop Test", "Site B"}));
    // The shared event with a blank channel is kept because Site B still links blank.
    EXPECT_EQ(state->guide_events.size(), 1u) << "the remaining routes still use the blank link";
    const auto stored = read_app_config_json(file_text(settings_path()));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->output_routes.size(), 2u);
    EXPECT_EQ(stored->output_routes[1].name, "Site B");
    EXPECT_NE(file_text(guide_data_path()).find("Shared guide"), std::string::npos);
}

// Any running output, even one for another route, blocks the removal: the status explains it, the
// pending removal is cleared, and nothing else changes.
TEST_F(RemoveStationWindow, RefusedWhileAnyOutputRuns) {
    put_on_air(0, true);  // an unrelated output
    const AppConfig before = state->config;
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button));
    EXPECT_EQ(state->status_message,
              "Stop all station outputs before removing a station so the running route assignments remain unchanged.");
    EXPECT_EQ(state->config, before);
    EXPECT_FALSE(state->pending_station_removal);
    EXPECT_FALSE(fs::exists(settings_path()));
    EXPECT_EQ(state->current_page, Page::Settings);
    // No running output is left behind for TearDown.
    state->running_outputs.clear();
}

// Directories created at both file paths make both writes fail. The removal still happens in
// memory, and the status line joins the two errors before the removal message and the in-memory
// warning.
TEST_F(RemoveStationWindow, FailedWritesStayInTheStatusLine) {
    fs::create_directories(settings_path());
    fs::create_directories(guide_data_path());
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button));
    const std::string& status = state->status_message;
    EXPECT_EQ(status.rfind("Could not save settings: ", 0), 0u) << status;
    EXPECT_NE(status.find(" Could not save guide data: "), std::string::npos) << status;
    EXPECT_NE(status.find(". Removed Station 1 from this Tolvane installation. Settings and guide data are in memory "
                          "only, not saved."),
              std::string::npos)
        << status;
}

// The stub answers both dialogs with one path, so the restore reads the file the export has just
// written, and the recorded kinds show Save first and then Open.
TEST_F(HomePage, BackupButtonsOpenTheirDialogsAfterTheirSection) {
    std::vector<platform::FileDialogKind> dialogs;
    const fs::path backup = appdata.dir() / "Tolvane-Backup.json";
    platform::set_file_dialog_for_tests([&](const platform::FileDialogRequest& request) {
        dialogs.push_back(request.kind);
        return std::optional<fs::path>(backup);
    });
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Export backup", ItemKind::Button));
    EXPECT_EQ(state->status_message, "Backup saved to " + backup.string() + ".");
    EXPECT_TRUE(fs::exists(backup));
    ASSERT_TRUE(ui.click(*state, "Restore backup", ItemKind::Button));
    EXPECT_EQ(state->status_message, "Backup restored from " + backup.string() + ". Review settings before restarting output.");
    EXPECT_EQ(dialogs, (std::vector<platform::FileDialogKind>{platform::FileDialogKind::Save,
                                                              platform::FileDialogKind::Open}));
    platform::set_file_dialog_for_tests(nullptr);
}

// A route whose channel link names no profile gets a card of its own. Its button is index 1, after
// the default station's card. Removing it also drops the events that name its linked channel.
TEST_F(HomePage, AnOrphanCardCanBeRemoved) {
    state->config.output_routes.push_back(station_route("Old Output", "Renamed away", "239.9.9.9"));
    ScheduleEvent e;
    e.channel = "Renamed away";
    state->guide_events.push_back(e);
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button, 1));
    ui.frame(*state);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Remove Old Output from Tolvane?"));
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button, 2));  // the window's, after both cards'
    EXPECT_EQ(state->status_message, "Removed Old Output from this Tolvane installation.");
    for (const auto& r : state->config.output_routes) EXPECT_NE(r.name, "Old Output");
    EXPECT_TRUE(state->guide_events.empty());
}

// A pending index past the last route shows a generic question. Confirming changes no config and
// only closes the window.
TEST_F(HomePage, AWindowForARouteThatIsGoneOnlyCloses) {
    state->pending_station_removal = 9;
    ui.frame(*state);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Remove this station from Tolvane?"));
    const AppConfig before = state->config;
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button, 1));
    EXPECT_EQ(state->config, before);
    EXPECT_FALSE(state->pending_station_removal);
}

}  // namespace
}  // namespace tolvane
