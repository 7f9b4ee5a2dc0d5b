/*
 * Draws a five-step setup wizard for one station: identity, schedule, equipment, test and go live.
 * Each frame, guided_setup_page resolves the current route and channel into a Wizard, draws the
 * header and step tabs, then draws the body for state.guided_setup_step, which returns whether
 * that step's required information is complete. Step bodies record clicks in GuidedSetupRequests,
 * and apply_guided_setup_requests carries them out after drawing. The footer's Save and continue
 * button is enabled only for a complete step. Tabs, Back and continue change only
 * state.guided_setup_step; the Home button and continue also save settings through the shell
 * service.
 */
#include "pages/setup/guided_setup_page.h"

#include <imgui.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/channel_profile.h"
#include "config/text.h"
#include "live/interface_list.h"
#include "main/colours.h"
#include "main/input_widgets.h"
#include "main/item_recorder.h"
#include "main/page_frame.h"
#include "main/page_requests.h"
#include "main/shell_services.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/setup/psip_profiles.h"
#include "pages/setup/station_editors.h"
#include "pages/setup/value_lists.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// These step numbers match the switch in guided_setup_page and the order of kStepNames.
constexpr std::uint8_t kStepStation = 0;
constexpr std::uint8_t kStepTest = 3;
constexpr std::uint8_t kStepGoLive = 4;
const char* const kStepNames[5] = {"Station", "Schedule", "Equipment", "Test", "Go live"};

// Settings are saved only when a save handler is registered; otherwise this call does nothing.
void save_settings_now(AppState& state) {
    if (const auto& save = shell_services().save_settings) save(state);
}

void heading(const std::string& text, float size, ImU32 colour = 0) {
    ui::wrapped_label(text, {scaled_font_size(size), true, colour});
}

void note(const std::string& text) { ui::wrapped_label(text, {0.0f, false, ui::kGreyBlue}); }

// What the step bodies work on in one drawing.
struct Wizard {
    std::uint64_t route_index = 0;
    OutputRoute* route = nullptr;      // absent when there are no routes
    ChannelProfile* channel = nullptr;  // absent when there are no channels
    // Empty when guided_setup_channel_index finds no channel; channel is set only when this has a
    // value.
    std::optional<std::uint64_t> channel_index;
    std::size_t event_count = 0;
    std::string station_label;
    std::vector<InterfaceAddress> interfaces;
};

// Counts guide events whose channel name equals the route's guide_channel, so events for that name
// are counted whichever profile they belong to.
std::size_t station_event_count(const AppState& state, const OutputRoute& route) {
    std::size_t n = 0;
    for (const ScheduleEvent& event : state.guide_events) {
        if (event.channel == route.guide_channel) ++n;
    }
    return n;
}

// For example, major 7 and minor 2 give "7.2".
std::string numbers_label(const ChannelProfile& channel) {
    return std::to_string(channel.major) + "." + std::to_string(channel.minor);
}

std::string title_of(const Wizard& wizard) {
    if (!wizard.channel || wizard.channel->broadcast_name.empty()) return "New station";
    return wizard.channel->broadcast_name;
}

// ---- Header and tabs ------------------------------------------------------------------

void draw_remove_station_button(const std::map<std::uint64_t, RunningOutput>& running_outputs,
                                std::optional<std::uint64_t>& pending_station_removal, std::uint64_t route_index) {
    // The station counts as on air only when a running entry exists for this route, it has stats
    // and its running flag is set. The button is disabled then. A click only records the route
    // index in pending_station_removal; nothing is removed in this function.
    const auto running = running_outputs.find(route_index);
    const bool on_air = running != running_outputs.end() && running->second.handle.stats &&
                        running->second.handle.stats->running.load();
    if (ui::button("Remove station", {0.0f, false, ui::kRemoveText, 0, !on_air})) {
        pending_station_removal = route_index;
    }
}

void guided_setup_header(AppState& state, std::uint64_t route_index) {
    // The Home button saves settings before it changes the page, so edits made in the wizard are
    // written when leaving.
    if (ui::button("\xE2\x86\x90 Home")) {
        save_settings_now(state);
        state.current_page = Page::Home;
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::label("GUIDED STATION SETUP", {scaled_font_size(10.0f), true, ui::kOrange});
    ImGui::SameLine();
    draw_remove_station_button(state.running_outputs, state.pending_station_removal, route_index);
}

struct TabColours {
    ImU32 fill, stroke, text;
};

// The hovered and active colours equal the fill, so a tab does not change colour under the mouse.
// Its size is at least 118 × 34 scaled, or the text plus frame padding if that is larger. The
// button's rectangle, text and colours are passed to record_item. The pops match the two style
// vars and five colours pushed above.
bool tab_button(const std::string& text, const std::string& hover, float ui_scale, const TabColours& colours) {
    ScopedFont font(FontFace::Bold, text_style_size(TextStyle::Button));
    ImGui::PushStyleColor(ImGuiCol_Button, colours.fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colours.fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colours.fill);
    ImGui::PushStyleColor(ImGuiCol_Border, colours.stroke);
    ImGui::PushStyleColor(ImGuiCol_Text, colours.text);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    const ImVec2 text_size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 size(std::max(118.0f * ui_scale, text_size.x + 2 * padding.x),
                      std::max(34.0f * ui_scale, text_size.y + 2 * padding.y));
    const bool clicked = ImGui::Button(text.c_str(), size);
    DrawnItem item;
    item.kind = ItemKind::Button;
    item.label = visible_label(text.c_str());
    item.id = text;
    item.min = ImGui::GetItemRectMin();
    item.max = ImGui::GetItemRectMax();
    item.bold = true;
    item.font_size = ImGui::GetFontSize();
    item.colour = colours.text;
    item.fill = colours.fill;
    record_item(std::move(item));
    ui::hover_text(hover);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    return clicked;
}

// The current step is drawn orange, earlier steps green and later steps blue. Returns the clicked
// step, or an empty optional when no tab was clicked.
std::optional<std::uint8_t> guided_setup_tabs(float ui_scale, std::uint8_t current) {
    std::optional<std::uint8_t> clicked;
    for (std::uint8_t step = 0; step < 5; ++step) {
        const TabColours colours = step == current ? TabColours{ui::rgb(255, 132, 0), ui::rgb(255, 178, 86), ui::kWhite}
                                   : step < current ? TabColours{ui::rgb(22, 104, 75), ui::kGreen, ui::kWhite}
                                                    : TabColours{ui::rgb(20, 48, 78), ui::rgb(38, 78, 113), ui::kText};
        const std::string text = std::to_string(step + 1) + "  " + kStepNames[step];
        if (step > 0) ImGui::SameLine();
        // Wrap to a new row when the tab would not fit.
        if (step > 0 && ImGui::GetContentRegionAvail().x < 118.0f * ui_scale) ImGui::NewLine();
        if (tab_button(text, std::string("Open the ") + kStepNames[step] + " page", ui_scale, colours)) clicked = step;
        if (step < 4) {
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            ui::label("\xE2\x86\x92", {0.0f, false, ui::kGreyBlue});
        }
    }
    return clicked;
}

// ---- Steps ----------------------------------------------------------------------------

bool guided_identity_step(AppState& state, Wizard& wizard, GuidedSetupRequests& requests) {
    heading("Tell us which station this is", 20.0f);
    note("Enter the station identity and copy the transport values from the encoder or multiplexer. PIDs are "
         "shown in decimal and hexadecimal.");
    ui::add_space(10.0f);
    ui::label("STATION IDENTIFICATION", {scaled_font_size(10.0f), true, ui::kOrange});
    draw_identity_grid(*wizard.channel, wizard.route->psip.tsid, state.fcc_lookup_task.has_value(),
                       requests.fcc_lookup);
    ui::add_space(14.0f);
    ui::label("ENCODER AND TRANSPORT MAPPING", {scaled_font_size(10.0f), true, ui::kOrange});
    draw_transport_grid(*wizard.channel);
    return station_identity_complete(*wizard.channel, wizard.route->psip.tsid);
}

void draw_schedule_file_buttons(std::size_t event_count, bool& import_window, const std::string& station_label) {
    if (ui::button(event_count > 0 ? "Replace schedule" : "Choose schedule file")) import_window = true;
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::label("Updates the guide for " + station_label, {0.0f, false, ui::kGreyBlue});
}

void draw_template_downloads(bool& template_workbook, bool& demo_workbook) {
    if (ui::button("Download blank template...")) template_workbook = true;
    ImGui::SameLine();
    if (ui::button("Download demo schedule...")) demo_workbook = true;
}

// Always returns true: the schedule is optional, so this step never blocks continuing.
bool guided_schedule_step(Wizard& wizard, GuidedSetupRequests& requests) {
    heading("Import this station\xE2\x80\x99s program schedule", 20.0f);
    if (wizard.event_count > 0) {
        ui::wrapped_label(std::to_string(wizard.event_count) + " events are ready for " + wizard.station_label + ".",
                          {0.0f, false, ui::kGreen});
    } else {
        ui::wrapped_label("No schedule has been imported for " + wizard.station_label + " yet.",
                          {0.0f, false, ui::kOrange});
    }
    ui::add_space(8.0f);
    draw_schedule_file_buttons(wizard.event_count, requests.import_window, wizard.station_label);
    ui::add_space(8.0f);
    note(wizard.event_count > 0
             ? "Download a blank schedule for editing or the completed demo schedule for another import test."
             : "The schedule is optional. Download the blank template for your own guide or the demo schedule for "
               "an immediate import test.");
    draw_template_downloads(requests.template_workbook, requests.demo_workbook);
    return true;
}

void draw_destination_row(std::string& destination, std::uint16_t& port) {
    ImGui::AlignTextToFramePadding();
    ui::label("Destination IP");
    ImGui::SameLine();
    ui::text_field("##guided_destination", &destination, "239.255.0.1", {220.0f});
    ImGui::SameLine();
    ui::label("Port");
    ImGui::SameLine();
    // The port can be dragged only between 1 and 65535.
    ui::drag_value("##guided_port", &port, std::uint16_t{1}, std::uint16_t{65535}, {110.0f});
}

void draw_interface_combo(std::string& network_interface, const std::vector<InterfaceAddress>& interfaces) {
    ImGui::AlignTextToFramePadding();
    ui::label("Send from");
    ImGui::SameLine();
    choice_combo("##guided_interface", interface_closed_text(network_interface), interface_choices(interfaces),
                 &network_interface, {340.0f});
}

bool choice_button(const char* text, bool selected) {
    const ImVec2 size(ImGui::CalcTextSize(text).x + 2 * ImGui::GetStyle().FramePadding.x, interaction_size().y);
    return ui::selectable(text, text, selected, {0.0f, false, 0, size});
}

// The button whose profile matches classify_psip_profile is shown as selected; when neither
// profile matches, neither button is. A click applies that profile's settings to psip.
void draw_guided_output_choice(PsipSettings& psip) {
    if (choice_button("Guide data only \xE2\x80\x94 recommended",
                      classify_psip_profile(psip) == PsipProfile::GuideInjection)) {
        apply_psip_profile(psip, PsipProfile::GuideInjection);
    }
    ImGui::SameLine();
    if (choice_button("All PSIP tables", classify_psip_profile(psip) == PsipProfile::FullPsipControl)) {
        apply_psip_profile(psip, PsipProfile::FullPsipControl);
    }
}

bool guided_equipment_step(Wizard& wizard) {
    OutputRoute& route = *wizard.route;
    heading("Connect the station equipment", 20.0f);
    note("Enter the receiving equipment\xE2\x80\x99s IP address and port.");
    draw_destination_row(route.destination, route.port);
    draw_interface_combo(route.network_interface, wizard.interfaces);
    section_separator();
    ui::label("What should Tolvane provide?", {0.0f, true, 0});
    draw_guided_output_choice(route.psip);
    const PsipSettings& p = route.psip;
    // "All" holds only when all five table flags are set; any other mix shows the guide-tables
    // text.
    const bool all = p.send_stt && p.send_mgt && p.send_tvct && p.send_eit && p.ett_enabled;
    ui::wrapped_label(all ? "Tolvane sends STT, MGT, TVCT, EIT and ETT. Disable matching tables in the receiving "
                            "equipment."
                          : "Tolvane sends guide tables while the receiving equipment keeps its channel identity "
                            "and time tables.",
                      {text_style_size(TextStyle::Small), false, 0});
    // The step is complete when the destination and interface are not blank and the port is not 0.
    return !is_blank(route.destination) && route.port != 0 && !is_blank(route.network_interface);
}

void draw_psip_test_buttons(bool& analyzer_run, bool& route_enabled, bool& go_live) {
    if (ui::button("Run built-in PSIP Analyzer")) analyzer_run = true;
    ImGui::SameLine();
    // Opening the live test enables the route as well as requesting go_live, so the route is
    // already enabled when the request is applied.
    if (ui::button("Open live transport test")) {
        route_enabled = true;
        go_live = true;
    }
}

bool guided_psip_test_step(const AppState& state, Wizard& wizard, GuidedSetupRequests& requests) {
    const ChannelProfile& channel = *wizard.channel;
    OutputRoute& route = *wizard.route;
    const std::string display(channel_display_name(channel));
    heading("Test the PSIP before going live", 20.0f);
    ui::wrapped_label(wizard.event_count > 0
                          ? "The built-in analyzer verifies EIT schedules and ETT program descriptions without "
                            "requiring a multiplexer, modulator, or television receiver."
                          : "No schedule is loaded yet. You may test station identity output now and run the full "
                            "EIT/ETT analyzer after importing the schedule.");
    section_separator();
    ui::label("Station: " + display + "  " + numbers_label(channel));
    ui::label("Schedule: " + std::to_string(wizard.event_count) + " events for " + display);
    ui::label("Destination: " + route.destination + ":" + std::to_string(route.port));
    ui::label("PSIP profile: " + std::string(psip_profile_text(classify_psip_profile(route.psip))));
    draw_psip_test_buttons(requests.analyzer_run, route.enabled, requests.go_live);
    // Without a schedule the test step is complete. With one, the analyzer must have passed for
    // this same route.
    if (wizard.event_count == 0) return true;
    return state.analyzer_passed && state.analyzer_route == wizard.route_index;
}

bool guided_ready_step(Wizard& wizard, GuidedSetupRequests& requests) {
    const ChannelProfile& channel = *wizard.channel;
    OutputRoute& route = *wizard.route;
    // Only non-empty values are checked for the broadcast name, destination and interface; the
    // port is not checked here.
    const bool complete =
        !channel.broadcast_name.empty() && !route.destination.empty() && !route.network_interface.empty();
    heading("This station is ready", 22.0f, complete ? ui::kGreen : ui::kOrange);
    const std::string display(channel_display_name(channel));
    const std::string target = route.destination + ":" + std::to_string(route.port);
    if (wizard.event_count > 0) {
        ui::wrapped_label(display + " " + numbers_label(channel) + " will send " + std::to_string(wizard.event_count) +
                          " guide events to " + target + ".");
    } else {
        ui::wrapped_label(display + " " + numbers_label(channel) + " is ready for output to " + target +
                          ". Add its schedule later when the template is complete.");
    }
    ui::add_space(10.0f);
    // The button is enabled only when the step is complete. It enables the route and records the
    // request to finish setup; the request is carried out after drawing.
    if (ui::button("Go to Start Station Output", {0.0f, false, 0, 0, complete})) {
        route.enabled = true;
        requests.finish_setup_and_go_live = true;
    }
    return complete;
}

void guided_setup_footer(AppState& state, bool complete) {
    // Back is hidden on the first step, so the step number never goes below 0.
    if (state.guided_setup_step != kStepStation) {
        if (ui::button("Back")) --state.guided_setup_step;
        ImGui::SameLine();
    }
    // Continue is drawn only for steps up to Test; the last step relies on the ready step's own
    // button.
    if (state.guided_setup_step <= kStepTest) {
        if (ui::button("Save and continue \xE2\x86\x92", {0.0f, false, 0, 0, complete})) {
            // The step advances whatever the save reports; a failure stays in the status line.
            save_settings_now(state);
            ++state.guided_setup_step;
        }
        ImGui::SameLine();
    }
    if (!complete) {
        ImGui::AlignTextToFramePadding();
        ui::label("Complete the required information to continue.", {0.0f, false, ui::kOrange});
    } else {
        // Ends the button row that the SameLine calls above left open.
        ImGui::NewLine();
    }
}

}  // namespace

void draw_analyzer_result(const std::vector<std::string>& analyzer_report, bool analyzer_passed) {
    ui::label(analyzer_passed ? "PSIP ANALYZER \xE2\x80\x94 PASSED" : "PSIP ANALYZER \xE2\x80\x94 CHECK REQUIRED",
              {text_style_size(TextStyle::Heading), true, analyzer_passed ? ui::kGreen : ui::kOrange});
    section_separator();
    for (const std::string& line : analyzer_report) {
        // Only the first four characters choose the colour; a line shorter than that, or with any
        // other prefix, is drawn in the plain text colour.
        const std::string_view head = std::string_view(line).substr(0, 4);
        const ImU32 colour = head == "FAIL"   ? ui::kRed
                             : head == "PASS" ? ui::kGreen
                             : head == "WARN" ? ui::kOrange
                                              : ui::kText;
        ui::wrapped_label(line, {text_style_size(TextStyle::Monospace), false, colour, true});
    }
}

void guided_setup_page(AppState& state) {
    Wizard wizard;
    auto& routes = state.config.output_routes;
    // The route pointer is set only when routes exist; the index from guided_setup_route_index is
    // used unchecked for that lookup.
    wizard.route_index = guided_setup_route_index(state);
    if (!routes.empty()) wizard.route = &routes[wizard.route_index];
    wizard.channel_index = guided_setup_channel_index(state);
    if (wizard.channel_index) wizard.channel = &state.config.channels[*wizard.channel_index];

    guided_setup_header(state, wizard.route_index);
    draw_page_header({"", 0.0f, title_of(wizard), 28.0f, ""});
    // A tab click takes effect before the body is drawn, so the chosen step's page appears in the
    // same frame.
    if (const auto step = guided_setup_tabs(state.ui_scale, state.guided_setup_step)) state.guided_setup_step = *step;
    ui::add_space(12.0f);
    wizard.interfaces = list_ipv4_interfaces();

    GuidedSetupRequests requests;
    bool complete = false;
    // The body is drawn only when both a route and a channel exist. Otherwise complete stays false
    // and the continue button is disabled.
    if (wizard.route && wizard.channel) {
        wizard.event_count = station_event_count(state, *wizard.route);
        wizard.station_label = std::string(channel_display_name(*wizard.channel)) + "  " + numbers_label(*wizard.channel);
        begin_section_frame();
        // Any value above 3, not only 4, draws the ready step.
        switch (state.guided_setup_step) {
            case 0: complete = guided_identity_step(state, wizard, requests); break;
            case 1: complete = guided_schedule_step(wizard, requests); break;
            case 2: complete = guided_equipment_step(wizard); break;
            case 3: complete = guided_psip_test_step(state, wizard, requests); break;
            default: complete = guided_ready_step(wizard, requests); break;
        }
        end_section_frame();
    }

    GuidedSetupRequestHandlers handlers;  // the FCC search row's request starts the lookup
    // complete is captured by reference, so when an analyzer run finishes during the apply call,
    // the footer's enable follows its result in this frame.
    handlers.analyzer_finished = [&complete](AppState&, bool passed) { complete = passed; };
    apply_guided_setup_requests(state, requests, handlers);

    // The report is shown only on the Test step, only for the route it was run on, and only when
    // it is not empty.
    if (state.guided_setup_step == kStepTest && state.analyzer_route == wizard.route_index &&
        !state.analyzer_report.empty()) {
        ui::add_space(10.0f);
        begin_section_frame();
        draw_analyzer_result(state.analyzer_report, state.analyzer_passed);
        end_section_frame();
    }
    ui::add_space(12.0f);
    guided_setup_footer(state, complete);
}

}  // namespace tolvane
