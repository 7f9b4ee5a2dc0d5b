// The ATSC 3.0 Lab page driven as a person uses it: headless frames of the real
// update_frame, clicked and chosen by label, with the folder picker through its seam.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "headless_ui.h"
#include "main/app_create.h"
#include "main/shell_services.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "state/app_state.h"
#include "support/tz_and_clock.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Colours the assertions compare drawn items with: orange for the banner, the step headings and
// the ATSC 1.0 warning, grey-blue for the explanatory texts.
const ImU32 kOrange = rgb(255, 132, 0);
const ImU32 kGreyBlue = rgb(151, 178, 201);

// Builds an enabled channel profile; source_id is always 3, which the review shows as "Service ID:
// 3", and major and minor make up the "7.1" or "12.2" in the combo labels.
ChannelProfile station(std::string name, std::string broadcast_name, std::uint16_t major, std::uint16_t minor,
                       std::string standard) {
    ChannelProfile p;
    p.name = std::move(name);
    p.broadcast_name = std::move(broadcast_name);
    p.major = major;
    p.minor = minor;
    p.source_id = 3;
    p.broadcast_standard = std::move(standard);
    p.enabled = true;
    return p;
}

// Every route gets port 5000 and tsid 0x0457, which is 1111 in decimal, so the review reads "SLS
// candidate: <destination>:5000" and "BSID candidate: 1111". The one channel string fills both
// channel_name, which picks the station profile, and guide_channel, which picks the events
// counted.
OutputRoute route(std::string name, std::string destination, std::string channel) {
    OutputRoute r;
    r.name = std::move(name);
    r.destination = std::move(destination);
    r.port = 5000;
    r.channel_name = channel;
    r.guide_channel = std::move(channel);
    r.psip.tsid = 0x0457;
    return r;
}

// A one-hour event starting on the whole hour given; hour + 1 is cast back to uint8_t, and the
// tests pass only 8 and 9, so it never wraps.
ScheduleEvent event(std::string channel, std::uint8_t hour) {
    ScheduleEvent e;
    e.channel = std::move(channel);
    e.start = {2026, 9, 1, hour, 0, 0, 0};
    e.end = {2026, 9, 1, static_cast<std::uint8_t>(hour + 1), 0, 0, 0};
    e.title = "Program";
    return e;
}

// Each test starts on the lab page with two stations (one ATSC 3.0, one ATSC 1.0), three routes of
// which the first is the local loop, and three guide events, two of them on KTLV-3.
class Atsc3LabPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable
        // array, not a string literal.
        char pattern[] = "/tmp/tolvane-labpage-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The previous APPDATA is kept so TearDown can restore it, or unset it if there was none.
        if (const char* old = std::getenv("APPDATA")) old_appdata = old;
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        // Resetting first drops overrides left by another test. The stubs then fix the monotonic
        // clock and turn station start and settings save into no-ops, so no click here sends
        // packets or writes settings.
        reset_shell_services();
        shell_services().monotonic_now = [] { return std::int64_t{1'000'000'000'000}; };
        shell_services().start_station_output = [](AppState&, std::uint64_t, std::string_view) {};
        shell_services().save_settings = [](AppState&) {};
        // The same nanosecond value as monotonic_now, so the state starts at the time the clock
        // reports.
        state = app_state_from(LoadedAppData{}, 1'000'000'000'000);
        state->check_updates_on_start = false;
        state->current_page = Page::Atsc3Lab;
        state->config.channels = {station("KTLV-3", "KTLV", 7, 1, "ATSC 3.0"),
                                  station("WOLD-DT", "WOLD", 12, 2, "ATSC 1.0")};
        state->config.output_routes = {route("Local Loop Test", "127.0.0.1", "KTLV-3"),
                                       route("KTLV Output", "239.1.1.1", "KTLV-3"),
                                       route("WOLD Output", "239.1.1.2", "WOLD-DT")};
        state->guide_events = {event("KTLV-3", 8), event("KTLV-3", 9), event("WOLD-DT", 8)};
        // Route 1, "KTLV Output", is the lab's station; index 0 is the loop route, which the page
        // replaces (see EntriesSelectionRepairAndChoosing).
        state->guided_route_index = 1;
        // The seam records every request and returns answer; leaving answer empty stands for a
        // cancelled picker. The lambda captures this, which is why TearDown clears the seam.
        platform::set_file_dialog_for_tests([this](const platform::FileDialogRequest& request) {
            dialogs.push_back(request);
            return answer;
        });
        // A fixed wall clock, so every wall-clock reading is the same in each run.
        platform::set_wall_clock_for_tests([] { return std::int64_t{1'788'264'000} * 1'000'000'000; });
    }
    // The seams are cleared before the fixture's members go away, and remove_all uses an
    // error_code so a failed removal cannot throw out of TearDown.
    void TearDown() override {
        platform::set_file_dialog_for_tests(nullptr);
        platform::set_wall_clock_for_tests(nullptr);
        reset_shell_services();
        if (old_appdata) setenv("APPDATA", old_appdata->c_str(), 1);
        else unsetenv("APPDATA");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Collects Label items in drawing order, starting at the first label equal to first and ending
    // with the first label equal to last after it, both included. If first is never drawn the
    // result is empty; if last is never drawn it runs to the final label.
    std::vector<std::string> labels_between(const std::string& first, const std::string& last) const {
        std::vector<std::string> out;
        bool in = false;
        for (const DrawnItem& item : ui.items()) {
            if (item.kind != ItemKind::Label) continue;
            if (item.label == first) in = true;
            if (in) out.push_back(item.label);
            if (in && item.label == last) break;
        }
        return out;
    }

    // Pins the local time zone so local-time conversions of the schedule give the same results on
    // every machine.
    testing::ScopedTimeZone zone{"America/New_York"};
    fs::path root;
    std::optional<std::string> old_appdata;
    std::unique_ptr<AppState> state;
    // Tall enough that the whole page stands above the footer without scrolling.
    HeadlessUi ui{ImVec2(1280.0f, 1200.0f)};
    std::vector<platform::FileDialogRequest> dialogs;
    std::optional<fs::path> answer;
};

TEST_F(Atsc3LabPageTest, ReviewOfAnAtsc3Station) {
    ui.frame(*state);
    const auto banner = ui.find("LABORATORY FEATURE — NOT A LIVE ATSC 3.0 EMISSION");
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->bold);
    EXPECT_EQ(banner->colour, kOrange);
    EXPECT_TRUE(ui.find("v2.2.7 exports the service-signaling candidate plus a RENDER validation kit for consistent "
                        "downstream capture testing. ROUTE/MMT transmission and vendor schema certification are not "
                        "included yet."));
    // Four sections are drawn: the first with a warm fill, then three with the same blue, one for
    // each of the three numbered steps checked below.
    std::vector<ImU32> fills;
    for (const DrawnItem& item : ui.items()) {
        if (item.kind == ItemKind::Section) fills.push_back(item.fill);
    }
    EXPECT_EQ(fills, (std::vector<ImU32>{rgb(52, 36, 18), rgb(12, 40, 70), rgb(12, 40, 70), rgb(12, 40, 70)}));

    for (const char* heading :
         {"1  SELECT THE TEST STATION", "2  REVIEW THE PACKAGE CONTENT", "3  EXPORT FOR YOUR TESTER"}) {
        const auto item = ui.find(heading);
        ASSERT_TRUE(item) << heading;
        EXPECT_TRUE(item->bold);
        EXPECT_EQ(item->colour, kOrange);
    }
    // The combo label is built as broadcast name, major.minor and broadcast standard.
    EXPECT_EQ(ui.find_id("##atsc3_lab_station", ItemKind::Combo)->label, "KTLV 7.1 — ATSC 3.0");
    // "Schedule: 2 events" because only two of the three events carry KTLV-3; the eight
    // check-marked names are the files the export writes.
    EXPECT_EQ(labels_between("2  REVIEW THE PACKAGE CONTENT", "✓ README.txt"),
              (std::vector<std::string>{"2  REVIEW THE PACKAGE CONTENT", "Service: KTLV  7.1",
                                        "Service ID: 3  •  BSID candidate: 1111", "Schedule: 2 events",
                                        "SLS candidate: 239.1.1.1:5000", "✓ service-list-table.xml",
                                        "✓ service-guide-review.xml", "✓ manifest.json",
                                        "✓ expected-station-values.json", "✓ validation-report.txt",
                                        "✓ RENDER-TESTING.txt", "✓ tester-results.txt", "✓ README.txt"}));
    EXPECT_FALSE(ui.find("This station is currently ATSC 1.0. Open Manage station and change its broadcast standard "
                         "to ATSC 3.0."));
    EXPECT_TRUE(ui.find("Create ATSC 3.0 lab package...", ItemKind::Button)->enabled);
    EXPECT_EQ(ui.find("Send the entire folder to the tester. RENDER-TESTING.txt explains the downstream capture "
                      "process; tester-results.txt standardizes the report they send back.")
                  ->colour,
              kGreyBlue);
}

TEST_F(Atsc3LabPageTest, ReviewShowsStoredValuesAndTheDemoLine) {
    state->config.channels[0].source_id = 0;
    state->config.channels[0].minor = 0;
    state->config.output_routes[1].psip.tsid = 0;
    state->config.output_routes[1].destination = "";
    state->config.output_routes[1].port = 0;
    state->config.output_routes[1].guide_channel = "nothing here";
    ui.frame(*state);
    EXPECT_EQ(labels_between("Service: KTLV  7.0", "SLS candidate: 239.255.3.1:30000"),
              (std::vector<std::string>{"Service: KTLV  7.0", "Service ID: 0  •  BSID candidate: 0",
                                        "Schedule: 24 events (12-hour temporary demo)",
                                        "SLS candidate: 239.255.3.1:30000"}));
    // A destination of only blanks is shown as stored.
    state->config.output_routes[1].destination = "  ";
    // The blanks are not trimmed: "  " counts as a destination and is printed, while port 0 still
    // falls back to 30000, so the colon is followed by three spaces.
    ui.frame(*state);
    EXPECT_TRUE(ui.find("SLS candidate:   :30000"));
}

// Both the loop route (0) and an index past the end (99) are moved to 1, the first route that is
// not the loop.
TEST_F(Atsc3LabPageTest, EntriesSelectionRepairAndChoosing) {
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{99}}) {
        state->guided_route_index = start;  // the loop route, then past the end
        ui.frame(*state);
        EXPECT_EQ(state->guided_route_index, 1u) << start;
    }
    // Clicking the combo opens it; it lists one entry per station route, so two entries for three
    // routes.
    ASSERT_TRUE(ui.click(*state, "KTLV 7.1 — ATSC 3.0", ItemKind::Combo));
    EXPECT_EQ(ui.labels(ItemKind::ComboEntry),
              (std::vector<std::string>{"KTLV 7.1 — ATSC 3.0", "WOLD 12.2 — ATSC 1.0"}));
    ASSERT_TRUE(ui.click(*state, "WOLD 12.2 — ATSC 1.0", ItemKind::ComboEntry));
    // guided_route_index is shared with the wizard, so choosing WOLD sets it to 2.
    EXPECT_EQ(state->guided_route_index, 2u) << "the wizard's station changes with it";
    // The combo label was drawn before the click, so one more frame is needed to see the new
    // choice.
    ui.frame(*state);
    EXPECT_EQ(ui.find_id("##atsc3_lab_station", ItemKind::Combo)->label, "WOLD 12.2 — ATSC 1.0");
}

TEST_F(Atsc3LabPageTest, Atsc1StationDisablesTheButton) {
    state->guided_route_index = 2;
    state->status_message = "before";
    ui.frame(*state);
    const auto line = ui.find("This station is currently ATSC 1.0. Open Manage station and change its broadcast "
                              "standard to ATSC 3.0.");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->colour, kOrange);
    EXPECT_FALSE(ui.find("Create ATSC 3.0 lab package...", ItemKind::Button)->enabled);
    // The click result is not asserted because the button is disabled; what counts is that no
    // picker opened and the status text stayed.
    ui.click(*state, "Create ATSC 3.0 lab package...", ItemKind::Button);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(state->status_message, "before");
}

// With no profile named like the route, the combo falls back to the route name, the review keeps
// only its heading and the first file line, and the station is handled as not ATSC 3.0.
TEST_F(Atsc3LabPageTest, RouteWithoutProfileShowsOnlyTheFileList) {
    state->config.output_routes[1].channel_name = "missing";
    ui.frame(*state);
    EXPECT_EQ(ui.find_id("##atsc3_lab_station", ItemKind::Combo)->label, "KTLV Output");
    EXPECT_EQ(labels_between("2  REVIEW THE PACKAGE CONTENT", "✓ service-list-table.xml"),
              (std::vector<std::string>{"2  REVIEW THE PACKAGE CONTENT", "✓ service-list-table.xml"}));
    EXPECT_TRUE(ui.find("This station is currently ATSC 1.0. Open Manage station and change its broadcast standard "
                        "to ATSC 3.0."));
    EXPECT_FALSE(ui.find("Create ATSC 3.0 lab package...", ItemKind::Button)->enabled);
}

TEST_F(Atsc3LabPageTest, OnlyTheLoopRouteShowsTheNoStationSection) {
    // Only the loop route is left, so there is no station to test and the page shows the "Add a
    // station first" section instead of the three steps.
    state->config.output_routes.resize(1);
    ui.frame(*state);
    const auto heading = ui.find("Add a station first");
    ASSERT_TRUE(heading);
    EXPECT_TRUE(heading->bold);
    EXPECT_EQ(ui.find("Create a station on Home, then select ATSC 3.0 as its broadcast standard.")->colour,
              kGreyBlue);
    EXPECT_FALSE(ui.find("1  SELECT THE TEST STATION"));
    EXPECT_FALSE(ui.find("Create ATSC 3.0 lab package...", ItemKind::Button));
    ASSERT_TRUE(ui.click(*state, "Go to Home", ItemKind::Button));
    EXPECT_EQ(state->current_page, Page::Home);
}

// The answer is an existing folder, so the export goes through. The package folder is named after
// the broadcast name, and directory_iterator counts only its top-level entries, matching the eight
// files the review lists.
TEST_F(Atsc3LabPageTest, ExportThroughTheFolderPicker) {
    answer = root / "chosen";
    fs::create_directories(*answer);
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Create ATSC 3.0 lab package...", ItemKind::Button));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, platform::FileDialogKind::Folder);
    EXPECT_EQ(dialogs[0].title, "Choose a folder for the ATSC 3.0 lab package");
    EXPECT_EQ(state->status_message, "ATSC 3.0 lab package saved: 8 files and 2 events.");
    ASSERT_FALSE(state->recent_operations.empty());
    EXPECT_TRUE(state->recent_operations.back().ends_with("  ATSC 3.0 LAB EXPORT — KTLV — 2 events"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(*answer / "Tolvane-ATSC3-Lab-KTLV")) ++files;
    EXPECT_EQ(files, 8u);
}

// The review counts events by the stored text "  ", finds none and shows the demo schedule; the
// export counts by the profile name KTLV-3, finds two, and marks the manifest as not demo data.
TEST_F(Atsc3LabPageTest, BlankGuideChannelReviewCountsByTheBlankTextExportByTheProfileName) {
    state->config.output_routes[1].guide_channel = "  ";
    answer = root / "chosen";
    fs::create_directories(*answer);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Schedule: 24 events (12-hour temporary demo)")) << "no event carries the blank channel";
    ASSERT_TRUE(ui.click(*state, "Create ATSC 3.0 lab package...", ItemKind::Button));
    EXPECT_EQ(state->status_message, "ATSC 3.0 lab package saved: 8 files and 2 events.");
    std::ifstream manifest(*answer / "Tolvane-ATSC3-Lab-KTLV" / "manifest.json");
    std::string text((std::istreambuf_iterator<char>(manifest)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"demo_data\": false,"), std::string::npos) << text;
}

// answer stays empty, so the picker reports a cancel: it is asked once, and nothing changes in the
// status, the recent operations or the temporary data folder.
TEST_F(Atsc3LabPageTest, CancelledPickerWritesShowsAndLogsNothing) {
    state->status_message = "before";
    const auto log_lines = state->recent_operations.size();
    ui.frame(*state);
    ASSERT_TRUE(ui.click(*state, "Create ATSC 3.0 lab package...", ItemKind::Button));
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(state->status_message, "before");
    EXPECT_EQ(state->recent_operations.size(), log_lines);
    EXPECT_FALSE(fs::exists(root / "appdata" / "Tolvane" / "operations.log"));
}

}  // namespace
}  // namespace tolvane
