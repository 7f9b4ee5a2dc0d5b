// The status line after a failed write: every action that saves (add subchannel, import,
// station removal, program details, subchannel removal) keeps the failure texts first, then
// its own sentence, then names exactly what is in memory only; and each file holds what was
// written before the failure.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/storage_paths.h"
#include "main/import_window.h"
#include "page_test_env.h"
#include "pages/operations/program_details.h"
#include "pages/setup/manage_subchannels_page.h"
#include "pages/setup/saved_change.h"
#include "pages/setup/station_operations.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Which write is made to fail: settings, guide data, or both.
enum class Failing { Settings, GuideData, Both };

const char* failing_name(Failing failing) {
    switch (failing) {
        case Failing::Settings: return "settings";
        case Failing::GuideData: return "guide data";
        case Failing::Both: return "both";
    }
    // This line is reached only for a value outside the three enumerators; without it, control
    // could fall off the end of a non-void function.
    return "";
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The size check comes first because text.size() - tail.size() would wrap around as an
    // unsigned value when the text is shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class SavedChange : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // test_channel gives this channel its own group, station:Station 1 1.2; setting the group
        // to the main station's makes it subchannel 1.2 of Station 1.
        ChannelProfile sub = test_channel("Station 1 1.2", 2);
        sub.output_group = "station:Station 1";
        sub.minor = 2;
        state->config.channels = {test_channel("Station 1", 1), sub};
        state->config.output_routes = {test_route("Station 1", "239.1.1.1")};
        state->guide_events = {
            test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 30), "Evening Newz"),
            test_event("Station 1 1.2", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 0), "Sub show")};
    }

    // A folder where the file belongs: its write fails, and nothing is written there.
    void make_fail(Failing failing) {
        // Settings is blocked for Settings and Both, and guide data is blocked for GuideData and
        // Both.
        if (failing != Failing::GuideData) fs::create_directories(settings_path());
        if (failing != Failing::Settings) fs::create_directories(guide_data_path());
    }
};

// One saving action, with what it must leave in the status line and in each file whose write
// succeeded.
struct Action {
    const char* name;
    std::function<void(AppState&)> run;
    std::string done;         // the action's own sentence ("" for none)
    bool writes_guide_data;   // the action writes guide-data.json too
    const char* settings_has;   // in settings.json once its write succeeded
    const char* settings_lacks;  // no longer in settings.json then ("" for nothing)
    const char* guide_lacks;     // no longer in guide-data.json once its write succeeded
};

TEST_F(SavedChange, StatusLineNamesWhatIsInMemoryOnly) {
    const fs::path csv = appdata.dir() / "week.csv";
    // The CSV holds one event on 2 September, so the import reports 1 event.
    std::ofstream(csv) << "Start,End,Title\n2026-09-02 18:00,2026-09-02 19:00,News at six\n";
    const std::vector<Action> actions = {
        {"add subchannel", [](AppState& s) { add_subchannel(s, 0); }, "Subchannel 1.3 added to Station 1.", false,
         "\"CH3\"", "", ""},
        {"import",
         [&csv](AppState& s) {
             s.import_format = "CSV event list";
             s.import_file = csv.string();
             s.selected_channel_index = 0;
             import_schedule_action(s);
         },
         "Imported 1 events for Station 1 from week.csv.", true, "week.csv", "", "Evening Newz"},
        {"station removal",
         [this](AppState& s) {
             s.current_page = Page::Settings;  // no card's "Remove station" under the window
             // Index 0 asks to remove the first station; settle draws frames until the
             // confirmation window is measured, then its Remove station button is clicked.
             s.pending_station_removal = 0;
             settle();
             ASSERT_TRUE(ui.click(s, "Remove station", ItemKind::Button));
         },
         "Removed Station 1 from this Tolvane installation.", true, "\"channels\": []", "Station 1", "Station 1"},
        {"program details",
         [](AppState& s) {
             ScheduleEvent edited = s.guide_events[0];
             edited.title = "Evening News";
             save_program_changes(s, edited);
         },
         "Updated program information for Evening News.", true, "\"Evening News\"", "", "Evening Newz"},
        {"subchannel removal", [](AppState& s) { remove_subchannel(s, 1, std::string("Station 1")); }, "", true,
         "\"Station 1\"", "Station 1 1.2", "Sub show"},
    };
    for (const Action& action : actions) {
        for (const Failing failing : {Failing::Settings, Failing::GuideData, Failing::Both}) {
            // Actions that do not write guide data run only with settings failing, because
            // blocking guide data could not change their result.
            if (!action.writes_guide_data && failing != Failing::Settings) continue;
            SCOPED_TRACE(std::string(action.name) + ", failing: " + failing_name(failing));
            // Each combination rebuilds the fixture and removes the Tolvane folder, so neither the
            // previous run's blocking folders nor its state carry over.
            TearDown();
            fs::remove_all(appdata.dir() / "Tolvane");
            SetUp();
            make_fail(failing);
            action.run(*state);

            const bool settings_failed = failing != Failing::GuideData;
            const bool guide_failed = failing != Failing::Settings;
            const std::string memory = failing == Failing::Settings  ? "Settings are in memory only, not saved."
                                       : failing == Failing::GuideData ? "Guide data is in memory only, not saved."
                                                                        : "Settings and guide data are in memory only, "
                                                                          "not saved.";
            const std::string& status = state->status_message;
            // For example, an import with settings failing must end in ". Imported 1 events for
            // Station 1 from week.csv. Settings are in memory only, not saved."; subchannel
            // removal has no sentence, so only the memory sentence follows.
            const std::string tail = action.done.empty() ? memory : action.done + " " + memory;
            EXPECT_TRUE(ends_with(status, ". " + tail)) << status;
            if (settings_failed) {
                // The settings failure leads the status whenever it happened; otherwise the guide
                // data failure leads.
                EXPECT_EQ(status.rfind("Could not save settings: ", 0), 0u) << status;
            } else {
                EXPECT_EQ(status.rfind("Could not save guide data: ", 0), 0u) << status;
            }
            if (settings_failed && guide_failed) {
                EXPECT_NE(status.find(". Could not save guide data: "), std::string::npos) << status;
            }
            // The first "in memory only" must fall inside the closing memory sentence, which
            // starts at status.size() - memory.size(); this means the phrase appears once, and
            // last.
            EXPECT_EQ(status.find("in memory only", 0), status.size() - memory.size() + memory.find("in memory only"))
                << "named once, at the end: " << status;

            // The file whose write succeeded holds the change; the other was not written.
            if (!settings_failed) {
                const std::string settings = read_text(settings_path());
                EXPECT_NE(settings.find(action.settings_has), std::string::npos) << settings;
                if (*action.settings_lacks) {
                    EXPECT_EQ(settings.find(action.settings_lacks), std::string::npos) << settings;
                }
            } else {
                // The blocking folder is still empty, so the failed write left no file inside it.
                EXPECT_TRUE(fs::is_empty(settings_path())) << "nothing was written in place of settings.json";
            }
            if (action.writes_guide_data && !guide_failed) {
                const std::string guide = read_text(guide_data_path());
                EXPECT_FALSE(guide.empty());
                // The old content named in guide_lacks is gone from the guide file that was
                // written.
                EXPECT_EQ(guide.find(action.guide_lacks), std::string::npos) << guide;
            } else if (action.writes_guide_data) {
                EXPECT_TRUE(fs::is_empty(guide_data_path())) << "nothing was written in place of guide-data.json";
            }
        }
    }
}

TEST(SavedChangeSentence, EverythingWrittenGivesTheActionsOwnSentence) {
    AppState state;
    state.status_message = "Settings saved and backed up automatically.";
    // When both writes are reported successful, an empty sentence keeps the existing status and a
    // non-empty one replaces it.
    report_saved_change(state, true, success(), "");
    EXPECT_EQ(state.status_message, "Settings saved and backed up automatically.")
        << "an action without a sentence of its own keeps what the save reported";
    report_saved_change(state, true, success(), "Imported 2 events for A from b.csv.");
    EXPECT_EQ(state.status_message, "Imported 2 events for A from b.csv.");

    state.status_message = "Could not save settings: Permission denied";
    // With settings already failed and guide data failing, the existing failure is kept and the
    // guide failure follows after a full stop, then come the action's sentence and the combined
    // memory sentence.
    report_saved_change(state, false, fail("Could not save guide data: Is a directory"), "Removed A.");
    EXPECT_EQ(state.status_message,
              "Could not save settings: Permission denied. Could not save guide data: Is a directory. Removed A. "
              "Settings and guide data are in memory only, not saved.");
}

}  // namespace
}  // namespace tolvane
