// Page request slots: every filled slot is applied after the page's sections, in order.

#include <gtest/gtest.h>

#include "main/app_create.h"
#include "state/app_state.h"
#include "main/page_requests.h"
#include "main/shell_services.h"
#include "platform/file_dialog.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

// Each test starts with shell services reset and a save_settings hook that records whether
// setup_completed was already set when the save ran. The state has two channels, A and B, each
// linked by its own output route: route 0 goes to A and route 1 goes to B.
class PageRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shell_services();
        // The hook captures the fixture, so TearDown resets the services again to keep it from
        // outliving the test.
        shell_services().save_settings = [this](AppState& s) {
            events.push_back(std::string("save setup_completed=") + (s.config.setup_completed ? "1" : "0"));
        };
        state = app_state_from(LoadedAppData{}, 0);
        ChannelProfile a;
        a.name = "A";
        ChannelProfile b;
        b.name = "B";
        state->config.channels = {a, b};
        OutputRoute r0;
        r0.channel_name = "A";
        OutputRoute r1;
        r1.channel_name = "B";
        state->config.output_routes = {r0, r1};
    }
    void TearDown() override {
        reset_shell_services();
        // Clears the dialog override that the workbook test installs, so later tests in the same
        // process do not inherit it.
        platform::set_file_dialog_for_tests(nullptr);
    }

    // Returns a handler that records "name index", so the expected event list shows both which
    // handlers ran and the index each one received.
    std::function<void(AppState&, std::uint64_t)> note(const std::string& name) {
        return [this, name](AppState&, std::uint64_t i) { events.push_back(name + " " + std::to_string(i)); };
    }

    std::vector<std::string> events;
    std::unique_ptr<AppState> state;
};

TEST_F(PageRequestsTest, SubchannelsRemovesThenOpensTheSchedule) {
    SubchannelsRequests requests;
    requests.open_schedule = 1;
    requests.remove_subchannel = 0;
    // Only the removal handler is supplied. Opening the schedule is done by the apply function
    // itself, which sets selected_channel_index from the slot's value and switches the page.
    apply_subchannels_requests(*state, requests, {note("remove")});
    EXPECT_EQ(events, (std::vector<std::string>{"remove 0"}));
    EXPECT_EQ(state->selected_channel_index, 1u);
    EXPECT_EQ(state->current_page, Page::ChannelSchedule);
}

// The slots are filled in the reverse of the expected order, so the recorded order has to come
// from the apply function and not from assignment order.
TEST_F(PageRequestsTest, HomeCardActionsInTheirFixedOrder) {
    HomeRequests requests;
    requests.remove_station = 5;
    requests.go_live = 4;
    requests.set_up_station = 3;
    requests.manage_subchannels = 2;
    requests.add_subchannel = 1;
    // Handlers are positional (add, manage, setup, golive, remove), and each is called with the
    // index stored in its own slot.
    apply_home_requests(*state, requests,
                        {note("add"), note("manage"), note("setup"), note("golive"), note("remove")});
    EXPECT_EQ(events, (std::vector<std::string>{"add 1", "manage 2", "setup 3", "golive 4", "remove 5"}));
}

TEST_F(PageRequestsTest, GuidedSetupOpensImportForTheStationThenGoesLive) {
    state->guided_route_index = 9;  // beyond the last route: the last route is the wizard's
    GuidedSetupRequests requests;
    requests.import_window = true;
    requests.finish_setup_and_go_live = true;
    // With empty handlers, import and go-live are handled inside the apply function. With index 9
    // and two routes, the last route (1, linked to B) is used, so channel 1 is selected and
    // go-live uses route 1.
    apply_guided_setup_requests(*state, requests, {});
    EXPECT_EQ(state->selected_channel_index, 1u);
    EXPECT_TRUE(state->import_dialog_open);
    EXPECT_EQ(state->go_live_route_index, 1u);
    EXPECT_EQ(state->current_page, Page::GoLive);
    // The setup is marked complete before the save.
    EXPECT_EQ(events, (std::vector<std::string>{"save setup_completed=1"}));
}

TEST_F(PageRequestsTest, GuidedSetupGoLiveSavesWithoutCompletingSetup) {
    GuidedSetupRequests requests;
    // Without finish_setup_and_go_live, the save still happens but setup_completed stays 0, and
    // go-live lands on route index 0.
    requests.go_live = true;
    apply_guided_setup_requests(*state, requests, {});
    EXPECT_EQ(events, (std::vector<std::string>{"save setup_completed=0"}));
    EXPECT_EQ(state->current_page, Page::GoLive);
    EXPECT_EQ(state->go_live_route_index, 0u);
}

TEST_F(PageRequestsTest, GuidedSetupLookupAnalyzerAndWorkbooksInOrder) {
    TempAppData appdata;
    // The override returns no path, like a cancelled dialog, and records the suggested file name
    // so the order of the two workbook saves is visible.
    platform::set_file_dialog_for_tests([this](const platform::FileDialogRequest& r) {
        events.push_back("dialog " + r.suggested_name);
        return std::optional<std::filesystem::path>();
    });
    // With no output routes the analyzer finds no station output, so it fails and the
    // analyzer_finished handler receives false.
    state->config.output_routes.clear();
    GuidedSetupRequests requests;
    requests.demo_workbook = true;
    requests.template_workbook = true;
    requests.analyzer_run = true;
    requests.fcc_lookup = FccSearchRequest{"A", "wabc"};
    GuidedSetupRequestHandlers handlers;
    handlers.fcc_lookup = [this](AppState&, const FccSearchRequest& r) {
        events.push_back("lookup " + r.channel_name + " " + r.call_sign);
    };
    handlers.analyzer_finished = [this](AppState&, bool passed) {
        events.push_back(std::string("analyzer ") + (passed ? "passed" : "failed"));
    };
    apply_guided_setup_requests(*state, requests, handlers);
    // The expected order is lookup, then analyzer, then the template workbook before the demo
    // workbook. This order differs from the order in which the flags were set.
    EXPECT_EQ(events, (std::vector<std::string>{"lookup A wabc", "analyzer failed",
                                                "dialog Tolvane-Weekly-Schedule-Template.xlsx",
                                                "dialog Tolvane-Demo-Schedule.xlsx"}));
    ASSERT_FALSE(state->analyzer_report.empty());
    EXPECT_EQ(state->analyzer_report.front(), "FAIL: Station output was not found.");
}

TEST_F(PageRequestsTest, LabExportUsesTheGuidedRoute) {
    state->guided_route_index = 1;
    Atsc3LabRequests requests;
    // With export_package unset, the export handler is not called at all.
    apply_atsc3_lab_requests(*state, requests, {note("export")});
    EXPECT_TRUE(events.empty());
    requests.export_package = true;
    // Once export_package is set, the handler receives the guided route index (1), not a channel
    // index.
    apply_atsc3_lab_requests(*state, requests, {note("export")});
    EXPECT_EQ(events, (std::vector<std::string>{"export 1"}));
}

}  // namespace
}  // namespace tolvane
