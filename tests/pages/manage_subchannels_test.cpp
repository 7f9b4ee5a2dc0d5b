// The Manage subchannels page through real frames: sections per station, the main channel,
// guides, adding and removing subchannels, and which station is shown after a removal.

#include <gtest/gtest.h>

#include <filesystem>

#include "page_test_env.h"
#include "pages/setup/manage_subchannels_page.h"

namespace tolvane {
namespace {

// Expected colours of drawn items: orange for the SUBCHANNEL chip, green for the MAIN STATION chip
// and for a guide with programs loaded, grey-blue for a guide with none.
const ImU32 kOrange = rgb(255, 132, 0);
const ImU32 kGreen = rgb(90, 224, 160);
const ImU32 kGreyBlue = rgb(151, 178, 201);

// Ties the profile to Station 1 through output_group "station:Station 1" and gives it minor and
// broadcast name "CH" plus minor. For example, subchannel("Station 1 1.2", 2, 3) is drawn as "CH2
// 1.2". The last argument goes to test_channel, and the tests later read it back as the program
// number 3.
ChannelProfile subchannel(const std::string& name, std::uint16_t minor, std::uint16_t number) {
    ChannelProfile c = test_channel(name, number);
    c.output_group = "station:Station 1";
    c.minor = minor;
    c.broadcast_name = "CH" + std::to_string(minor);
    return c;
}

class ManageSubchannelsTest : public PageTest {
protected:
    // Every settle() in these tests draws the Subchannels page, because the base setup runs first
    // and this fixture then switches the page.
    void SetUp() override {
        PageTest::SetUp();
        state->current_page = Page::Subchannels;
    }
    // Station 1 (main, multicast route, one event) with subchannels 1.2 and 1.3, and Station 2.
    void three_services() {
        // Channel order matters to the tests: index 0 is Station 1, 1 is subchannel 1.2, 2 is
        // subchannel 1.3 and 3 is Station 2.
        auto& c = state->config;
        c.channels = {test_channel("Station 1", 1), subchannel("Station 1 1.2", 2, 3),
                      subchannel("Station 1 1.3", 3, 4), test_channel("Station 2", 2)};
        c.output_routes = {test_route("Station 1", "127.0.0.1"), test_route("Station 1", "239.1.1.1"),
                           test_route("Station 2", "239.1.1.2")};
        // The guide counts are 1 event for Station 1, 0 for 1.2 and 2 for 1.3, which the guide
        // lines expect as "1 program", "0 programs" and "2 programs".
        state->guide_events = {
            test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 0), "News"),
            test_event("Station 1 1.3", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 0), "Kids"),
            test_event("Station 1 1.3", at(2026, 9, 1, 21, 0), at(2026, 9, 1, 22, 0), "Kids"),
        };
    }
};

TEST_F(ManageSubchannelsTest, MainStationAndSubchannelSections) {
    three_services();
    settle();
    // No station was chosen, so the selector starts on Station 1, shown as its name plus "  1.1".
    EXPECT_EQ(ui.find_id("##subchannel_station_selector")->label, "Station 1  1.1");
    EXPECT_EQ(ui.count("MAIN STATION", ItemKind::Label), 1u);
    EXPECT_EQ(ui.find("MAIN STATION")->colour, kGreen);
    EXPECT_EQ(ui.count("SUBCHANNEL", ItemKind::Label), 2u);
    EXPECT_EQ(ui.find("SUBCHANNEL")->colour, kOrange);
    const auto label = ui.find("CH2  1.2", ItemKind::Label);
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->bold) << "a plain label beside the chip";
    EXPECT_EQ(ui.count("Remove subchannel", ItemKind::Button), 2u);
    EXPECT_FALSE(ui.find("Station 2  1.1", ItemKind::Label)) << "another station's profile is not shown";
    // The main station's Remove button would stand after its guide button: it has none.
    const auto first_remove = ui.find("Remove subchannel");
    EXPECT_GT(first_remove->min.y, ui.find("MAIN STATION")->max.y);
    EXPECT_GT(first_remove->min.y, ui.find_nth("SUBCHANNEL", ItemKind::Label, 0)->min.y);

    EXPECT_EQ(ui.find("Guide: 1 program loaded")->colour, kGreen);
    EXPECT_EQ(ui.find("Guide: 0 programs loaded")->colour, kGreyBlue);
    EXPECT_TRUE(ui.find("Guide: 2 programs loaded"));
    EXPECT_EQ(ui.count("View or replace guide", ItemKind::Button), 2u);
    // Only subchannel 1.2 has no events, so it alone offers "Add guide"; the two sections with
    // events offer "View or replace guide".
    EXPECT_EQ(ui.count("Add guide", ItemKind::Button), 1u);
    EXPECT_FALSE(ui.find("ADVANCED SERVICE LINKING")) << "simple mode";
    ASSERT_TRUE(ui.find("+ Add subchannel", ItemKind::Button));
    EXPECT_EQ(ui.find("Guide key")->label, "Guide key");
    EXPECT_EQ(ui.find("Station 1 1.2", ItemKind::Label)->hover_text,
              "This internal schedule link is managed automatically.");

    // With simple mode off, each of the three Station 1 sections (main plus two subchannels) draws
    // its own advanced linking block.
    state->config.simple_mode = false;
    settle();
    EXPECT_EQ(ui.count("ADVANCED SERVICE LINKING", ItemKind::Label), 3u);
}

TEST_F(ManageSubchannelsTest, RepeatedControlsActOnTheirOwnSection) {
    three_services();
    state->config.simple_mode = false;
    settle();
    // The trailing index picks the nth repeated control. Index 1 here is the second Enabled
    // checkbox and toggles only channels[1], while index 2 below edits only channels[2].
    ASSERT_TRUE(ui.click(*state, "Enabled", ItemKind::Checkbox, 1));
    EXPECT_TRUE(state->config.channels[0].enabled);
    EXPECT_FALSE(state->config.channels[1].enabled);
    EXPECT_TRUE(state->config.channels[2].enabled);
    ASSERT_TRUE(ui.set_drag_value(*state, "##program_number", 77, 2));
    EXPECT_EQ(state->config.channels[2].program_number, 77);
    EXPECT_EQ(state->config.channels[1].program_number, 3);
    // The only "Add guide" button belongs to 1.2 (index 1), so the click selects that channel and
    // opens its schedule page.
    ASSERT_TRUE(ui.click(*state, "Add guide", ItemKind::Button));
    EXPECT_EQ(state->current_page, Page::ChannelSchedule);
    EXPECT_EQ(state->selected_channel_index, 1u);
}

TEST_F(ManageSubchannelsTest, AddSubchannelSavesAndShowsTheNewSection) {
    three_services();
    settle();
    ASSERT_TRUE(ui.click(*state, "+ Add subchannel"));
    // The highest minor on Station 1 is 3, so the new subchannel gets 1.4, the channel count goes
    // from 4 to 5, and settings are written to disk.
    EXPECT_EQ(state->status_message, "Subchannel 1.4 added to Station 1.");
    ASSERT_EQ(state->config.channels.size(), 5u);
    EXPECT_TRUE(std::filesystem::exists(settings_path()));
    EXPECT_EQ(ui.count("SUBCHANNEL", ItemKind::Label), 3u);
}

TEST_F(ManageSubchannelsTest, RemovalIsRefusedWhileAnyOutputRuns) {
    three_services();
    // Indexing the map default-inserts an entry for key 2, and the entry alone is enough to count
    // as a running output.
    state->running_outputs[2];  // Station 2's output
    settle();
    ASSERT_TRUE(ui.click(*state, "Remove subchannel"));
    // The refusal leaves the channels, the events and both files untouched; neither file is
    // created.
    EXPECT_EQ(state->status_message, "Stop all station outputs before removing a station.");
    EXPECT_EQ(state->config.channels.size(), 4u);
    EXPECT_EQ(state->guide_events.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
    EXPECT_FALSE(std::filesystem::exists(guide_data_path()));
    // The map is emptied again before the fixture ends.
    state->running_outputs.clear();
}

TEST_F(ManageSubchannelsTest, RemovalTakesTheProfileAndItsEventsFromBothFiles) {
    three_services();
    // Subchannel 1.3 itself is selected before it is removed, and afterwards the selection falls
    // back to Station 1 at index 0.
    state->selected_channel_index = 2;
    settle();
    ASSERT_TRUE(ui.click(*state, "Remove subchannel", ItemKind::Button, 1));  // Station 1 1.3
    ASSERT_EQ(state->config.channels.size(), 3u);
    EXPECT_EQ(state->selected_channel_index, 0u) << "the station's main channel";
    const auto config = read_app_config_json(read_text(settings_path()));
    ASSERT_TRUE(config);
    for (const ChannelProfile& c : config->channels) EXPECT_NE(c.name, "Station 1 1.3");
    const auto events = read_schedule_events_json(read_text(guide_data_path()));
    ASSERT_TRUE(events);
    // Both "Kids" events belonged to 1.3 and are removed with it, so only Station 1's "News" event
    // remains in the guide file.
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].channel, "Station 1");
    EXPECT_EQ(ui.find_id("##subchannel_station_selector")->label, "Station 1  1.1");
    EXPECT_EQ(ui.count("SUBCHANNEL", ItemKind::Label), 1u);
}

// After a removal the page shows the removed subchannel's station, wherever its main channel
// was stored: a subchannel stored before its main channel moves the main channel up.
TEST_F(ManageSubchannelsTest, RemovalKeepsShowingTheSameStation) {
    // shown is the selected index before removal, and main_after is where Station 1 is expected
    // afterwards. Case 1: in [1.2, S1, S2], S1 moves from 1 to 0. Case 3: [S2, 1.2, S1] becomes
    // [S2, S1], leaving S1 at 1.
    struct Case {
        const char* name;
        std::vector<ChannelProfile> channels;
        std::uint64_t shown;
        std::uint64_t main_after;
    };
    const Case cases[] = {
        {"subchannel before its main channel",
         {subchannel("Station 1 1.2", 2, 3), test_channel("Station 1", 1), test_channel("Station 2", 2)}, 1, 0},
        {"subchannel after its main channel",
         {test_channel("Station 1", 1), subchannel("Station 1 1.2", 2, 3), test_channel("Station 2", 2)}, 1, 0},
        {"main channel last",
         {test_channel("Station 2", 2), subchannel("Station 1 1.2", 2, 3), test_channel("Station 1", 1)}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the channels and routes whole, so nothing from the previous case's
        // removal carries over.
        state->config.channels = c.channels;
        state->config.output_routes = {test_route("Station 1", "239.1.1.1"), test_route("Station 2", "239.1.1.2")};
        state->selected_channel_index = c.shown;
        settle();
        ASSERT_EQ(ui.count("Remove subchannel", ItemKind::Button), 1u);
        ASSERT_TRUE(ui.click(*state, "Remove subchannel"));
        EXPECT_EQ(state->selected_channel_index, c.main_after);
        EXPECT_EQ(state->config.channels[state->selected_channel_index].name, "Station 1");
        EXPECT_EQ(ui.find_id("##subchannel_station_selector")->label, "Station 1  1.1");
        EXPECT_FALSE(ui.find("Remove subchannel")) << "Station 2 has no subchannel to remove";
    }
}

TEST_F(ManageSubchannelsTest, StationOnTheLocalLoopOnlyHasNoMainChannel) {
    state->config.channels = {test_channel("Station 1", 1), subchannel("Station 1 1.2", 2, 3)};
    state->config.output_routes = {test_route("Station 1", "127.0.0.1")};
    settle();
    EXPECT_EQ(ui.find_id("##subchannel_station_selector")->label, "Select a station");
    EXPECT_EQ(ui.count("SUBCHANNEL", ItemKind::Label), 2u);
    EXPECT_EQ(ui.count("Remove subchannel", ItemKind::Button), 2u);
    EXPECT_FALSE(ui.find("+ Add subchannel"));

    // With an empty config there is still just the placeholder, with no main section and no add
    // button.
    state->config.channels.clear();
    state->config.output_routes.clear();
    settle();
    EXPECT_EQ(ui.find_id("##subchannel_station_selector")->label, "Select a station");
    EXPECT_FALSE(ui.find("MAIN STATION"));
    EXPECT_FALSE(ui.find("+ Add subchannel"));
}

TEST_F(ManageSubchannelsTest, SelectorListsMainChannelsAndHomeSaves) {
    three_services();
    settle();
    ASSERT_TRUE(ui.choose(*state, "##subchannel_station_selector", "Station 2  1.1"));
    // Station 2 is stored at index 3, so choosing it sets that index; it has no subchannels and
    // draws no SUBCHANNEL chip.
    EXPECT_EQ(state->selected_channel_index, 3u);
    EXPECT_EQ(ui.count("MAIN STATION", ItemKind::Label), 1u);
    EXPECT_FALSE(ui.find("SUBCHANNEL"));
    // Leaving for Home writes the settings file.
    ASSERT_TRUE(ui.click(*state, "← Home"));
    EXPECT_EQ(state->current_page, Page::Home);
    EXPECT_TRUE(std::filesystem::exists(settings_path()));
}

}  // namespace
}  // namespace tolvane
