// The export action as the page runs it: station entries, the selection checks, the
// events it takes, the folder picker, the folder name and the status and log lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/storage_paths.h"
#include "lab_export/lab_export_action.h"
#include "lab_test_support.h"
#include "platform/file_dialog.h"
#include "state/app_state.h"
#include "support/tz_and_clock.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using namespace tolvane::testing;

OutputRoute loop_route() {
    OutputRoute r;
    r.name = "Local Loop Test";
    r.destination = "127.0.0.1";
    r.port = 5004;
    r.channel_name = "KTLV-3";
    r.guide_channel = "KTLV-3";
    return r;
}

// Entry ids follow each route's index in output_routes. The loop route at index 0 is left out, so
// the ids here start at 1. A route whose channel_name matches a profile name exactly is labelled
// with the profile's broadcast name, raw major.minor and standard. A route with no matching
// profile is labelled with its own name. ATSC 1.0 stations are still listed, because the standard
// is checked only when the export runs.
TEST(LabStationEntries, LoopRouteSkippedAndLabels) {
    AppConfig config;
    ChannelProfile ktlv = ktlv_profile();
    ChannelProfile second = ktlv_profile();  // same name: the first one counts
    second.broadcast_name = "SHADOW";
    ChannelProfile unnamed = ktlv_profile();
    unnamed.name = "WABC-DT";
    // A blank broadcast name makes the label fall back to the profile name, giving "WABC-DT 24.0".
    // The raw minor 0 is shown as it is, not raised.
    unnamed.broadcast_name = "  ";
    unnamed.major = 24;
    unnamed.minor = 0;
    unnamed.broadcast_standard = "ATSC 1.0";
    config.channels = {ktlv, second, unnamed};
    OutputRoute orphan = ktlv_route();
    orphan.name = "Orphan output";
    orphan.channel_name = "ktlv-3";  // case differs: no profile
    OutputRoute padded_loop = ktlv_route();
    padded_loop.destination = " 127.0.0.1";  // not exactly the loop address: listed
    padded_loop.channel_name = "WABC-DT";
    config.output_routes = {loop_route(), ktlv_route(), orphan, padded_loop};
    // Pairs of route index and label. "SHADOW" never appears because the first profile named
    // KTLV-3 wins.
    const std::vector<std::pair<std::uint64_t, std::string>> expected = {
        {1, "KTLV 7.1 — ATSC 3.0"},
        {2, "Orphan output"},
        {3, "WABC-DT 24.0 — ATSC 1.0"},
    };
    EXPECT_EQ(atsc3_lab_station_entries(config), expected);
    // With nothing but the loop route there is no station to offer, so the list is empty.
    config.output_routes = {loop_route()};
    EXPECT_TRUE(atsc3_lab_station_entries(config).empty());
}

// The folder name is "Tolvane-ATSC3-Lab-" plus the trimmed broadcast name. Each character outside
// letters, digits, '_' and '-' becomes one '-', and leading and trailing '-' are dropped. So "Télé
// 5" becomes "T-l--5". "ÉÉ", "--..--" and "../.." all reduce to nothing, which leaves just the
// prefix and never a path that climbs out of the chosen folder.
TEST(LabFolderName, SanitizedAndTrimmed) {
    struct Case {
        const char* broadcast_name;
        const char* folder;
    };
    const Case cases[] = {
        {"KTLV", "Tolvane-ATSC3-Lab-KTLV"},
        {"KAB C 7", "Tolvane-ATSC3-Lab-KAB-C-7"},
        {" -KAB- ", "Tolvane-ATSC3-Lab-KAB"},  // the display name is trimmed first
        {"K_TV-2/HD", "Tolvane-ATSC3-Lab-K_TV-2-HD"},
        {"Télé 5", "Tolvane-ATSC3-Lab-T-l--5"},
        {"ÉÉ", "Tolvane-ATSC3-Lab-"},
        {"--..--", "Tolvane-ATSC3-Lab-"},
        {"../..", "Tolvane-ATSC3-Lab-"},
    };
    for (const Case& c : cases) {
        ChannelProfile profile = ktlv_profile();
        profile.broadcast_name = c.broadcast_name;
        EXPECT_EQ(lab_package_folder_name(profile), c.folder) << c.broadcast_name;
    }
    // "a b-c_d.é€9" has 11 characters, with é taking two bytes and € taking three. It comes out as
    // 11 characters: the space, '.', é and € each become a single '-'.
    EXPECT_EQ(sanitize_identifier("a b-c_d.é€9"), "a-b-c_d---9") << "one '-' per character, not per byte";
    EXPECT_EQ(sanitize_identifier(""), "");
}

// Sets up a New York zone, a fixed clock, app data inside a temp folder and a fake folder picker
// that records each request and returns answer. Route 1 is the KTLV route. The extra guide event
// on "KTLV-3 " must never be exported, which keeps the expected count at 2.
class LabExportActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = AppState();
        state.config.channels = {ktlv_profile()};
        state.config.output_routes = {loop_route(), ktlv_route()};
        state.guide_events = ktlv_events();
        ScheduleEvent other = state.guide_events[0];
        other.channel = "KTLV-3 ";  // not the guide channel: byte comparison
        state.guide_events.push_back(other);
        state.status_message = "before";
        // The hook reads answer through this at call time, so a test may change answer after SetUp
        // and before exporting. TearDown removes the hook so later tests do not call into a
        // destroyed fixture.
        platform::set_file_dialog_for_tests([this](const platform::FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    void TearDown() override { platform::set_file_dialog_for_tests(nullptr); }

    // Members are built in declaration order. temp must come before appdata and answer, because
    // both use temp.path().
    ScopedTimeZone zone{"America/New_York"};
    FixedClock clock;
    TempFolder temp;
    ScopedAppData appdata{temp.path() / "appdata"};
    AppState state;
    std::vector<platform::FileDialogRequest> requests;
    // The "out" folder is not created here. Tests that expect no export assert it never appears,
    // and a successful export creates it when missing.
    std::optional<fs::path> answer = temp.path() / "out";
    fs::path appdata_log() const { return operations_log_path(); }
    fs::path package() const { return temp.path() / "out" / "Tolvane-ATSC3-Lab-KTLV"; }
};

// Creating "out" first makes sure the picker's answer is an existing folder. The package folder
// under it is named from the broadcast name KTLV.
TEST_F(LabExportActionTest, WritesThePackageAndReports) {
    fs::create_directories(temp.path() / "out");
    export_atsc3_lab_package(state, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, platform::FileDialogKind::Folder);
    EXPECT_EQ(requests[0].title, "Choose a folder for the ATSC 3.0 lab package");
    EXPECT_TRUE(requests[0].filters.empty());
    EXPECT_TRUE(requests[0].suggested_name.empty());
    // There are 2 events, not 3: the "KTLV-3 " copy is not taken, because its trailing space fails
    // the byte comparison with the guide channel.
    EXPECT_EQ(state.status_message, "ATSC 3.0 lab package saved: 8 files and 2 events.");
    ASSERT_FALSE(state.recent_operations.empty());
    const std::string& line = state.recent_operations.back();
    EXPECT_TRUE(line.ends_with("  ATSC 3.0 LAB EXPORT — KTLV — 2 events")) << line;
    EXPECT_EQ(names_in(package()).size(), 8u);
    const fs::path fixtures = fs::path(TOLVANE_FIXTURES_DIR) / "lab_package_ktlv";
    EXPECT_EQ(read_text(package() / "service-list-table.xml"), read_text(fixtures / "service-list-table.xml"));
    // The same text that ends the recent-operations line is appended, with a newline, to the
    // operations log in app data.
    EXPECT_NE(read_text(appdata_log()).find("ATSC 3.0 LAB EXPORT — KTLV — 2 events\n"), std::string::npos);
}

// Each case calls SetUp again to rebuild state and the picker hook. With only two routes, index 2
// matches nothing and asks for a station. A renamed profile leaves route 1 without a profile. The
// standard must equal "ATSC 3.0" exactly, so a trailing space fails.
TEST_F(LabExportActionTest, SelectionChecksSetOnlyTheStatus) {
    struct Case {
        std::uint64_t route;
        void (*change)(AppState&);
        const char* status;
    };
    const Case cases[] = {
        {2, [](AppState&) {}, "Select a station before exporting an ATSC 3.0 lab package."},
        {1, [](AppState& s) { s.config.channels[0].name = "other"; },
         "The selected output does not have a station profile."},
        {1, [](AppState& s) { s.config.channels[0].broadcast_standard = "ATSC 1.0"; },
         "Change this station's broadcast standard to ATSC 3.0 before creating a lab export."},
        {1, [](AppState& s) { s.config.channels[0].broadcast_standard = "ATSC 3.0 "; },
         "Change this station's broadcast standard to ATSC 3.0 before creating a lab export."},
    };
    for (const Case& c : cases) {
        SetUp();
        c.change(state);
        export_atsc3_lab_package(state, c.route);
        EXPECT_EQ(state.status_message, c.status);
        EXPECT_TRUE(state.recent_operations.empty());
        EXPECT_TRUE(requests.empty()) << "no folder picker";
        requests.clear();
    }
    // None of the failed checks ever got as far as the picker, so no folder was made.
    EXPECT_FALSE(fs::exists(temp.path() / "out"));
}

// An empty answer means the picker was cancelled. Status, recent operations, the log file and the
// folder all stay untouched.
TEST_F(LabExportActionTest, CancelledPickerIsSilent) {
    answer.reset();
    export_atsc3_lab_package(state, 1);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(state.status_message, "before");
    EXPECT_TRUE(state.recent_operations.empty());
    EXPECT_FALSE(fs::exists(appdata_log()));
    EXPECT_FALSE(fs::exists(temp.path() / "out"));
}

// An empty schedule is replaced by a 24-event demo schedule. The blank broadcast name adds a
// warning, so the status ends in "with warnings". The blank name also falls back to the profile
// name KTLV-3 for the folder and the log line.
TEST_F(LabExportActionTest, NoEventsExportsTheDemoScheduleWithWarningsSuffix) {
    state.guide_events.clear();
    state.config.channels[0].broadcast_name = "";  // short-name warning
    export_atsc3_lab_package(state, 1);
    EXPECT_EQ(state.status_message, "ATSC 3.0 lab package saved: 8 files and 24 events with warnings.");
    const fs::path folder = temp.path() / "out" / "Tolvane-ATSC3-Lab-KTLV-3";
    EXPECT_NE(read_text(folder / "README.txt").find("\nEvents: 24 (temporary demo schedule)\n"), std::string::npos);
    EXPECT_NE(read_text(folder / "RENDER-TESTING.txt").find("\nSchedule events: 24 (temporary demo schedule)\n"),
              std::string::npos);
    EXPECT_NE(read_text(folder / "manifest.json").find("\"demo_data\": true,"), std::string::npos);
    // The clock reads 08:00:00.25 in New York: the first demo program starts then, 12:00 UTC.
    const std::string review = read_text(folder / "service-guide-review.xml");
    // The id is "tl-" plus the service id 3 plus the 1-based event number. 08:00 EDT is UTC-4, so
    // it becomes 12:00 UTC.
    EXPECT_NE(review.find("<tl:Program id=\"tl-3-1\" start=\"2026-09-01T12:00:00+00:00\" "
                          "end=\"2026-09-01T12:30:00+00:00\"><tl:Title>Tolvane Demo Program 1</tl:Title>"),
              std::string::npos)
        << review;
    EXPECT_NE(review.find("<tl:Program id=\"tl-3-24\" "), std::string::npos);
    EXPECT_NE(state.recent_operations.back().find("ATSC 3.0 LAB EXPORT — KTLV-3 — 24 events"), std::string::npos);
}

// A blank guide channel is replaced by the profile name KTLV-3, which still matches the 2 events.
// "elsewhere" matches none, so the demo schedule's 24 events are used. The second export replaces
// the first in the same folder.
TEST_F(LabExportActionTest, BlankGuideChannelTakesTheProfileName) {
    state.config.output_routes[1].guide_channel = "  ";
    export_atsc3_lab_package(state, 1);
    EXPECT_EQ(state.status_message, "ATSC 3.0 lab package saved: 8 files and 2 events.");
    state.config.output_routes[1].guide_channel = "elsewhere";
    export_atsc3_lab_package(state, 1);
    EXPECT_EQ(state.status_message, "ATSC 3.0 lab package saved: 8 files and 24 events.");
}

// A regular file at the package path stops folder creation. The reason after "failed: " in the
// status reappears after "FAILED — " in the log line. The file stays where it is and nothing else
// is added to out.
TEST_F(LabExportActionTest, FolderThatCannotBeCreatedFailsAndLogs) {
    fs::create_directories(temp.path() / "out");
    std::ofstream(package()) << "in the way";
    export_atsc3_lab_package(state, 1);
    const std::string prefix = "ATSC 3.0 lab export failed: Could not create the export folder: ";
    EXPECT_EQ(state.status_message.rfind(prefix, 0), 0u) << state.status_message;
    const std::string reason = state.status_message.substr(std::string("ATSC 3.0 lab export failed: ").size());
    ASSERT_FALSE(state.recent_operations.empty());
    const std::string& line = state.recent_operations.back();
    EXPECT_TRUE(line.ends_with("  ATSC 3.0 LAB EXPORT FAILED — " + reason)) << line;
    EXPECT_EQ(names_in(temp.path() / "out"), std::set<std::string>{"Tolvane-ATSC3-Lab-KTLV"});
}

}  // namespace
}  // namespace tolvane
