// Frames of the real update_frame, without a screen: panels, navigation, pages, dialogs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "fake_sender.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "state/app_state.h"
#include "main/frame.h"
#include "main/panels.h"
#include "main/shell_services.h"
#include "main/theme.h"

namespace tolvane {
namespace {

// Expected colours, compared against each recorded item's colour or fill.
const ImU32 kOrange = rgb(255, 132, 0);
const ImU32 kGreen = rgb(90, 224, 160);
const ImU32 kRed = rgb(255, 105, 105);
const ImU32 kGreyBlue = rgb(151, 178, 201);
const ImU32 kPaleBlue = rgb(198, 222, 241);
const ImU32 kWhite = rgb(255, 255, 255);

// Replaces the shell services with recorders: a clock read from now_ns, lists of started outputs
// and logged operations, and a save counter. The save recorder also sets the status message that
// the footer test looks for.
class ShellFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shell_services();
        // The clock reads now_ns on every call, so a test can move time by changing the field.
        shell_services().monotonic_now = [this] { return now_ns; };
        shell_services().start_station_output = [this](AppState&, std::uint64_t i, std::string_view r) {
            starts.emplace_back(i, std::string(r));
        };
        shell_services().log_operation = [this](AppState&, std::string_view m) { logs.emplace_back(m); };
        shell_services().save_settings = [this](AppState& s) {
            ++saves;
            s.status_message = "Settings saved and backed up automatically.";
        };
        // The state is created from empty loaded data at the same instant the clock reports.
        state = app_state_from(LoadedAppData{}, now_ns);
        // The first frame's update check is tested with the web services (tests/services).
        state->check_updates_on_start = false;
    }
    void TearDown() override { reset_shell_services(); }

    // One thousand seconds in nanoseconds, a non-zero starting time.
    std::int64_t now_ns = 1'000'000'000'000;
    std::vector<std::pair<std::uint64_t, std::string>> starts;
    std::vector<std::string> logs;
    int saves = 0;
    std::unique_ptr<AppState> state;
};

TEST_F(ShellFrameTest, FirstFrameShowsIdleHeaderNavigationAndFooter) {
    HeadlessUi ui;
    ui.frame(*state);

    struct Expected {
        const char* label;
        ImU32 colour;
        bool bold;
    };
    // Each label is looked up as a Label, and its colour and weight are compared.
    const Expected expected[] = {
        {"Tolvane", kWhite, true},          {"BROADCAST CONTROL", kOrange, true},
        {"● INACTIVE", kOrange, true},      {"v2.2.7 • 2207", kPaleBlue, false},
        {"SYSTEM READY", kGreen, true},     {"WORKSPACE", kGreyBlue, true},
        {"SYSTEM", kGreyBlue, true},        {"●", kOrange, false},
        {"OUTPUT STOPPED", kOrange, true},  {"Import a schedule to begin.", kGreyBlue, false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.label);
        const auto item = ui.find(e.label, ItemKind::Label);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->colour, e.colour);
        EXPECT_EQ(item->bold, e.bold);
    }
    // Sizes that labels set themselves follow scaled_font_size: base x 28/30 at scale 1.
    EXPECT_NEAR(ui.find("Tolvane")->font_size, 25.0f * 28.0f / 30.0f, 0.01f);
    // At scale 1 the factor is 28/30, so the 12-point header line is drawn at 11.2.
    EXPECT_NEAR(ui.find("BROADCAST CONTROL")->font_size, 12.0f * 28.0f / 30.0f, 0.01f);
    EXPECT_NEAR(ui.find("OUTPUT STOPPED")->font_size, 13.0f * 28.0f / 30.0f, 0.01f);
    EXPECT_NEAR(ui.find("STATION OPERATIONS")->font_size, 10.0f * 28.0f / 30.0f, 0.01f);
    EXPECT_NEAR(ui.find("Home", ItemKind::Label)->font_size, 30.0f * 28.0f / 30.0f, 0.01f);
    // The header's button is drawn with a green fill and white text.
    const auto manage = ui.find("MANAGE OUTPUTS", ItemKind::Button);
    ASSERT_TRUE(manage);
    EXPECT_EQ(manage->fill, rgb(28, 139, 92));
    EXPECT_EQ(manage->colour, kWhite);
    ASSERT_TRUE(ui.find("Save", ItemKind::Button));

    // The navigation entries appear in this order, and Home is selected on the first frame because
    // the start-up page is Home.
    EXPECT_EQ(ui.labels(ItemKind::NavEntry),
              (std::vector<std::string>{"Home", "Schedule Builder", "Go Live", "ATSC 3.0 Lab", "Settings"}));
    EXPECT_TRUE(ui.find("Home", ItemKind::NavEntry)->selected);
    EXPECT_FALSE(ui.find("Settings", ItemKind::NavEntry)->selected);

    // The header items stand right to left: button at the far right, health furthest left.
    EXPECT_LT(ui.find("SYSTEM READY")->max.x, ui.find("v2.2.7 • 2207")->min.x);
    EXPECT_LT(ui.find("v2.2.7 • 2207")->max.x, ui.find("● INACTIVE")->min.x);
    EXPECT_LT(ui.find("● INACTIVE")->max.x, manage->min.x);
    // The button's right edge sits 18 units inside the 1280-wide display.
    EXPECT_NEAR(manage->max.x, 1280.0f - 18.0f, 0.5f);
    // Nothing is running, so nothing asks for a timed redraw.
    EXPECT_FALSE(state->repaint_after_ms);
}

TEST_F(ShellFrameTest, PanelTextSizesFollowTheScaleAndTheTheme) {
    // A label with its own size n is n x clamp(28 s / 30, 0.78, 1.25); unsized labels take the
    // Body style (15 s) and button captions the Button style (14 s).
    enum class Rule { Scaled, Body, Button };
    struct Expected {
        const char* label;
        ItemKind kind;
        Rule rule;
        float base;
    };
    // Base sizes per item; a Scaled base is multiplied by the clamped factor, while Body and
    // Button bases equal their style size at scale 1.
    const Expected expected[] = {
        {"Tolvane", ItemKind::Label, Rule::Scaled, 25},
        {"BROADCAST CONTROL", ItemKind::Label, Rule::Scaled, 12},
        {"MANAGE OUTPUTS", ItemKind::Button, Rule::Button, 14},
        {"● INACTIVE", ItemKind::Label, Rule::Scaled, 14},
        {"v2.2.7 • 2207", ItemKind::Label, Rule::Scaled, 12},
        {"SYSTEM READY", ItemKind::Label, Rule::Scaled, 14},
        {"WORKSPACE", ItemKind::Label, Rule::Scaled, 9},
        {"SYSTEM", ItemKind::Label, Rule::Scaled, 9},
        {"Home", ItemKind::NavEntry, Rule::Scaled, 13},
        {"Settings", ItemKind::NavEntry, Rule::Scaled, 13},
        {"●", ItemKind::Label, Rule::Body, 15},
        {"OUTPUT STOPPED", ItemKind::Label, Rule::Scaled, 13},
        {"Import a schedule to begin.", ItemKind::Label, Rule::Scaled, 13},
        {"Save", ItemKind::Button, Rule::Button, 14},
    };
    // At 1.25 the factor is clamp(28 × 1.25 / 30) ≈ 1.1667, so Tolvane becomes about 29.17. Body
    // and Button text use the full scale: ● becomes 18.75 and the buttons 17.5.
    for (const float scale : {1.0f, 1.25f}) {
        SCOPED_TRACE(scale);
        // The display is scaled from 1280 × 820, so both ratios equal the scale and
        // compute_ui_scale returns it exactly.
        HeadlessUi ui(ImVec2(1280.0f * scale, 820.0f * scale));
        ui.frame(*state);
        const float factor = std::clamp(28.0f * scale / 30.0f, 0.78f, 1.25f);
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.label);
            const auto item = ui.find(e.label, e.kind);
            ASSERT_TRUE(item);
            // Scaled labels use the clamped factor, while Body and Button styles multiply their
            // base by the raw scale.
            const float size = e.rule == Rule::Scaled ? e.base * factor : e.base * scale;
            EXPECT_NEAR(item->font_size, size, 0.01f);
        }
        // Navigation labels and page titles take the theme's text colour; the entry of the
        // current page is filled with the theme's selection colour.
        const ImU32 theme_text = rgb(235, 243, 250);
        EXPECT_EQ(ui.find("Home", ItemKind::NavEntry)->colour, theme_text);
        // Home is the current page, so only its entry is filled orange.
        EXPECT_EQ(ui.find("Home", ItemKind::NavEntry)->fill, kOrange);
        EXPECT_EQ(ui.find("Go Live", ItemKind::NavEntry)->colour, theme_text);
        EXPECT_EQ(ui.find("Home", ItemKind::Label)->colour, theme_text);
    }
}

TEST_F(ShellFrameTest, HeaderAndFooterFollowTheOutputsHealth) {
    HeadlessUi ui;
    struct Case {
        const char* name;
        // Each pair becomes one fake sender keyed 0, 1, … in list order.
        std::vector<std::pair<bool, std::uint64_t>> outputs;  // running, consecutive errors
        const char* count;
        ImU32 count_colour;
        const char* health;
        ImU32 health_colour;
        const char* footer;
        ImU32 footer_colour;
    };
    // The cases show three rules. While any sender runs, the count includes ended ones ("one
    // ended" shows 2 ACTIVE). With only ended senders the count reads INACTIVE. Errors on any
    // sender turn health red, even if that sender has ended.
    const Case cases[] = {
        {"none", {}, "● INACTIVE", kOrange, "SYSTEM READY", kGreen, "OUTPUT STOPPED", kOrange},
        {"one sending", {{true, 0}}, "● 1 ACTIVE", kGreen, "LOCAL SENDER HEALTHY", kGreen, "ON AIR", kGreen},
        {"one error", {{true, 1}}, "● 1 ACTIVE", kGreen, "OUTPUT DEGRADED", kRed, "ON AIR", kGreen},
        {"one ended", {{true, 0}, {false, 0}}, "● 2 ACTIVE", kGreen, "LOCAL SENDER HEALTHY", kGreen, "ON AIR",
         kGreen},
        {"only ended, with errors", {{false, 3}}, "● INACTIVE", kOrange, "OUTPUT DEGRADED", kRed,
         "OUTPUT STOPPED", kOrange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->running_outputs.clear();
        std::uint64_t index = 0;
        for (auto [running, errors] : c.outputs) {
            // Only the fake sender's output member is kept in the state.
            state->running_outputs[index++] = std::move(make_fake_sender(running, errors).output);
        }
        // The panels alone: the watchdog would reset an ended sender before drawing.
        const FrameHealth health = compute_frame_health(*state);
        // Draws only the panels, with the health computed beforehand and without the rest of
        // update_frame.
        ui.frame_with([&] { draw_panels(*state, health); });
        const auto count = ui.find(c.count);
        ASSERT_TRUE(count);
        EXPECT_EQ(count->colour, c.count_colour);
        const auto health_label = ui.find(c.health);
        ASSERT_TRUE(health_label);
        EXPECT_EQ(health_label->colour, c.health_colour);
        const auto footer = ui.find(c.footer);
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->colour, c.footer_colour);
    }
}

// With no outputs the state is off air with zero errors. An ended sender with 7 errors still
// outranks the running sender's 2, while on_air comes from the running one.
TEST_F(ShellFrameTest, FrameHealthCountsEndedSendersOnlyTowardsErrors) {
    EXPECT_FALSE(compute_frame_health(*state).on_air);
    EXPECT_EQ(compute_frame_health(*state).worst_error_count, 0u);
    state->running_outputs[0] = std::move(make_fake_sender(false, 7).output);
    state->running_outputs[1] = std::move(make_fake_sender(true, 2).output);
    const FrameHealth health = compute_frame_health(*state);
    EXPECT_TRUE(health.on_air);
    EXPECT_EQ(health.worst_error_count, 7u);
}

TEST_F(ShellFrameTest, NavigationSwitchesThePageAndItsHighlight) {
    HeadlessUi ui;
    ui.frame(*state);
    // The click changes current_page at once, but the highlight and page content need another
    // frame.
    ASSERT_TRUE(ui.click(*state, "Schedule Builder"));
    EXPECT_EQ(state->current_page, Page::ScheduleBuilder);
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Schedule Builder", ItemKind::NavEntry)->selected);
    EXPECT_FALSE(ui.find("Home", ItemKind::NavEntry)->selected);
    EXPECT_TRUE(ui.find("GUIDE WORKSPACE"));

    ASSERT_TRUE(ui.click(*state, "Settings"));
    EXPECT_EQ(state->current_page, Page::Settings);
    // The header button leads back to Home from another page.
    ASSERT_TRUE(ui.click(*state, "MANAGE OUTPUTS"));
    EXPECT_EQ(state->current_page, Page::Home);

    // ChannelSchedule draws the Schedule Builder page with no entry highlighted.
    state->current_page = Page::ChannelSchedule;
    ui.frame(*state);
    EXPECT_TRUE(ui.find("GUIDE WORKSPACE"));
    // Checks every recorded navigation entry, so none is highlighted on ChannelSchedule.
    for (const DrawnItem& item : ui.items()) {
        if (item.kind == ItemKind::NavEntry) {
            EXPECT_FALSE(item.selected) << item.label;
        }
    }
}

TEST_F(ShellFrameTest, FooterSaveStoresTheSettings) {
    HeadlessUi ui;
    ui.frame(*state);
    // The footer Save goes through the save_settings service exactly once.
    ASSERT_TRUE(ui.click(*state, "Save"));
    EXPECT_EQ(saves, 1);
    ui.frame(*state);
    // The status message set by the save shows in the next frame.
    EXPECT_TRUE(ui.find("Settings saved and backed up automatically."));
}

TEST_F(ShellFrameTest, EveryPageDrawsItsHeader) {
    struct Case {
        Page page;
        const char* kicker;
        const char* title;
        const char* subtitle;
    };
    // A nullptr marks a page without a kicker or subtitle. ChannelSchedule shares the Schedule
    // Builder header.
    const Case cases[] = {
        {Page::Home, "STATION OPERATIONS", "Home",
         "Set up a station, connect its schedule, test the signal, and take it live."},
        {Page::ScheduleBuilder, "GUIDE WORKSPACE", "Schedule Builder",
         "Prepare and review the program schedule assigned to each channel."},
        {Page::ChannelSchedule, "GUIDE WORKSPACE", "Schedule Builder",
         "Prepare and review the program schedule assigned to each channel."},
        {Page::Subchannels, "SERVICE CONFIGURATION", "Manage subchannels",
         "Edit the selected station's virtual services, guides, program links, and source identifiers."},
        {Page::GoLive, "STATION OUTPUT CONTROL", "Go Live",
         "Start, stop, and monitor each station output from one place."},
        {Page::Atsc3Lab, "NEXTGEN TV DEVELOPMENT", "ATSC 3.0 Laboratory Export",
         "Create an engineering package for review with an ATSC 3.0 gateway, scheduler, exciter or "
         "analyzer vendor."},
        {Page::Settings, nullptr, "Settings", nullptr},
        {Page::GuidedSetup, nullptr, "New station", nullptr},
    };
    // One headless UI is reused, and each case switches the page and redraws.
    HeadlessUi ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        state->current_page = c.page;
        ui.frame(*state);
        const auto title = ui.find(c.title, ItemKind::Label);
        ASSERT_TRUE(title);
        EXPECT_TRUE(title->bold);
        if (c.kicker) {
            const auto kicker = ui.find(c.kicker);
            ASSERT_TRUE(kicker);
            EXPECT_EQ(kicker->colour, kOrange);
            // The kicker must end above the title's bottom edge.
            EXPECT_LT(kicker->max.y, title->max.y);
        }
        if (c.subtitle) {
            const auto subtitle = ui.find(c.subtitle);
            ASSERT_TRUE(subtitle);
            EXPECT_EQ(subtitle->colour, kGreyBlue);
        }
    }
}

TEST_F(ShellFrameTest, TipNoteOnlyOnSubchannelsAndOnlyWithTipsOn) {
    HeadlessUi ui;
    state->current_page = Page::Subchannels;
    ui.frame(*state);
    // The TIP note shows on Subchannels in the default state and is orange.
    const auto tip = ui.find("TIP", ItemKind::Tip);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->colour, kOrange);
    EXPECT_TRUE(ui.find(
        "Guide key must match the channel name used during schedule import. Broadcast name is the short "
        "name viewers see on televisions."));
    // Turning show_tips off removes the note on the next frame.
    state->config.show_tips = false;
    ui.frame(*state);
    EXPECT_FALSE(ui.find("TIP", ItemKind::Tip));
}

TEST_F(ShellFrameTest, SettingsWarnsInAdvancedModeOnly) {
    HeadlessUi ui;
    const std::string line =
        "Advanced mode is enabled. Changes to PIDs, timing and transport fields can interrupt guide service.";
    state->current_page = Page::Settings;
    ui.frame(*state);
    // The warning is absent in the default state and appears once simple_mode is false.
    EXPECT_FALSE(ui.find(line));
    state->config.simple_mode = false;
    ui.frame(*state);
    const auto warning = ui.find(line);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->colour, kOrange);
}

// Per the cases, the title comes from the guided route's channel when that route is linked. An
// index past the end falls back to the last route, and a blank broadcast name is shown as is. An
// unlinked route or no routes uses the first channel. An empty broadcast name, or no channels at
// all, gives "New station".
TEST_F(ShellFrameTest, GuidedSetupTitleNamesTheWizardsStation) {
    HeadlessUi ui;
    state->current_page = Page::GuidedSetup;
    ChannelProfile first;
    first.name = "first";
    first.broadcast_name = "KAAA";
    ChannelProfile linked;
    linked.name = "linked";
    linked.broadcast_name = "  ";
    OutputRoute route;
    route.channel_name = "linked";
    OutputRoute unlinked;
    unlinked.channel_name = "nobody";

    struct Case {
        const char* name;
        std::vector<ChannelProfile> channels;
        std::vector<OutputRoute> routes;
        std::uint64_t guided_route_index;
        const char* title;
    };
    // A copy of first with an empty broadcast name, to separate an empty name from a whitespace
    // one.
    ChannelProfile empty_name = first;
    empty_name.broadcast_name.clear();
    const Case cases[] = {
        {"no channels", {}, {route}, 0, "New station"},
        {"linked channel, blanks shown unchanged", {first, linked}, {route}, 0, "  "},
        {"index beyond the last route", {first, linked}, {unlinked, route}, 9, "  "},
        {"unlinked route: first channel", {first, linked}, {unlinked}, 0, "KAAA"},
        {"no routes: first channel", {first}, {}, 0, "KAAA"},
        {"empty broadcast name", {empty_name}, {}, 0, "New station"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->config.channels = c.channels;
        state->config.output_routes = c.routes;
        state->guided_route_index = c.guided_route_index;
        ui.frame(*state);
        const auto title = ui.find(c.title, ItemKind::Label);
        ASSERT_TRUE(title);
        EXPECT_TRUE(title->bold);
    }
}

// With no routes, index 3 is reset to 0 while drawing. With two routes, index 1 is in range and
// kept.
TEST_F(ShellFrameTest, GoLiveResetsAnIndexBeyondTheRoutes) {
    HeadlessUi ui;
    state->current_page = Page::GoLive;
    state->go_live_route_index = 3;
    ui.frame(*state);
    EXPECT_EQ(state->go_live_route_index, 0u);
    state->config.output_routes.resize(2);
    state->go_live_route_index = 1;
    ui.frame(*state);
    EXPECT_EQ(state->go_live_route_index, 1u);
}

TEST_F(ShellFrameTest, DialogsAreDrawnInTheirFixedOrder) {
    HeadlessUi ui;
    ui.frame(*state);
    EXPECT_TRUE(ui.labels(ItemKind::Window).empty());

    // Setting program_details_event and pending_station_removal (station 0), plus the import flag,
    // asks for all three dialogs at once, set in the reverse of their drawn order.
    state->program_details_event = ScheduleEvent{};
    state->pending_station_removal = 0;
    state->import_dialog_open = true;
    ui.frame(*state);
    EXPECT_EQ(ui.labels(ItemKind::Window),
              (std::vector<std::string>{"Import Broadcast Schedule", "Remove station?", "Program Details"}));
    // The removal confirmation is centred on the main window, at its own width (placed once
    // the toolkit has measured it in its first, hidden frame).
    ui.frame(*state);
    const auto removal = ui.find("Remove station?", ItemKind::Window);
    // The dialog is 460 wide, and its centre at 640 is half the 1280-wide display.
    EXPECT_NEAR(removal->max.x - removal->min.x, 460.0f, 0.5f);
    EXPECT_NEAR((removal->min.x + removal->max.x) * 0.5f, 640.0f, 0.5f);

    // Closing the import dialog leaves the other two in the same order.
    state->import_dialog_open = false;
    ui.frame(*state);
    EXPECT_EQ(ui.labels(ItemKind::Window),
              (std::vector<std::string>{"Remove station?", "Program Details"}));
}

// Entries measure 150 × 31 times the scale, and the panel 174 times the scale; at 0.78125 that
// gives 117.1875 × 24.21875.
TEST_F(ShellFrameTest, NavigationEntriesFollowTheScale) {
    struct Case {
        ImVec2 display;
        float scale;
        ImVec2 entry;
    };
    // 2560 × 1440 gives ratios 2.0 and about 1.76, which clamp to 1.25.
    const Case cases[] = {
        {ImVec2(1280, 820), 1.0f, ImVec2(150.0f, 31.0f)},
        {ImVec2(2560, 1440), 1.25f, ImVec2(187.5f, 38.75f)},
        {ImVec2(1000, 650), 0.78125f, ImVec2(117.1875f, 24.21875f)},
    };
    for (const Case& c : cases) {
        HeadlessUi ui(c.display);
        ui.frame(*state);
        EXPECT_FLOAT_EQ(state->ui_scale, c.scale);
        const auto home = ui.find("Home", ItemKind::NavEntry);
        ASSERT_TRUE(home);
        EXPECT_NEAR(home->max.x - home->min.x, c.entry.x, 0.01f);
        EXPECT_NEAR(home->max.y - home->min.y, c.entry.y, 0.01f);
        EXPECT_NEAR(nav_panel_width(state->ui_scale), 174.0f * c.scale, 0.01f);
    }
    // The Body text size at scale 1 is 15 points.
    HeadlessUi ui;
    ui.frame(*state);
    // The subtitle has no size of its own, so it takes the Body style.
    EXPECT_FLOAT_EQ(ui.find("Set up a station, connect its schedule, test the signal, and take it live.")->font_size,
                    15.0f);
}

// The cases fit the smaller of width/1280 and height/820, clamped to [0.78, 1.25], with a NaN side
// ignored. For example, 1000 × 650 gives min(0.78125, 0.79) = 0.78125; 900 × 820 gives 0.703,
// raised to 0.78; NaN × 820 gives 1.0.
TEST(UiScale, SmallerRatioLimitedToTheRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float w, h, s;
    };
    const Case cases[] = {
        {1280, 820, 1.0f},        {1000, 650, 0.78125f}, {1920, 1080, 1.25f}, {1600, 820, 1.0f},
        {1280, 1200, 1.0f},       {2560, 1440, 1.25f},   {900, 820, 0.78f},   {nan, 820, 1.0f},
        {1280 * 1.1f, nan, 1.1f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(compute_ui_scale(c.w, c.h), c.s) << c.w << " x " << c.h;
    }
}

// The expected intervals are: no timer when idle, 100 ms for a pending lookup, 1000 ms for desired
// or running outputs, and 250 ms on Go Live while its route runs.
TEST_F(ShellFrameTest, TimedRedrawsWhileJobsArePendingOrOutputsAreWatched) {
    HeadlessUi ui;
    ui.frame(*state);
    EXPECT_FALSE(state->repaint_after_ms) << "an idle window draws only on input";

    // The sender stays alive until the test ends, so the lookup task remains pending rather than
    // disconnected.
    auto [sender, receiver] = make_one_shot<FccLookupResult>();
    // A pending lookup: every 100 ms.
    state->fcc_lookup_task.emplace(std::move(receiver));
    ui.frame(*state);
    EXPECT_EQ(state->repaint_after_ms, 100u);
    state->fcc_lookup_task.reset();

    // An output that should run (even while none runs): at least once a second, so the
    // watchdog runs on an untouched screen.
    state->desired_outputs.insert(0);
    ui.frame(*state);
    EXPECT_EQ(state->repaint_after_ms, 1000u);
    state->desired_outputs.clear();
    // A single route makes go_live_route_index 0 refer to running output 0.
    state->config.output_routes.resize(1);
    state->running_outputs[0] = std::move(make_fake_sender(true, 0).output);
    ui.frame(*state);
    EXPECT_EQ(state->repaint_after_ms, 1000u);
    // On Go Live with its selected route running: every 250 ms.
    state->current_page = Page::GoLive;
    ui.frame(*state);
    EXPECT_EQ(state->repaint_after_ms, 250u);
    // With nothing running and nothing desired, the timer is cleared even on Go Live.
    state->running_outputs.clear();
    ui.frame(*state);
    EXPECT_FALSE(state->repaint_after_ms);
}

}  // namespace
}  // namespace tolvane
