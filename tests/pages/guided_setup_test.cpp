// The guided station setup as an operator goes through it: a new station from Home's
// "+ Add a station" through the five steps, the editors of the Station step, what is saved
// when, the analyzer run deciding its frame's footer, and the wizard's edge cases.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "config/storage_paths.h"
#include "page_test_env.h"
#include "pages/setup/station_editors.h"
#include "pages/setup/station_operations.h"
#include "platform/file_dialog.h"
#include "platform/net_interfaces.h"

namespace tolvane {
namespace {

// Drives the guided station setup page headlessly, frame by frame, as an operator would. Each test
// starts from the fixture's newly added station with the wizard open, acts through the HeadlessUi
// helpers (type_text, click, choose, set_drag_value), then checks the recorded drawn items, the
// AppState and the settings file. Step completion is judged on the stored numbers. Typing and
// switching tabs write nothing, while the footer's Save buttons, Home and the Go live buttons
// write the settings file. Some checks depend on the frame in which an item was recorded, so
// click_in_frame reads the frame in which a click takes effect. SetUp replaces adapter enumeration
// with two fixed adapters.
const ImU32 kOrange = rgb(255, 132, 0);
const ImU32 kGreen = rgb(90, 224, 160);
const ImU32 kRed = rgb(255, 105, 105);
// The footer's advance button; its enabled flag is the step-completion signal checked throughout
// these tests.
const char* const kContinue = "Save and continue →";
// The orange footer hint drawn while the current step is incomplete; StepCompletion expects
// exactly one copy when incomplete and none when complete.
const char* const kIncomplete = "Complete the required information to continue.";

class GuidedSetupTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        platform::net_set_adapter_enumeration_for_tests([] {
            return Result<std::vector<platform::NetAdapterAddress>>(std::vector<platform::NetAdapterAddress>{
                platform::net_ipv4_entry("lo", {127, 0, 0, 1}), platform::net_ipv4_entry("eth0", {10, 0, 0, 5})});
        });
        // The wizard's station is created after the enumeration override, so anything add_station
        // reads from the adapters already sees the fixed pair.
        add_station(*state);  // "Station 1", its local loop route and "Station 1 Output", wizard open
    }
    void TearDown() override {
        // Clearing the override keeps the fixed adapters from leaking into later tests in the same
        // process.
        platform::net_set_adapter_enumeration_for_tests(nullptr);
        PageTest::TearDown();
    }

    // Always the first channel; a test that inserts channels ahead of the station's own channel
    // makes this return the inserted one.
    ChannelProfile& channel() { return state->config.channels[0]; }
    // Indexes with guided_route_index without a bounds check, so it is only valid while that index
    // is inside output_routes.
    OutputRoute& wizard_route() { return state->config.output_routes[state->guided_route_index]; }

    // Presses and releases the mouse on an item; the items recorded are those of the frame in
    // which the click takes effect (its requests applied, its footer drawn).
    void click_in_frame(const DrawnItem& item) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f);
        // First frame only hovers: ImGui needs the item hovered before a press so that the press
        // lands on it.
        ui.frame(*state);
        io.MouseDown[0] = true;
        // Press frame; ImGui reports the click when the button is released, so this frame's items
        // are not yet the result.
        ui.frame(*state);
        io.MouseDown[0] = false;
        // Release frame: the click fires here, so the items recorded now are those of the frame
        // that applied the click's requests.
        ui.frame(*state);
        // Moving the cursor off-screen stops later frames from drawing the item as hovered.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }

    void fill_station_step() {
        ASSERT_TRUE(ui.type_text(*state, "##guided_call_sign", "KTLV"));
        ASSERT_TRUE(ui.type_text(*state, "##guided_service_provider", "Tolvane Broadcasting"));
    }
    // Returns nullopt whenever read_app_config_json yields nothing, so ASSERT_TRUE(stored) fails
    // when the settings text cannot be parsed.
    std::optional<AppConfig> stored_config() {
        auto config = read_app_config_json(read_text(settings_path()));
        if (!config) return std::nullopt;
        return *config;
    }
};

// Checks the defaults of a fresh station: PMT PID 48 appears as "0x0030" beside the field, and the
// footer stays disabled until both call sign and service provider hold text.
TEST_F(GuidedSetupTest, NewStationStartsIncompleteUntilCallSignAndProviderAreFilled) {
    ASSERT_EQ(state->current_page, Page::GuidedSetup);
    settle();
    for (const char* text : {"← Home", "Remove station", "1  Station", "2  Schedule", "3  Equipment", "4  Test",
                             "5  Go live", "Find station on FCC"}) {
        EXPECT_TRUE(ui.find(text, ItemKind::Button)) << text;
    }
    for (const char* text : {"GUIDED STATION SETUP", "New station", "Tell us which station this is",
                             "STATION IDENTIFICATION", "ENCODER AND TRANSPORT MAPPING", "0x0030", "0x0100",
                             "0x0101", "0x0001"}) {
        EXPECT_TRUE(ui.find(text, ItemKind::Label)) << text;
    }
    EXPECT_EQ(ui.find("GUIDED STATION SETUP")->colour, kOrange);
    EXPECT_EQ(ui.find("Remove station")->colour, rgb(255, 150, 150));
    EXPECT_TRUE(ui.find("New station")->bold);
    EXPECT_EQ(ui.find_id("##guided_pmt_pid")->value, "48");
    EXPECT_EQ(ui.find_id("##guided_station_timezone")->label, "Central");
    EXPECT_EQ(ui.find_id("##guided_service_type")->label, "2 — Digital television");
    EXPECT_EQ(ui.find_id("##guided_video_type")->label, "MPEG-2 (0x02)");
    EXPECT_EQ(ui.find_id("##guided_audio_type")->label, "AC-3 (0x81)");
    EXPECT_EQ(ui.find_id("##guided_broadcast_standard")->label, "ATSC 1.0");
    EXPECT_FALSE(ui.find("Find station on FCC")->enabled);
    EXPECT_FALSE(ui.find(kContinue)->enabled);
    EXPECT_EQ(ui.find(kIncomplete)->colour, kOrange);
    // The fatal ASSERT before this matters: find returns an empty optional when nothing matches,
    // and dereferencing it would crash.
    EXPECT_FALSE(ui.find("Back", ItemKind::Button)) << "no Back on the first step";

    ASSERT_TRUE(ui.type_text(*state, "##guided_call_sign", "KTLV"));
    // The call-sign field writes straight into broadcast_name on each keystroke, with no separate
    // apply step.
    EXPECT_EQ(channel().broadcast_name, "KTLV");
    EXPECT_TRUE(ui.find("KTLV", ItemKind::Label)) << "the title follows the call sign";
    // The station-lookup button needs only the call sign, while the footer also needs the
    // provider.
    EXPECT_TRUE(ui.find("Find station on FCC")->enabled);
    EXPECT_FALSE(ui.find(kContinue)->enabled);
    ASSERT_TRUE(ui.type_text(*state, "##guided_service_provider", "Tolvane Broadcasting"));
    EXPECT_TRUE(ui.find(kContinue)->enabled);
    EXPECT_FALSE(ui.find(kIncomplete));
    // Typing changes memory only; the first write of the settings file happens on the footer click
    // below.
    EXPECT_FALSE(std::filesystem::exists(settings_path())) << "typing saves nothing";

    // "Save and continue →" writes the settings file and then moves to step 1, Schedule.
    ASSERT_TRUE(ui.click(*state, kContinue));
    EXPECT_EQ(state->guided_setup_step, 1);
    const auto stored = stored_config();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->channels[0].broadcast_name, "KTLV");
    EXPECT_TRUE(ui.find("Import this station’s program schedule"));
}

// Merely showing a step never changes a stored number, and the number is shown as stored,
// also outside the editor's range: a stored 0 reads 0. Each step's completion is judged on the
// stored numbers, so the field that blocks "Save and continue →" is in view; the footer's
// Save keeps the number as stored, and the first edit brings it into the range.
TEST_F(GuidedSetupTest, StepCompletionFollowsTheStoredNumbersAsShown) {
    // One row per stored value: store mutates the fresh station before drawing, shown is the drag
    // field's text, complete is the expected footer state, saved reads the value from a config,
    // saved_value is what the footer Save must write, and edit and edited are the value set by
    // dragging and what ends up stored.
    struct Case {
        const char* what;
        std::uint8_t step;
        const char* id;
        std::function<void(ChannelProfile&, OutputRoute&)> store;
        const char* shown;
        bool complete;
        std::function<long long(const AppConfig&)> saved;
        long long saved_value;
        long long edit;
        // The range clamps the edit. PMT PID edit 5 stores 16, audio PID edit 20000 stores 8190,
        // and program number or major edit 0 stores 1.
        long long edited;  // what the edit stores
    };
    auto channel_of = [](const AppConfig& c) -> const ChannelProfile& { return c.channels[0]; };
    // The station's route is the last one added, so back() finds it in both the live and the
    // stored config.
    auto route_of = [](const AppConfig& c) -> const OutputRoute& { return c.output_routes.back(); };
    const std::vector<Case> cases = {
        {"program number 0", 0, "##guided_program_number", [](ChannelProfile& c, OutputRoute&) { c.program_number = 0; },
         "0", false, [&](const AppConfig& c) { return channel_of(c).program_number; }, 0, 0, 1},
        {"source ID 0", 0, "##guided_source_id", [](ChannelProfile& c, OutputRoute&) { c.source_id = 0; }, "0", false,
         [&](const AppConfig& c) { return channel_of(c).source_id; }, 0, 7, 7},
        {"PMT PID 0", 0, "##guided_pmt_pid", [](ChannelProfile& c, OutputRoute&) { c.pmt_pid = 0; }, "0", false,
         [&](const AppConfig& c) { return channel_of(c).pmt_pid; }, 0, 5, 16},
        {"TSID 0", 0, "##guided_tsid", [](ChannelProfile&, OutputRoute& r) { r.psip.tsid = 0; }, "0", false,
         [&](const AppConfig& c) { return route_of(c).psip.tsid; }, 0, 2, 2},
        {"major 0", 0, "##guided_major", [](ChannelProfile& c, OutputRoute&) { c.major = 0; }, "0", false,
         [&](const AppConfig& c) { return channel_of(c).major; }, 0, 0, 1},
        {"audio PID above the range", 0, "##guided_audio_pid",
         [](ChannelProfile& c, OutputRoute&) { c.audio_pid = 9000; }, "9000", false,
         [&](const AppConfig& c) { return channel_of(c).audio_pid; }, 9000, 20000, 8190},
        {"minor above the range", 0, "##guided_minor", [](ChannelProfile& c, OutputRoute&) { c.minor = 120; }, "120",
         false, [&](const AppConfig& c) { return channel_of(c).minor; }, 120, 99, 99},
        {"every number in range", 0, "##guided_pmt_pid", [](ChannelProfile&, OutputRoute&) {}, "48", true,
         [&](const AppConfig& c) { return channel_of(c).pmt_pid; }, 48, 49, 49},
        {"port 0", 2, "##guided_port", [](ChannelProfile&, OutputRoute& r) { r.port = 0; }, "0", false,
         [&](const AppConfig& c) { return route_of(c).port; }, 0, 0, 1},
        {"port in range", 2, "##guided_port", [](ChannelProfile&, OutputRoute&) {}, "1329", true,
         [&](const AppConfig& c) { return route_of(c).port; }, 1329, 5000, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing and wiping app data gives every case a fresh station and no settings file, so a
        // result cannot come from an earlier case.
        state->config.channels.clear();
        state->config.output_routes.clear();
        std::filesystem::remove_all(app_data_dir());
        add_station(*state);
        // Both required texts, a destination, an adapter and TSID 1 are set so that the baseline
        // step is complete. The "TSID 0" case shows that 0 would block it, leaving the case's own
        // value as the only possible blocker.
        channel().broadcast_name = "KTLV";
        channel().service_provider = "Tolvane Broadcasting";
        wizard_route().destination = "239.1.2.3";
        wizard_route().network_interface = "10.0.0.5";
        wizard_route().psip.tsid = 1;
        c.store(channel(), wizard_route());
        // The step is set directly rather than through the tabs, which the Tabs test shows save
        // nothing either.
        state->guided_setup_step = c.step;
        settle();
        const auto field = ui.find_id(c.id, ItemKind::DragValue);
        ASSERT_TRUE(field);
        // An out-of-range value is shown as stored (9000 reads "9000", not the clamped 8190), so
        // the operator sees the field that blocks the step.
        EXPECT_EQ(field->value, c.shown);
        EXPECT_EQ(ui.find(kContinue)->enabled, c.complete);
        EXPECT_EQ(ui.count(kIncomplete), c.complete ? 0u : 1u);

        // The footer's Save writes the config as it is; reading the value back shows that drawing
        // the editor did not clamp it.
        ASSERT_TRUE(ui.click(*state, "Save", ItemKind::Button));  // the footer's Save
        const auto stored = stored_config();
        ASSERT_TRUE(stored);
        EXPECT_EQ(c.saved(*stored), c.saved_value) << "drawing changed no stored number";

        ASSERT_TRUE(ui.set_drag_value(*state, c.id, c.edit));
        EXPECT_EQ(c.saved(state->config), c.edited) << "an edit stores a number within the range";
        // One more frame redraws the field from the new stored value before its text is compared.
        ui.frame(*state);
        EXPECT_EQ(ui.find_id(c.id, ItemKind::DragValue)->value, std::to_string(c.edited));
        // Every case ends complete, since its own field was the only thing blocking the step.
        EXPECT_TRUE(ui.find(kContinue)->enabled);
    }
}

// The hex label beside a PID follows the stored value even outside the editor's range: 0 reads
// 0x0000 and 9000 reads 0x2328. After an edit to 4097 the label reads 0x1001.
TEST_F(GuidedSetupTest, HexLabelsShowTheStoredNumber) {
    channel().video_pid = 0;
    channel().audio_pid = 9000;
    settle();
    for (const char* hex : {"0x0000", "0x2328"}) EXPECT_TRUE(ui.find(hex, ItemKind::Label)) << hex;
    ASSERT_TRUE(ui.set_drag_value(*state, "##guided_video_pid", 4097));
    EXPECT_EQ(channel().video_pid, 4097);
    EXPECT_TRUE(ui.find("0x1001", ItemKind::Label));
    EXPECT_EQ(channel().audio_pid, 9000) << "editing one field leaves the others";
}

// hex_label always gives "0x" and four upper-case, zero-padded hex digits across the whole 16-bit
// range, from 0x0000 to 0xFFFF.
TEST(StationEditors, HexLabels) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0, "0x0000"}, {1, "0x0001"}, {16, "0x0010"}, {48, "0x0030"}, {8190, "0x1FFE"}, {65535, "0xFFFF"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(hex_label(value), text);
}

// Ticking "Known" seeds rf_channel from the major number: 1 gives 2, 30 gives 30 and 80 gives 69,
// so in these cases values below 2 and above 69 land on those bounds.
TEST_F(GuidedSetupTest, KnownRfChannelStartsFromTheMajorNumber) {
    struct Case {
        std::uint16_t major;
        std::uint16_t rf;
    };
    for (const Case c : {Case{1, 2}, Case{30, 30}, Case{80, 69}}) {
        SCOPED_TRACE(c.major);
        channel().major = c.major;
        // With no RF channel the checkbox starts unticked and the RF field is not drawn at all.
        channel().rf_channel.reset();
        settle();
        EXPECT_FALSE(ui.find_id("##guided_rf_channel"));
        ASSERT_TRUE(ui.click(*state, "Known", ItemKind::Checkbox));
        ASSERT_TRUE(channel().rf_channel);
        EXPECT_EQ(*channel().rf_channel, c.rf);
        EXPECT_EQ(ui.find_id("##guided_rf_channel")->value, std::to_string(c.rf));
        EXPECT_TRUE(ui.find("Known", ItemKind::Checkbox)->selected);
        // Unticking clears the optional again rather than keeping the last number.
        ASSERT_TRUE(ui.click(*state, "Known", ItemKind::Checkbox));
        EXPECT_FALSE(channel().rf_channel);
    }
}

// Values outside a combo's list are kept as stored. The combo shows a fallback text ("Central" for
// the zone, "Reserved / custom" or "Custom stream type" for codes), and "ATSC 3.0" is shown as
// stored, but nothing is rewritten until the operator picks an entry.
TEST_F(GuidedSetupTest, ClosedComboTextsKeepUnknownStoredValues) {
    channel().station_timezone = "Europe/London";
    channel().service_type = 4;
    channel().video_stream_type = 0x01;
    channel().audio_stream_type = 0x06;
    channel().broadcast_standard = "ATSC 3.0";
    settle();
    EXPECT_EQ(ui.find_id("##guided_station_timezone")->label, "Central");
    EXPECT_EQ(ui.find_id("##guided_service_type")->label, "Reserved / custom");
    EXPECT_EQ(ui.find_id("##guided_video_type")->label, "Custom stream type");
    EXPECT_EQ(ui.find_id("##guided_audio_type")->label, "Custom stream type");
    EXPECT_EQ(ui.find_id("##guided_broadcast_standard")->label, "ATSC 3.0");
    EXPECT_EQ(channel().station_timezone, "Europe/London");
    ASSERT_TRUE(ui.choose(*state, "##guided_station_timezone", "Hawaii"));
    // A zone entry stores its zone name, so the "Hawaii" label stores "Pacific/Honolulu".
    EXPECT_EQ(channel().station_timezone, "Pacific/Honolulu");
    ASSERT_TRUE(ui.choose(*state, "##guided_audio_type", "AAC (0x0F)"));
    EXPECT_EQ(channel().audio_stream_type, 0x0F);
}

// Text fields neither truncate nor trim: 300 characters plus " Inc " with its blanks are stored
// exactly as typed.
TEST_F(GuidedSetupTest, TextFieldsKeepLongTextAsTyped) {
    const std::string long_name(300, 'x');
    settle();
    ASSERT_TRUE(ui.type_text(*state, "##guided_fcc_licensee", long_name + " Inc "));
    EXPECT_EQ(channel().fcc_licensee, long_name + " Inc ");
}

// Draws the lookup row alone. A call sign of blanks only counts as empty, the request carries the
// untrimmed call sign together with the channel's name, and a running lookup replaces the button
// with a disabled "Searching FCC..." item.
TEST(FccSearchRow, RequestCarriesTheCallSignAsTyped) {
    HeadlessUi ui;
    AppState state;
    ChannelProfile channel;
    channel.name = "Station 1";
    channel.broadcast_name = "   ";
    bool running = false;
    std::optional<FccSearchRequest> request;
    // use_drawing replaces the frame's content with this window, so only the row is drawn and
    // recorded.
    ui.use_drawing([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 820));
        ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
        draw_fcc_search_row(channel, running, request);
        ImGui::End();
    });
    ui.frame(state);
    EXPECT_FALSE(ui.find("Find station on FCC")->enabled) << "blanks are no call sign";
    channel.broadcast_name = " wxyz-dt";
    ui.frame(state);
    ASSERT_TRUE(ui.click(state, "Find station on FCC"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->channel_name, "Station 1");
    EXPECT_EQ(request->call_sign, " wxyz-dt");
    // The row only sees the running flag, so a lookup started for any station hides the button
    // here too.
    running = true;  // any lookup, whichever station started it
    ui.frame(state);
    EXPECT_FALSE(ui.find("Find station on FCC"));
    ASSERT_TRUE(ui.find("Searching FCC..."));
    EXPECT_FALSE(ui.find("Searching FCC...")->enabled);
}

// The status line shows the call sign trimmed and upper-cased (" ktlv " becomes KTLV), while the
// stored field keeps what was typed.
TEST_F(GuidedSetupTest, FindStationOnFccStartsTheLookupForTheWizardsChannel) {
    settle();
    ASSERT_TRUE(ui.type_text(*state, "##guided_call_sign", " ktlv "));
    const auto button = ui.find("Find station on FCC", ItemKind::Button);
    ASSERT_TRUE(button);
    // The status line is read in the frame of the click: the lookup job (without a web
    // service host) may end at once, and the next frame would apply its result.
    click_in_frame(*button);
    EXPECT_EQ(state->status_message, "Looking up KTLV in FCC records...");
    EXPECT_TRUE(state->fcc_lookup_task.has_value());
    EXPECT_EQ(channel().broadcast_name, " ktlv ") << "the field keeps what was typed";
    // The job ends (with its connection failure) and its result is taken within the frames.
    for (int i = 0; i < 6000 && state->fcc_lookup_task; ++i) {
        ui.frame(*state);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(state->fcc_lookup_task.has_value());
}

// "Other" is inserted first, so the station's channel moves to index 1. The selection starts at 0,
// and the import button must switch it to the wizard's channel.
TEST_F(GuidedSetupTest, ScheduleStepOpensTheImportWindowOnTheStationsChannel) {
    state->config.channels.insert(state->config.channels.begin(), test_channel("Other", 9));
    state->guided_setup_step = 1;
    state->selected_channel_index = 0;
    settle();
    // The station is named as its channel name followed by two blanks and major.minor.
    EXPECT_TRUE(ui.find("No schedule has been imported for Station 1  1.1 yet."));
    EXPECT_EQ(ui.find("No schedule has been imported for Station 1  1.1 yet.")->colour, kOrange);
    // The Schedule step never blocks the footer, even with no events.
    EXPECT_TRUE(ui.find(kContinue)->enabled) << "the schedule is optional";
    ASSERT_TRUE(ui.click(*state, "Choose schedule file"));
    EXPECT_TRUE(state->import_dialog_open);
    EXPECT_EQ(state->selected_channel_index, 1u);
    EXPECT_TRUE(ui.find("Import Broadcast Schedule", ItemKind::Window));

    // The dialog is closed by hand and one event is added, so the summary turns green with its
    // count.
    state->import_dialog_open = false;
    state->guide_events.push_back(
        test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 0), "Evening News"));
    settle();
    EXPECT_EQ(ui.find("1 events are ready for Station 1  1.1.")->colour, kGreen);
    EXPECT_TRUE(ui.find("Replace schedule", ItemKind::Button));

    std::vector<std::string> offered;
    // The stub records each suggested file name and returns no path, as a cancelled dialog would,
    // so no file is written.
    platform::set_file_dialog_for_tests([&](const platform::FileDialogRequest& request) {
        offered.push_back(request.suggested_name);
        return std::optional<std::filesystem::path>();
    });
    ASSERT_TRUE(ui.click(*state, "Download blank template..."));
    ASSERT_TRUE(ui.click(*state, "Download demo schedule..."));
    platform::set_file_dialog_for_tests(nullptr);
    // Each download button offers its own default file name, in click order.
    EXPECT_EQ(offered, (std::vector<std::string>{"Tolvane-Weekly-Schedule-Template.xlsx", "Tolvane-Demo-Schedule.xlsx"}));
}

// The adapter combo shows a placeholder until an adapter is picked. Its entries read name, address
// and kind, and picking one stores the address, not the adapter name. The footer needs both an
// adapter and a destination.
TEST_F(GuidedSetupTest, EquipmentStepSetsDestinationAdapterAndTables) {
    state->guided_setup_step = 2;
    settle();
    EXPECT_EQ(ui.find_id("##guided_interface")->label, "Select network adapter");
    EXPECT_FALSE(ui.find(kContinue)->enabled);
    ASSERT_TRUE(ui.click(*state, "Select network adapter", ItemKind::Combo));
    EXPECT_TRUE(ui.find("lo — 127.0.0.1 — Local test", ItemKind::ComboEntry));
    EXPECT_TRUE(ui.find("eth0 — 10.0.0.5 — Network", ItemKind::ComboEntry));
    ASSERT_TRUE(ui.click(*state, "lo — 127.0.0.1 — Local test", ItemKind::ComboEntry));
    EXPECT_EQ(wizard_route().network_interface, "127.0.0.1");
    ASSERT_TRUE(ui.type_text(*state, "##guided_destination", "239.1.2.3"));
    EXPECT_EQ(wizard_route().destination, "239.1.2.3");
    EXPECT_TRUE(ui.find(kContinue)->enabled);

    ASSERT_TRUE(ui.click(*state, "Guide data only — recommended", ItemKind::Selectable));
    EXPECT_TRUE(ui.find("Guide data only — recommended", ItemKind::Selectable)->selected);
    EXPECT_FALSE(ui.find("All PSIP tables", ItemKind::Selectable)->selected);
    // "Guide data only" turns STT off, and "All PSIP tables" turns STT and TVCT on, each with its
    // own advice line.
    EXPECT_FALSE(wizard_route().psip.send_stt);
    EXPECT_TRUE(ui.find("Tolvane sends guide tables while the receiving equipment keeps its channel identity and "
                        "time tables."));
    ASSERT_TRUE(ui.click(*state, "All PSIP tables", ItemKind::Selectable));
    EXPECT_TRUE(wizard_route().psip.send_stt && wizard_route().psip.send_tvct);
    EXPECT_TRUE(ui.find("Tolvane sends STT, MGT, TVCT, EIT and ETT. Disable matching tables in the receiving "
                        "equipment."));
    // None of the Equipment edits wrote the settings file.
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
}

// A run's result affects the footer only in the frame that ran it. A failed run without events
// disables that frame's footer, and the next frame is complete again. Once events exist, the step
// needs a passed run.
TEST_F(GuidedSetupTest, AnalyzerRunDecidesTheFooterOfItsFrame) {
    channel().broadcast_name = "KTLV";
    wizard_route().destination = "239.1.2.3";
    wizard_route().network_interface = "10.0.0.5";
    state->guided_setup_step = 3;

    // Without events the step is complete; a run then fails, and only its frame's footer
    // follows the failure.
    settle();
    EXPECT_TRUE(ui.find(kContinue)->enabled);
    EXPECT_TRUE(ui.find("PSIP profile: GUIDE INJECTION")) << "the configuration's template";
    const auto sentence = ui.find(
        "No schedule is loaded yet. You may test station identity output now and run the full EIT/ETT analyzer "
        "after importing the schedule.");
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->colour, rgb(235, 243, 250)) << "plain text";
    EXPECT_FALSE(sentence->bold);
    // click_in_frame keeps the items of the frame that ran the analyzer, the only frame whose
    // footer follows this run.
    click_in_frame(*ui.find("Run built-in PSIP Analyzer"));
    ASSERT_TRUE(ui.find("PSIP ANALYZER — CHECK REQUIRED"));
    EXPECT_EQ(ui.find("PSIP ANALYZER — CHECK REQUIRED")->colour, kOrange);
    std::optional<DrawnItem> fail_line;
    for (const DrawnItem& item : ui.items()) {
        // rfind with position 0 is a starts-with test, since the FAIL line continues with text
        // that depends on the run.
        if (item.label.rfind("FAIL: No imported events match ", 0) == 0) fail_line = item;
    }
    ASSERT_TRUE(fail_line) << ::testing::PrintToString(state->analyzer_report);
    EXPECT_EQ(fail_line->colour, kRed);
    EXPECT_FALSE(ui.find(kContinue)->enabled);
    // Without events the step does not depend on a run, so the footer is enabled again one frame
    // later.
    settle();
    EXPECT_TRUE(ui.find(kContinue)->enabled);

    // With events the run passes and the footer of that frame is enabled.
    state->guide_events.push_back(
        test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 0), "Evening News", "Local news"));
    settle();
    // Adding an event makes the step depend on a passed run, and no run has passed yet with
    // events.
    EXPECT_FALSE(ui.find(kContinue)->enabled) << "events need a passed run";
    EXPECT_EQ(ui.find("The built-in analyzer verifies EIT schedules and ETT program descriptions without requiring a "
                      "multiplexer, modulator, or television receiver.")
                  ->colour,
              rgb(235, 243, 250));
    click_in_frame(*ui.find("Run built-in PSIP Analyzer"));
    ASSERT_TRUE(ui.find("PSIP ANALYZER — PASSED")) << ::testing::PrintToString(state->analyzer_report);
    EXPECT_EQ(ui.find("PSIP ANALYZER — PASSED")->colour, kGreen);
    bool green_pass = false;
    for (const DrawnItem& item : ui.items()) {
        if (item.label.rfind("PASS: ", 0) == 0 && item.colour == kGreen) green_pass = true;
    }
    EXPECT_TRUE(green_pass);
    EXPECT_TRUE(ui.find(kContinue)->enabled);

    // The report belongs to the Test step of this route only.
    ASSERT_TRUE(ui.click(*state, "3  Equipment"));
    EXPECT_FALSE(ui.find("PSIP ANALYZER — PASSED"));
}

// Go live readiness needs the adapter: the heading is orange and the button disabled until
// network_interface is set. The summary shows destination:port with the default port 1329. The
// final button writes setup_completed, enables the route and opens Go Live on the wizard's route.
TEST_F(GuidedSetupTest, GoLiveStepFinishesSetupAndOpensGoLive) {
    channel().broadcast_name = "KTLV";
    wizard_route().destination = "239.1.2.3";
    state->guided_setup_step = 4;
    settle();
    EXPECT_EQ(ui.find("This station is ready")->colour, kOrange);
    EXPECT_FALSE(ui.find("Go to Start Station Output")->enabled);
    EXPECT_FALSE(ui.find(kContinue));
    EXPECT_TRUE(ui.find(kIncomplete));
    wizard_route().network_interface = "10.0.0.5";
    settle();
    EXPECT_EQ(ui.find("This station is ready")->colour, kGreen);
    EXPECT_TRUE(ui.find("KTLV 1.1 is ready for output to 239.1.2.3:1329. Add its schedule later when the template "
                        "is complete."));
    ASSERT_TRUE(ui.click(*state, "Go to Start Station Output"));
    EXPECT_EQ(state->current_page, Page::GoLive);
    EXPECT_EQ(state->go_live_route_index, state->guided_route_index);
    // Checks the raw JSON text for the exact key, spacing and value, not just the parsed flag.
    const std::string text = read_text(settings_path());
    EXPECT_NE(text.find("\"setup_completed\": true"), std::string::npos);
    const auto stored = stored_config();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->output_routes[state->go_live_route_index].enabled);
}

// The transport-test shortcut saves the route as enabled and opens Go Live but leaves
// setup_completed false.
TEST_F(GuidedSetupTest, OpenLiveTransportTestEnablesTheRouteAndGoesLiveWithoutFinishing) {
    state->guided_setup_step = 3;
    settle();
    ASSERT_TRUE(ui.click(*state, "Open live transport test"));
    EXPECT_EQ(state->current_page, Page::GoLive);
    const auto stored = stored_config();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->output_routes[state->guided_route_index].enabled);
    EXPECT_FALSE(stored->setup_completed);
}

// Tab fills: the current step is orange, later steps dark blue and earlier steps green. Jumping
// ahead saves nothing, and Back steps down one in the same frame. A step past the last one draws
// the Go live step with every tab green.
TEST_F(GuidedSetupTest, TabsOpenAnyStepWithoutSavingAndBackShowsTheEarlierFooter) {
    settle();
    EXPECT_EQ(ui.find("1  Station")->fill, kOrange);
    EXPECT_EQ(ui.find("2  Schedule")->fill, rgb(20, 48, 78));
    EXPECT_EQ(ui.find("2  Schedule")->hover_text, "Open the Schedule page");
    ASSERT_TRUE(ui.click(*state, "5  Go live"));
    EXPECT_EQ(state->guided_setup_step, 4);
    EXPECT_EQ(ui.find("1  Station")->fill, rgb(22, 104, 75));
    EXPECT_FALSE(std::filesystem::exists(settings_path()));

    // click_in_frame shows that the Test step's footer is drawn in the very frame that applied
    // Back.
    click_in_frame(*ui.find("Back"));
    EXPECT_EQ(state->guided_setup_step, 3);
    EXPECT_TRUE(ui.find(kContinue)) << "Back on Go live offers the Test step's continue in the same frame";
    EXPECT_FALSE(std::filesystem::exists(settings_path()));

    // Step 9 is past the fifth step, so its content and its all-green tabs must follow the Go live
    // step.
    state->guided_setup_step = 9;
    settle();
    EXPECT_TRUE(ui.find("This station is ready"));
    EXPECT_FALSE(ui.find(kContinue));
    for (const char* tab : {"1  Station", "2  Schedule", "3  Equipment", "4  Test", "5  Go live"}) {
        EXPECT_EQ(ui.find(tab)->fill, rgb(22, 104, 75)) << tab;
    }
}

// "Remove station" only sets pending_station_removal to the wizard's route. It is reset so no
// confirmation window opens before Home is clicked, and Home writes the settings file.
TEST_F(GuidedSetupTest, HomeSavesAndRemoveStationAsksForTheWizardsRoute) {
    settle();
    ASSERT_TRUE(ui.click(*state, "Remove station"));
    EXPECT_EQ(state->pending_station_removal, state->guided_route_index);
    state->pending_station_removal.reset();
    ASSERT_TRUE(ui.click(*state, "← Home"));
    EXPECT_EQ(state->current_page, Page::Home);
    EXPECT_TRUE(std::filesystem::exists(settings_path()));
}

// The wizard's "Remove station" asks through the same window as a Home card, and the
// confirmed removal takes the new station from both files and shows Home.
TEST_F(GuidedSetupTest, RemoveStationConfirmedInTheWindowRemovesTheWizardsStation) {
    settle();
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button));
    settle();
    ASSERT_TRUE(ui.find("Remove station?", ItemKind::Window));
    EXPECT_TRUE(ui.find("Remove Station 1 from Tolvane?"));
    // The window's own button is drawn after the wizard's header button.
    ASSERT_TRUE(ui.click(*state, "Remove station", ItemKind::Button, 1));
    EXPECT_EQ(state->current_page, Page::Home);
    EXPECT_FALSE(state->pending_station_removal);
    EXPECT_EQ(state->status_message, "Removed Station 1 from this Tolvane installation.");
    const auto stored = stored_config();
    ASSERT_TRUE(stored);
    for (const ChannelProfile& c : stored->channels) EXPECT_NE(c.name, "Station 1");
    for (const OutputRoute& r : stored->output_routes) EXPECT_NE(r.name, "Station 1 Output");
}

// An index past the last route edits the last route, and the stored index is left as it was.
TEST_F(GuidedSetupTest, RouteIndexBeyondTheLastRouteEditsTheLastRoute) {
    state->guided_route_index = 7;
    state->guided_setup_step = 2;
    settle();
    ASSERT_TRUE(ui.type_text(*state, "##guided_destination", "239.9.9.9"));
    EXPECT_EQ(state->config.output_routes.back().destination, "239.9.9.9");
    EXPECT_EQ(state->guided_route_index, 7u);
}

// With no route, no step content is drawn, but the tabs, the disabled footer and the incomplete
// hint remain. Remove asks for route 0. With a route but no channel, only the header's "New
// station" appears.
TEST_F(GuidedSetupTest, NoRouteOrNoChannelDrawsNoStep) {
    state->config.output_routes.clear();
    state->guided_route_index = 0;
    settle();
    EXPECT_FALSE(ui.find("Tell us which station this is"));
    EXPECT_FALSE(ui.find(kContinue)->enabled);
    EXPECT_TRUE(ui.find(kIncomplete));
    EXPECT_TRUE(ui.find("1  Station"));
    ASSERT_TRUE(ui.click(*state, "Remove station"));
    EXPECT_EQ(state->pending_station_removal, 0u);
    state->pending_station_removal.reset();

    state->config.channels.clear();
    state->config.output_routes.push_back(test_route("Station 1", "239.1.1.1"));
    settle();
    EXPECT_TRUE(ui.find("New station"));
    EXPECT_FALSE(ui.find("Tell us which station this is"));
}

}  // namespace
}  // namespace tolvane
