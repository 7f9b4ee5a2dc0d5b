/*
 * Draws the Home page as one card per station route, rebuilt from AppState each frame by
 * derive_card and drawn by draw_station_card. Card buttons do not change state while the cards are
 * drawn. They write a route or channel index into a HomeRequests slot, and after the loop
 * home_page passes those requests, with the handlers from home_request_handlers, to
 * apply_home_requests. The handlers switch pages, set selections, add subchannels or record a
 * pending removal. Below the cards sit the Add station button and the backup section, whose export
 * and restore run after its frame is closed.
 */
#include "pages/operations/home_page.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/backup_actions.h"
#include "config/text.h"
#include "main/colours.h"
#include "main/fonts.h"
#include "main/input_widgets.h"
#include "main/page_frame.h"
#include "main/page_requests.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/setup/station_operations.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// What a card shows, derived anew every frame from one output route.
struct StationCard {
    std::uint64_t route_index = 0;
    // Index into channels of the profile named by route.channel_name. It is empty when no name
    // matches, which hides Add subchannel and leaves the identity unready.
    std::optional<std::size_t> linked_channel;
    std::string title;
    std::string detail;
    // Display names of every channel sharing the linked profile's identity key. More than one of
    // them shows the services line and the Manage subchannels button.
    std::vector<std::string> included_services;
    std::uint64_t event_count = 0;
    bool identity_ready = false;
    bool equipment_connected = false;
    bool ready = false;
    bool on_air = false;
};

// Indexes output_routes without a bounds check, so index must be a valid route. Events are counted
// over every channel name with the same identity key, so a station's subchannel events are
// included.
StationCard derive_card(const AppState& state, std::uint64_t index) {
    const auto& channels = state.config.channels;
    const OutputRoute& route = state.config.output_routes[index];
    StationCard card;
    card.route_index = index;
    card.linked_channel = find_channel_by_name(channels, route.channel_name);
    if (card.linked_channel) {
        const ChannelProfile& linked = channels[*card.linked_channel];
        const std::string key = channel_identity_key(linked);
        const std::set<std::string> names = channel_names_for_key(channels, key);
        card.event_count = static_cast<std::uint64_t>(
            std::count_if(state.guide_events.begin(), state.guide_events.end(),
                          [&](const ScheduleEvent& e) { return names.count(e.channel) > 0; }));
        card.included_services = station_channel_display_names(channels, key);
        card.identity_ready = linked.major != 0 && !is_blank(linked.broadcast_name);
        card.title = std::string(channel_display_name(linked)) + "  " + std::to_string(linked.major) + "." +
                     std::to_string(linked.minor);
    } else {
        card.title = route.name;
    }
    // An empty destination with port 0 gives "0 guide events  •  No destination:0".
    card.detail = std::to_string(card.event_count) + " guide events  •  " +
                  (route.destination.empty() ? std::string("No destination") : route.destination) + ":" +
                  std::to_string(route.port);
    // All three of destination, a nonzero port and network interface must be set. The destination
    // is tested with is_blank here but with empty() in the detail line, so a whitespace-only
    // destination is printed but counts as not connected.
    card.equipment_connected =
        !is_blank(route.destination) && route.port != 0 && !is_blank(route.network_interface);
    card.ready = card.identity_ready && card.equipment_connected;
    const auto running = state.running_outputs.find(index);
    card.on_air = running != state.running_outputs.end() && running->second.handle.stats->running.load();
    return card;
}

// Puts the separator only between parts; an empty list gives "".
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// Pressing the button writes value into the HomeRequests optional that slot points to. hover is an
// optional tooltip.
struct ActionButton {
    const char* label;
    ui::ButtonStyle style;
    std::optional<std::uint64_t>* slot;
    std::uint64_t value;
    const char* hover = nullptr;
};

void draw_station_card(const StationCard& card, HomeRequests& requests) {
    const float small = text_style_size(TextStyle::Body);
    begin_section_frame();
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + ImGui::CalcItemWidth();

    // Header: three lines on the left, the status chip at the right edge.
    ImGui::BeginGroup();
    ui::label(card.title, {scaled_font_size(20.0f), true, 0});
    ui::label(card.detail, {small, false, ui::kGreyBlue});
    if (card.included_services.size() >= 2) {
        ui::wrapped_label("Included services: " + join(card.included_services, "  •  "),
                          {small, false, ui::kGreyBlue});
    }
    ImGui::EndGroup();
    const ImVec2 header_min = ImGui::GetItemRectMin();
    const ImVec2 header_max = ImGui::GetItemRectMax();
    // On air takes precedence over ready, and ready over setup needed.
    const char* chip = card.on_air ? "● ON AIR" : card.ready ? "● READY" : "● SETUP NEEDED";
    const ImU32 chip_colour = card.on_air || card.ready ? ui::kGreen : ui::kOrange;
    const float chip_size = text_style_size(TextStyle::Body);
    ImVec2 chip_extent;
    {
        ScopedFont font(FontFace::Bold, chip_size);
        chip_extent = ImGui::CalcTextSize(chip);
    }
    // Centres the chip on the header group at the right edge. For example, a header spanning y
    // 100..160 with a 20-high chip gives y = (100 + 160 - 20) / 2 = 120.
    ImGui::SetCursorScreenPos(ImVec2(right - chip_extent.x, (header_min.y + header_max.y - chip_extent.y) * 0.5f));
    ui::label(chip, {chip_size, true, chip_colour});
    // Continues below whichever is lower, the header group or the chip.
    ImGui::SetCursorScreenPos(ImVec2(left, std::max(header_max.y, ImGui::GetItemRectMax().y) +
                                               ImGui::GetStyle().ItemSpacing.y));
    section_separator();

    // Readiness checklist.
    if (card.identity_ready) {
        ui::label("✓ Station identity", {small, false, ui::kGreen});
    } else {
        ui::label("○ Station identity", {small, false, ui::kOrange});
    }
    if (card.event_count != 0) {
        ui::label("✓ " + std::to_string(card.event_count) + " guide events", {small, false, ui::kGreen});
    } else {
        ui::label("○ Schedule optional — add later", {small, false, ui::kGreyBlue});
    }
    if (card.equipment_connected) {
        ui::label("✓ Equipment connected", {small, false, ui::kGreen});
    } else {
        ui::label("○ Connect equipment", {small, false, ui::kOrange});
    }
    ui::add_space(6.0f);

    // Action row, filled from the right edge towards the left.
    std::vector<ActionButton> buttons;
    // Go Live is enabled only when ready, including its View running output form. Buttons are
    // listed in right-to-left order, so the first pushed ends up at the right edge.
    ui::ButtonStyle go_live;
    go_live.enabled = card.ready;
    buttons.push_back({card.on_air ? "View running output" : "Go Live", go_live, &requests.go_live, card.route_index});
    buttons.push_back({card.ready ? "Manage station" : "Continue setup", {}, &requests.set_up_station, card.route_index});
    if (card.included_services.size() > 1) {
        buttons.push_back({"Manage subchannels", {}, &requests.manage_subchannels, card.route_index,
                           "Edit subchannel identity, guide, program numbers, source IDs, and PIDs."});
    }
    if (card.linked_channel) {
        // Posts the channel index rather than the route index, since add_subchannel takes a
        // channel.
        buttons.push_back({"+ Add subchannel", {}, &requests.add_subchannel, *card.linked_channel});
    }
    ui::ButtonStyle remove;
    remove.text_colour = ui::kRemoveText;
    // Removal is disabled while the station is on air.
    remove.enabled = !card.on_air;
    buttons.push_back({"Remove station", remove, &requests.remove_station, card.route_index});

    const float row_y = ImGui::GetCursorScreenPos().y;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float x = right;
    float bottom = row_y;
    // Each button is placed by subtracting its width, then the spacing. For example, right = 800,
    // widths 100 and 80 and spacing 8 put the buttons at x 700 and 612.
    for (const ActionButton& action : buttons) {
        const ImVec2 extent = ui::button_size(action.label, action.style);
        x -= extent.x;
        ImGui::SetCursorScreenPos(ImVec2(x, row_y));
        if (ui::button(action.label, action.style)) *action.slot = action.value;
        if (action.hover) ui::hover_text(action.hover);
        bottom = std::max(bottom, ImGui::GetItemRectMax().y);
        x -= spacing;
    }
    ImGui::SetCursorScreenPos(ImVec2(left, bottom));
    // Submits an empty item at the moved cursor, so the frame's content reaches the bottom of the
    // button row before end_section_frame.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    end_section_frame();
}

// Prefers the channel find_channel_by_key returns for the linked profile's key and name, and falls
// back to the linked profile. A bad route index or an unlinked route leaves the selection alone
// but still opens the Subchannels page.
void manage_subchannels(AppState& state, std::uint64_t route_index) {
    const auto& channels = state.config.channels;
    if (route_index < state.config.output_routes.size()) {
        const std::string& linked = state.config.output_routes[route_index].channel_name;
        if (const auto first = find_channel_by_name(channels, linked)) {
            const std::string key = channel_identity_key(channels[*first]);
            const auto other = find_channel_by_key(channels, key, linked);
            state.selected_channel_index = other ? *other : *first;
        }
    }
    state.current_page = Page::Subchannels;
}

HomeRequestHandlers home_request_handlers() {
    HomeRequestHandlers handlers;
    handlers.add_subchannel = [](AppState& state, std::uint64_t channel) { add_subchannel(state, channel); };
    handlers.manage_subchannels = manage_subchannels;
    // Restarts guided setup at step 0 for the chosen route.
    handlers.set_up_station = [](AppState& state, std::uint64_t route) {
        state.guided_route_index = route;
        state.guided_setup_step = 0;
        state.current_page = Page::GuidedSetup;
    };
    handlers.go_live = [](AppState& state, std::uint64_t route) {
        state.go_live_route_index = route;
        state.current_page = Page::GoLive;
    };
    // Only records the pending removal; no route is removed here.
    handlers.remove_station = [](AppState& state, std::uint64_t route) { state.pending_station_removal = route; };
    return handlers;
}

// Export and restore open their file dialogs once the section is drawn.
void home_backup_section(AppState& state) {
    // The presses are stored and acted on after end_section_frame, outside the section frame.
    bool export_backup = false;
    bool restore_backup = false;
    begin_section_frame();
    export_backup = ui::button("Export backup");
    ImGui::SameLine();
    restore_backup = ui::button("Restore backup");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::label("Backups include every station, schedule, route, and program description.",
              {text_style_size(TextStyle::Body), false, ui::kGreyBlue});
    end_section_frame();
    if (export_backup) export_configuration_backup(state);
    if (restore_backup) restore_configuration_backup(state);
}

}  // namespace

void home_page(AppState& state) {
    draw_page_header({"STATION OPERATIONS", 10.0f, "Home", 30.0f,
                      "Set up a station, connect its schedule, test the signal, and take it live."});
    ui::add_space(12.0f);

    // Fresh each frame, so a press is handled in the frame it happens. Because requests are
    // applied after the loop, no card drawn this frame sees their changes.
    HomeRequests requests;
    for (const std::uint64_t index : station_route_indices(state.config.output_routes)) {
        // Scopes the card widgets by route index, because every card reuses the same button
        // labels.
        ImGui::PushID(static_cast<int>(index));
        draw_station_card(derive_card(state, index), requests);
        ImGui::PopID();
        ui::add_space(9.0f);
    }
    apply_home_requests(state, requests, home_request_handlers());

    if (ui::button("+ Add a station")) add_station(state);
    ui::add_space(14.0f);
    home_backup_section(state);
}

}  // namespace tolvane
