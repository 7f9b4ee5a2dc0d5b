/*
 * Draws the Manage subchannels page once per frame. First, station_view takes a snapshot from the
 * config and guide events: the selected station's profile indices, its main channel, and event
 * counts per channel name. Every drawing step below reads that snapshot. A station is the set of
 * profiles that share the selected profile's channel_identity_key, and its main channel is the
 * first of them whose name is linked to a route other than the local loop. Each profile's editors
 * write straight into its ChannelProfile. Button presses are only recorded in a
 * SubchannelsRequests and applied after every section is drawn, while the section loop still walks
 * the snapshot's indices.
 */
#include "pages/setup/manage_subchannels_page.h"

#include <imgui.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/channel_profile.h"
#include "config/save.h"
#include "main/colours.h"
#include "main/input_widgets.h"
#include "main/page_frame.h"
#include "main/page_requests.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/setup/saved_change.h"
#include "pages/setup/station_operations.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// What one drawing of the page works from.
struct StationView {
    // Names of channels linked to a route other than the local loop; a profile whose name is in
    // this set is drawn as a main station and has no Remove button.
    std::set<std::string> external_names;
    // Guide events per channel name; a name with no events has no entry, so readers use find and
    // treat a miss as zero.
    std::map<std::string, std::size_t> event_counts;
    // Indices into config.channels of every profile with the selected profile's identity key, in
    // ascending order; empty when there are no channels.
    std::vector<std::uint64_t> station_channel_indices;
    // The first of those indices whose profile is a main channel, or empty when none is; the Add
    // subchannel button and the post-removal selection both depend on it.
    std::optional<std::uint64_t> main_index;
};

// Selector and section text: a profile with display name KXYZ, major 7 and minor 2 gives "KXYZ
// 7.2", with two spaces before the number.
std::string profile_label(const ChannelProfile& profile) {
    return std::string(channel_display_name(profile)) + "  " + std::to_string(profile.major) + "." +
           std::to_string(profile.minor);
}

// A selected_channel_index past the end falls back to the first channel, so a stale index still
// shows a station instead of an empty page.
StationView station_view(const AppState& state) {
    StationView view;
    view.external_names = external_route_names(state.config.output_routes);
    // operator[] creates a zero entry and then increments it, so events on A, A, B give {A: 2, B:
    // 1}.
    for (const ScheduleEvent& event : state.guide_events) ++view.event_counts[event.channel];
    const auto& channels = state.config.channels;
    std::optional<std::string> key;
    if (state.selected_channel_index < channels.size()) {
        key = channel_identity_key(channels[state.selected_channel_index]);
    } else if (!channels.empty()) {
        key = channel_identity_key(channels.front());
    }
    // Only reached with no channels at all: the view keeps no indices and no main index, so the
    // page draws no sections and no Add button.
    if (!key) return view;
    // Every profile is compared against the key, so the station's profiles need not be adjacent in
    // the list.
    for (std::uint64_t i = 0; i < channels.size(); ++i) {
        if (channel_identity_key(channels[i]) == *key) view.station_channel_indices.push_back(i);
    }
    view.main_index = find_selected_name(channels, view.station_channel_indices, view.external_names);
    return view;
}

// Opens a table row, writes the label in the first cell and leaves the cursor in the second, so
// the caller's next widget becomes that row's editor.
void grid_label(const char* text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::label(text);
    ImGui::TableNextColumn();
}

void tip(const AppState& state, const char* text) {
    if (state.config.show_tips) ui::hover_text(text);
}

// The closed text is the current station's main-channel label, or "Select a station" when it has
// none. The list marks the entry whose profile index equals selected_channel_index; with a
// subchannel selected, no entry is marked. Choosing an entry stores its profile index, and the
// next frame's station_view rebuilds the station from it.
void draw_station_selector(AppState& state, const StationView& view) {
    ImGui::AlignTextToFramePadding();
    ui::label("Station output");
    ImGui::SameLine();
    const auto entries = station_selector_entries(state.config.channels, view.external_names);
    std::string closed = "Select a station";
    for (const std::uint64_t i : view.station_channel_indices) {
        if (view.external_names.count(state.config.channels[i].name)) {
            closed = profile_label(state.config.channels[i]);
            break;
        }
    }
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        labels.push_back(entries[n].second);
        if (entries[n].first == state.selected_channel_index) selected = n;
    }
    if (const auto chosen = ui::combo("##subchannel_station_selector", closed, labels, selected, {360.0f})) {
        state.selected_channel_index = entries[*chosen].first;
    }
    ImGui::SameLine();
    // Settings are saved before leaving for Home; the save result is not checked here.
    if (ui::button("\xE2\x86\x90 Home")) {
        save_settings(state);
        state.current_page = Page::Home;
    }
}

void draw_subchannel_row(const ChannelProfile& profile, bool main_station) {
    ui::label(main_station ? "MAIN STATION" : "SUBCHANNEL",
              {scaled_font_size(10.0f), true, main_station ? ui::kGreen : ui::kOrange});
    ImGui::SameLine();
    ui::label(profile_label(profile));
}

// The table id carries the profile index because every section draws a table with the same layout.
// The virtual channel editors run major 1–99 and minor 0–99.
void draw_service_identity(const AppState& state, ChannelProfile& profile, std::uint64_t index) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(9.0f, 5.0f));
    const std::string id = "service_identity_" + std::to_string(index);
    if (ImGui::BeginTable(id.c_str(), 2, ImGuiTableFlags_SizingFixedFit)) {
        grid_label("Service status");
        ui::checkbox("Enabled", &profile.enabled);
        grid_label("Guide key");
        ui::label(profile.name, {0.0f, false, ui::kGreyBlue});
        ui::hover_text("This internal schedule link is managed automatically.");
        grid_label("Broadcast name");
        ui::text_field("##broadcast_name", &profile.broadcast_name, nullptr, {420.0f});
        tip(state, "The short name displayed by television receivers.");
        grid_label("Virtual channel");
        ui::drag_value("##major", &profile.major, std::uint16_t{1}, std::uint16_t{99}, {70.0f});
        tip(state, "The number before the decimal.");
        ImGui::SameLine();
        ui::label(".");
        ImGui::SameLine();
        ui::drag_value("##minor", &profile.minor, std::uint16_t{0}, std::uint16_t{99}, {70.0f});
        tip(state, "The number after the decimal.");
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Drawn only outside simple mode. Program number and source ID run 1–65535, PIDs 16–8190, and
// stream types 0–255.
void draw_service_linking(ChannelProfile& profile, std::uint64_t index) {
    section_separator();
    ui::label("ADVANCED SERVICE LINKING", {scaled_font_size(10.0f), false, ui::kGreyBlue});
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(9.0f, 4.0f));
    const std::string id = "advanced_service_" + std::to_string(index);
    if (ImGui::BeginTable(id.c_str(), 2, ImGuiTableFlags_SizingFixedFit)) {
        const ui::DragStyle number{110.0f};
        grid_label("Program number");
        ui::drag_value("##program_number", &profile.program_number, std::uint16_t{1}, std::uint16_t{65535}, number);
        grid_label("Source ID");
        ui::drag_value("##source_id", &profile.source_id, std::uint16_t{1}, std::uint16_t{65535}, number);
        grid_label("PMT PID");
        ui::drag_value("##pmt_pid", &profile.pmt_pid, std::uint16_t{16}, std::uint16_t{8190}, number);
        grid_label("PCR PID");
        ui::drag_value("##pcr_pid", &profile.pcr_pid, std::uint16_t{16}, std::uint16_t{8190}, number);
        grid_label("Video PID / type");
        ui::drag_value("##video_pid", &profile.video_pid, std::uint16_t{16}, std::uint16_t{8190}, number);
        ImGui::SameLine();
        ui::drag_value("##video_stream_type", &profile.video_stream_type, std::uint8_t{0}, std::uint8_t{255}, number);
        grid_label("Audio PID / type");
        ui::drag_value("##audio_pid", &profile.audio_pid, std::uint16_t{16}, std::uint16_t{8190}, number);
        ImGui::SameLine();
        ui::drag_value("##audio_stream_type", &profile.audio_stream_type, std::uint8_t{0}, std::uint8_t{255}, number);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// The guide line pluralises on the count: 1 gives "1 program loaded" and 0 gives "0 programs
// loaded" in grey. Both buttons only record the profile index in requests; the caller acts on it
// after drawing.
void draw_subchannel_actions(std::size_t event_count, bool main_station, std::uint64_t index,
                             SubchannelsRequests& requests) {
    ImGui::AlignTextToFramePadding();
    ui::label("Guide: " + std::to_string(event_count) + " program" + (event_count == 1 ? "" : "s") + " loaded",
              {0.0f, false, event_count == 0 ? ui::kGreyBlue : ui::kGreen});
    ImGui::SameLine();
    if (ui::button(event_count == 0 ? "Add guide" : "View or replace guide")) requests.open_schedule = index;
    // A main station cannot be removed from this page.
    if (!main_station) {
        ImGui::SameLine();
        if (ui::button("Remove subchannel", {0.0f, false, ui::kRemoveText, 0, true})) {
            requests.remove_subchannel = index;
        }
    }
}

void subchannel_section(AppState& state, const StationView& view, std::uint64_t index, SubchannelsRequests& requests) {
    ChannelProfile& profile = state.config.channels[index];
    // Main or subchannel is decided by the profile's name alone, so a renamed main channel reads
    // as a subchannel once its name no longer matches a route.
    const bool main_station = view.external_names.count(profile.name) > 0;
    const auto counted = view.event_counts.find(profile.name);
    // A name missing from the counts means no loaded events, so 0.
    const std::size_t events = counted == view.event_counts.end() ? 0 : counted->second;
    // Every section draws the same labels: its profile index keeps their ids apart.
    ImGui::PushID(static_cast<int>(index));
    begin_section_frame();
    draw_subchannel_row(profile, main_station);
    draw_service_identity(state, profile, index);
    if (!state.config.simple_mode) draw_service_linking(profile, index);
    draw_subchannel_actions(events, main_station, index, requests);
    if (!profile.schedule_sheet.empty()) {
        ui::label("Schedule file: " + profile.schedule_sheet, {0.0f, false, ui::kGreyBlue});
    }
    end_section_frame();
    ImGui::PopID();
}

}  // namespace

// Every route except the local loop contributes its channel name; the set drops duplicates, so two
// routes on one channel give one name.
std::set<std::string> external_route_names(const std::vector<OutputRoute>& routes) {
    std::set<std::string> names;
    for (const OutputRoute& route : routes) {
        if (!is_local_loop_route(route)) names.insert(route.channel_name);
    }
    return names;
}

// One entry per main channel across all stations, in config order, paired with its profile index
// for writing back to selected_channel_index.
std::vector<std::pair<std::uint64_t, std::string>> station_selector_entries(
    const std::vector<ChannelProfile>& channels, const std::set<std::string>& external_names) {
    std::vector<std::pair<std::uint64_t, std::string>> entries;
    for (std::uint64_t i = 0; i < channels.size(); ++i) {
        if (external_names.count(channels[i].name)) entries.emplace_back(i, profile_label(channels[i]));
    }
    return entries;
}

// Returns the first index, in the order given, whose profile name is a main-channel name, or
// nothing when the station has no main channel.
std::optional<std::uint64_t> find_selected_name(const std::vector<ChannelProfile>& channels,
                                                const std::vector<std::uint64_t>& station_channel_indices,
                                                const std::set<std::string>& external_names) {
    for (const std::uint64_t i : station_channel_indices) {
        if (external_names.count(channels[i].name)) return i;
    }
    return std::nullopt;
}

// An index past the end returns without a message. The name is copied because remove_station
// changes the channel list.
void remove_subchannel(AppState& state, std::uint64_t index, const std::optional<std::string>& main_name) {
    if (!state.running_outputs.empty()) {
        state.status_message = "Stop all station outputs before removing a station.";
        return;
    }
    if (index >= state.config.channels.size()) return;
    const std::string name = state.config.channels[index].name;
    // remove_station's status says whether the guide data was written; it is passed to the report
    // below.
    const Status guide_saved = remove_station(state, name);
    // The station's main channel where it stands after the removal (a subchannel stored
    // before it moves it one place up).
    const auto& channels = state.config.channels;
    // The main channel is found again by name because removal shifts indices. For example, with
    // the main at 2 and a subchannel at 1 removed, the main is found at 1. If it is not found, or
    // there was none, selection stays 0. The result is then clamped to the last index, or set to 0
    // for an empty list.
    std::uint64_t selection = 0;
    if (main_name) {
        if (const auto found = find_channel_by_name(channels, *main_name)) selection = *found;
    }
    state.selected_channel_index = channels.empty() ? 0 : std::min<std::uint64_t>(selection, channels.size() - 1);
    const bool settings_saved = save_settings(state);
    // The empty done sentence keeps save_settings' own status when both writes succeed.
    report_saved_change(state, settings_saved, guide_saved, "");
}

void manage_subchannels_page(AppState& state) {
    draw_page_header({"SERVICE CONFIGURATION", 10.0f, "Manage subchannels", 27.0f,
                      "Edit the selected station's virtual services, guides, program links, and "
                      "source identifiers."});
    if (state.config.show_tips) {
        ui::draw_tip_note(
            "Guide key must match the channel name used during schedule import. Broadcast name is "
            "the short name viewers see on televisions.");
    }
    ui::add_space(12.0f);

    const StationView view = station_view(state);
    std::optional<std::string> main_name;
    // Kept by name, not index, for remove_subchannel, which must find the main channel again after
    // the list shrinks.
    if (view.main_index) main_name = state.config.channels[*view.main_index].name;

    begin_section_frame();
    draw_station_selector(state, view);
    end_section_frame();
    ui::add_space(10.0f);
    SubchannelsRequests requests;
    for (const std::uint64_t index : view.station_channel_indices) {
        subchannel_section(state, view, index, requests);
        ui::add_space(8.0f);
    }

    SubchannelsRequestHandlers handlers;
    // The lambda holds main_name by reference, so it is valid only while this call lasts;
    // apply_subchannels_requests runs inside it.
    handlers.remove_subchannel = [&main_name](AppState& s, std::uint64_t index) { remove_subchannel(s, index, main_name); };
    apply_subchannels_requests(state, requests, handlers);

    // Checking main_index first means the button is not drawn at all when the station has no main
    // channel.
    if (view.main_index && ui::button("+ Add subchannel")) add_subchannel(state, *view.main_index);
}

}  // namespace tolvane
