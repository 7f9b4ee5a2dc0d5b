/*
 * Draws the Station step's editors for one ChannelProfile and the route's TSID. There are two
 * grids, identity and transport, each a two-column table of label and editor. Each editor writes
 * straight into the profile or the TSID passed in, and numeric fields use the ranges from
 * value_lists. The FCC row only places a search request in the caller's optional; the lookup and
 * its running flag are held by the caller. station_identity_complete checks the same numbers
 * against the same ranges the editors use, along with the two required names.
 */
#include "pages/setup/station_editors.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "config/text.h"
#include "main/colours.h"
#include "main/input_widgets.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/setup/value_lists.h"

namespace tolvane {
namespace {

constexpr float kFieldWidth = 320.0f;
constexpr float kNumberWidth = 110.0f;

// A two-column grid (label, editor) with 18 points between the columns and 10 between rows.
bool begin_grid(const char* id) {
    // If the table does not open, the style push is undone here, and callers then skip end_grid,
    // so pushes and pops stay balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(9.0f, 5.0f));
    const bool open = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit);
    if (!open) ImGui::PopStyleVar();
    return open;
}

void end_grid() {
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// Starts a grid row with its label; the editor follows in the second cell.
void grid_row(const char* label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::label(label);
    ImGui::TableNextColumn();
}

void text_row(const char* label, const char* id, std::string& value, const char* hint) {
    grid_row(label);
    ui::text_field(id, &value, hint, {kFieldWidth});
}

// Shown on the same line, so it follows the number editor in that cell.
void hex_echo(std::uint16_t value) {
    ImGui::SameLine();
    ui::label(hex_label(value), {text_style_size(TextStyle::Monospace), false, ui::kGreyBlue, true});
}

void ranged_hex_field(const char* id, std::uint16_t& value, U16Range range) {
    ui::drag_value(id, &value, range.min, range.max, {kNumberWidth});
    hex_echo(value);
}

}  // namespace

// Always four uppercase hex digits: 31 gives "0x001F" and 4096 gives "0x1000". The largest output,
// "0xFFFF", plus its terminator fits the 8-byte buffer.
std::string hex_label(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

void draw_fcc_search_row(ChannelProfile& channel, bool fcc_lookup_running,
                         std::optional<FccSearchRequest>& fcc_lookup) {
    ui::text_field("##guided_call_sign", &channel.broadcast_name, "WXYZ-DT", {220.0f});
    ImGui::SameLine();
    // While a lookup runs, a disabled button is shown in place of the search and no new request
    // can be made.
    if (fcc_lookup_running) {
        ui::button("Searching FCC...", {0.0f, false, 0, 0, false});
        return;
    }
    // Disabled while the call sign is blank. The request carries the channel's name and the call
    // sign as typed.
    if (ui::button("Find station on FCC", {0.0f, false, 0, 0, !is_blank(channel.broadcast_name)})) {
        fcc_lookup = FccSearchRequest{channel.name, channel.broadcast_name};
    }
}

void draw_licensed_community_row(ChannelProfile& channel) {
    ui::text_field("##guided_licensed_city", &channel.licensed_city, "City", {220.0f});
    ImGui::SameLine();
    ui::text_field("##guided_licensed_state", &channel.licensed_state, "State", {70.0f});
}

void draw_fcc_service_row(ChannelProfile& channel) {
    ui::text_field("##guided_fcc_service", &channel.fcc_service, "Digital TV", {150.0f});
    ImGui::SameLine();
    ui::text_field("##guided_fcc_facility_type", &channel.fcc_facility_type, "Commercial", {150.0f});
}

void draw_rf_channel_row(ChannelProfile& channel) {
    bool known = channel.rf_channel.has_value();
    if (ui::checkbox("Known", &known)) {
        // Ticking starts from the major channel number, brought into the editor's range:
        // the operator has taken the field in hand.
        if (known) {
            // kRfRange is the same range the drag editor below uses, so the field opens holding a
            // value it can edit.
            channel.rf_channel = std::clamp(channel.major, kRfRange.min, kRfRange.max);
        } else {
            channel.rf_channel.reset();
        }
    }
    // With no RF channel, only the checkbox is drawn.
    if (!channel.rf_channel) return;
    ImGui::SameLine();
    ui::drag_value("##guided_rf_channel", &*channel.rf_channel, kRfRange.min, kRfRange.max, {kNumberWidth});
}

void draw_virtual_channel_row(ChannelProfile& channel) {
    ui::drag_value("##guided_major", &channel.major, kMajorRange.min, kMajorRange.max, {70.0f});
    ImGui::SameLine();
    ui::label(".");
    ImGui::SameLine();
    ui::drag_value("##guided_minor", &channel.minor, kMinorRange.min, kMinorRange.max, {70.0f});
}

// Source ID, TSID and program number share kIdRange, and each value is echoed in hex beside its
// editor.
void draw_u16_hex_field(const char* id, std::uint16_t& value) { ranged_hex_field(id, value, kIdRange); }

void draw_pid_field(const char* id, std::uint16_t& value) { ranged_hex_field(id, value, kPidRange); }

void draw_identity_grid(ChannelProfile& channel, std::uint16_t& tsid, bool fcc_lookup_running,
                        std::optional<FccSearchRequest>& fcc_lookup) {
    if (!begin_grid("guided_identity")) return;
    grid_row("FCC call sign / output name");
    draw_fcc_search_row(channel, fcc_lookup_running, fcc_lookup);
    text_row("Service provider", "##guided_service_provider", channel.service_provider, "Example Broadcasting");
    text_row("FCC Facility ID (optional)", "##guided_facility_id", channel.facility_id, "Filled by FCC lookup");
    grid_row("RF channel (optional)");
    draw_rf_channel_row(channel);
    grid_row("Licensed community (optional)");
    draw_licensed_community_row(channel);
    text_row("FCC frequency (optional)", "##guided_fcc_frequency", channel.fcc_frequency, "Filled by FCC lookup");
    grid_row("FCC service / facility type");
    draw_fcc_service_row(channel);
    text_row("FCC licensee (optional)", "##guided_fcc_licensee", channel.fcc_licensee, "Filled by FCC lookup");
    text_row("Market / DMA (optional)", "##guided_dma", channel.dma, "Example: Midland-Odessa");
    text_row("Network affiliation (optional)", "##guided_network_affiliation", channel.network_affiliation,
             "Independent, ABC, CBS...");
    grid_row("Station time zone");
    // The TSID belongs to the route, not the profile, so it is edited through the reference the
    // caller passes in.
    choice_combo("##guided_station_timezone", timezone_closed_text(channel.station_timezone), timezone_choices(),
                 &channel.station_timezone, {kFieldWidth});
    grid_row("Broadcast standard");
    choice_combo("##guided_broadcast_standard", channel.broadcast_standard, broadcast_standard_choices(),
                 &channel.broadcast_standard, {kFieldWidth});
    grid_row("Virtual channel");
    draw_virtual_channel_row(channel);
    grid_row("Service type");
    choice_combo("##guided_service_type", service_type_closed_text(channel.service_type), service_type_choices(),
                 &channel.service_type, {kFieldWidth});
    grid_row("Source ID");
    draw_u16_hex_field("##guided_source_id", channel.source_id);
    grid_row("Transport stream ID (TSID)");
    draw_u16_hex_field("##guided_tsid", tsid);
    end_grid();
}

void draw_transport_grid(ChannelProfile& channel) {
    if (!begin_grid("guided_transport")) return;
    grid_row("Program number / Service ID");
    draw_u16_hex_field("##guided_program_number", channel.program_number);
    grid_row("PMT PID");
    draw_pid_field("##guided_pmt_pid", channel.pmt_pid);
    grid_row("PCR PID");
    draw_pid_field("##guided_pcr_pid", channel.pcr_pid);
    grid_row("Video PID");
    draw_pid_field("##guided_video_pid", channel.video_pid);
    grid_row("Video format");
    choice_combo("##guided_video_type", video_stream_type_closed_text(channel.video_stream_type),
                 video_stream_type_choices(), &channel.video_stream_type, {kFieldWidth});
    grid_row("Audio PID");
    draw_pid_field("##guided_audio_pid", channel.audio_pid);
    grid_row("Audio format");
    choice_combo("##guided_audio_type", audio_stream_type_closed_text(channel.audio_stream_type),
                 audio_stream_type_choices(), &channel.audio_stream_type, {kFieldWidth});
    end_grid();
}

// Ticking the RF channel and leaving it in range keeps the station complete; an unticked RF
// channel is not checked at all.
bool station_identity_complete(const ChannelProfile& channel, std::uint16_t tsid) {
    // Judged on the stored numbers, as the editors show them: each must lie within its
    // editor's range (which leaves out 0 wherever the Station step needs a number).
    const bool numbers_in_range =
        in_range(channel.major, kMajorRange) && in_range(channel.minor, kMinorRange) &&
        (!channel.rf_channel || in_range(*channel.rf_channel, kRfRange)) && in_range(channel.source_id, kIdRange) &&
        in_range(tsid, kIdRange) && in_range(channel.program_number, kIdRange) &&
        in_range(channel.pmt_pid, kPidRange) && in_range(channel.pcr_pid, kPidRange) &&
        in_range(channel.video_pid, kPidRange) && in_range(channel.audio_pid, kPidRange);
    // A whitespace-only broadcast name or service provider counts as missing, as is_blank is also
    // what disables the FCC search button.
    return !is_blank(channel.broadcast_name) && !is_blank(channel.service_provider) && numbers_in_range;
}

}  // namespace tolvane
