/*
 * Draws the Go Live page, where the operator picks an output route, confirms it, starts or stops
 * its sender and watches its counters and send health. It also shows a runtime table of every
 * running output and the newest operation lines. go_live_page clamps go_live_route_index, and
 * go_live_section then calls the drawing helpers in page order. The selected index,
 * go_live_confirmed, desired_outputs and running_outputs live in AppState and persist across
 * frames, and start and stop go through start_station_output and stop_station_output. The exported
 * functions at the end supply the health test, runtime text and channel labels that the table and
 * details use.
 */
#include "pages/operations/go_live_page.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "config/storage_paths.h"
#include "live/station_output.h"
#include "main/colours.h"
#include "main/fonts.h"
#include "main/input_widgets.h"
#include "main/item_recorder.h"
#include "main/page_frame.h"
#include "main/shell_services.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/setup/station_operations.h"
#include "pages/setup/value_lists.h"
#include "platform/clock.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// While the selected output runs, the page asks for a repaint at this interval so its counters and
// health line keep updating.
constexpr std::uint32_t kRunningRepaintMs = 250;
// Freshness window for send_is_healthy: a last send 1999 ms old is healthy and one 2000 ms old is
// not.
constexpr std::int64_t kHealthyWithinMs = 2000;
// Cap on the operation lines listed here; the full log path is printed below them.
constexpr std::size_t kRecentOperationsShown = 8;
// Lower bound for each runtime-table column, even when its header and cells are narrower.
constexpr float kMinColumnWidth = 115.0f;

// Body-size, non-bold label style with an optional colour.
ui::LabelStyle body(ImU32 colour = 0) { return {text_style_size(TextStyle::Body), false, colour}; }

void kicker(std::string_view text, ImU32 colour) { ui::label(text, {scaled_font_size(11.0f), true, colour}); }

// True only when the route has a running_outputs entry whose stats still report running. An entry
// whose sender has stopped counts as not running, which re-enables Start and disables Stop.
bool route_running(const AppState& state, std::uint64_t index) {
    const auto it = state.running_outputs.find(index);
    return it != state.running_outputs.end() && it->second.handle.stats->running.load();
}

// Does nothing for an index past the route list. The checkboxes write straight into the route's
// configuration.
void draw_auto_start_options(AppState& state, std::uint64_t index) {
    if (index >= state.config.output_routes.size()) return;
    OutputRoute& route = state.config.output_routes[index];
    ui::checkbox("Start this station automatically when Tolvane opens", &route.auto_start);
    ImGui::SameLine();
    ui::checkbox("Restart this station sender after a failure", &route.auto_restart);
}

// Start needs both the confirmation checkbox and a stopped route, and Stop needs a running one.
// The index comes from go_live_route_index, which go_live_section has already clamped.
void draw_output_controls(bool running, AppState& state) {
    const std::uint64_t index = state.go_live_route_index;
    ui::ButtonStyle start;
    start.enabled = state.go_live_confirmed && !running;
    if (ui::button("Start selected output", start)) {
        // Wanted first: a start that fails leaves the route wanted for the watchdog.
        state.desired_outputs.insert(index);
        start_station_output(state, index, "operator start");
    }
    ImGui::SameLine();
    ui::ButtonStyle stop;
    stop.enabled = running;
    if (ui::button("Stop selected output", stop)) stop_station_output(state, index, "operator stop");
}

// Each counter is a separate atomic load, so the values can come from slightly different moments.
// Health compares the last wall-clock send stamp with the current wall-clock time.
void draw_running_details(AppState& state, const RunningOutput& output) {
    const LiveOutputStats& stats = *output.handle.stats;
    ui::wrapped_label("RUNNING  Guide events: " + std::to_string(output.guide_event_count) +
                          "  Packets: " + std::to_string(stats.packets_sent.load()) +
                          "  Datagrams: " + std::to_string(stats.datagrams_sent.load()) +
                          "  Bytes: " + std::to_string(stats.bytes_sent.load()) +
                          "  Send errors: " + std::to_string(stats.send_errors.load()),
                      body());
    if (output.demo_data) {
        ui::wrapped_label("DEMO DATA — temporary sample programs are being sent only to the local loop.",
                          body(ui::kOrange));
    }
    const bool healthy = send_is_healthy(stats.last_send_unix_ms.load(), platform::now_unix_ms());
    if (healthy) {
        ui::wrapped_label(
            "LOCAL SEND HEALTH: HEALTHY — UDP writes are succeeding (receiver delivery is not confirmed)",
            body(ui::kGreen));
    } else {
        ui::wrapped_label("LOCAL SEND HEALTH: WAITING OR DEGRADED", body(ui::kOrange));
    }
    request_repaint_after(state, kRunningRepaintMs);
}

// One table row with every cell already formatted, so the column widths can be measured before the
// table opens.
struct RuntimeRow {
    std::string channel, output, status, send_runtime, events, guide_runtime;
};

// Works in two passes: it builds the rows, then measures headers and cells in the fonts they are
// drawn with. Each fixed column is as wide as its widest text, and never narrower than
// kMinColumnWidth.
void draw_live_outputs_table(const std::vector<std::uint64_t>& indices, const std::vector<ChannelProfile>& channels,
                             const std::vector<OutputRoute>& routes,
                             const std::map<std::uint64_t, RunningOutput>& running_outputs, std::int64_t now_ns) {
    std::vector<RuntimeRow> rows;
    for (const std::uint64_t index : indices) {
        if (index >= routes.size()) continue;
        const OutputRoute& route = routes[index];
        // at() throws when the index is not a key, so indices must come from running_outputs
        // itself, as draw_active_outputs does.
        const RunningOutput& output = running_outputs.at(index);
        RuntimeRow row;
        row.channel = runtime_channel_label(route, channels);
        row.output = is_local_loop_route(route) ? "LOCAL LOOP" : "LIVE STATION";
        row.status = "LIVE";
        // started_at and now_ns are both monotonic nanoseconds, and a negative difference is
        // clamped to 0. For example, 3725e9 ns gives 3725 s, shown as "01:02:05".
        const std::int64_t elapsed_ns = now_ns - output.started_at;
        row.send_runtime = format_send_runtime(elapsed_ns < 0 ? 0 : static_cast<std::uint64_t>(elapsed_ns / 1'000'000'000));
        row.events = std::to_string(output.guide_event_count);
        // Adds up the per-channel guide seconds. For example, 1800 + 1500 = 3300 s, shown as "0h
        // 55m".
        row.guide_runtime = format_guide_runtime(
            std::accumulate(output.channel_guide_seconds.begin(), output.channel_guide_seconds.end(), std::uint64_t{0}));
        rows.push_back(std::move(row));
    }

    static const char* const kHeaders[] = {"CHANNEL", "OUTPUT", "STATUS", "SEND RUNTIME", "EVENTS", "GUIDE RUNTIME"};
    const float header_size = scaled_font_size(10.0f);
    const float body_size = text_style_size(TextStyle::Body);
    // Gives the cells in header order, so measuring and drawing read the columns the same way. The
    // pointers stay valid only while the rows are unchanged.
    auto cells = [](const RuntimeRow& row) {
        return std::array<const std::string*, 6>{&row.channel, &row.output, &row.status,
                                                 &row.send_runtime, &row.events, &row.guide_runtime};
    };
    float widths[6];
    for (int c = 0; c < 6; ++c) {
        ScopedFont font(FontFace::Regular, header_size);
        widths[c] = std::max(kMinColumnWidth, ImGui::CalcTextSize(kHeaders[c]).x);
    }
    {
        ScopedFont font(FontFace::Regular, body_size);
        for (const RuntimeRow& row : rows) {
            const auto texts = cells(row);
            for (int c = 0; c < 6; ++c) widths[c] = std::max(widths[c], ImGui::CalcTextSize(texts[c]->c_str()).x);
        }
    }
    // ImGui requires EndTable only after BeginTable returned true, so a false result returns
    // without it.
    if (!ImGui::BeginTable("live_channel_runtime", 6,
                           ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX)) {
        return;
    }
    for (int c = 0; c < 6; ++c) ImGui::TableSetupColumn(kHeaders[c], ImGuiTableColumnFlags_WidthFixed, widths[c]);
    // The headers are drawn as an ordinary first row in small grey-blue text.
    ImGui::TableNextRow();
    for (int c = 0; c < 6; ++c) {
        ImGui::TableSetColumnIndex(c);
        ui::label(kHeaders[c], {header_size, false, ui::kGreyBlue});
    }
    for (const RuntimeRow& row : rows) {
        ImGui::TableNextRow();
        const auto texts = cells(row);
        for (int c = 0; c < 6; ++c) {
            ImGui::TableSetColumnIndex(c);
            // Column 2 is STATUS, the only green cell.
            ui::label(*texts[c], body(c == 2 ? ui::kGreen : 0));
        }
    }
    ImGui::EndTable();
}

// Hidden while nothing runs. The shell's monotonic clock is used when one is set, otherwise the
// platform clock; started_at is measured against the same kind of clock.
void draw_active_outputs(AppState& state) {
    if (state.running_outputs.empty()) return;
    ui::add_space(10.0f);
    section_separator();
    kicker("ACTIVE STATION OUTPUTS", ui::kGreyBlue);
    std::vector<std::uint64_t> indices = running_route_indices(state.running_outputs);
    std::sort(indices.begin(), indices.end());
    const auto& clock = shell_services().monotonic_now;
    draw_live_outputs_table(indices, state.config.channels, state.config.output_routes, state.running_outputs,
                            clock ? clock() : platform::monotonic_ns());
    ui::wrapped_label(
        "Every running station and linked output is shown here. Send runtime is per output; guide runtime is the "
        "combined duration of its encoded events.",
        body(ui::kGreyBlue));
}

void draw_recent_operations(const AppState& state) {
    if (state.recent_operations.empty()) return;
    ui::add_space(10.0f);
    section_separator();
    kicker("RECENT OPERATIONS", ui::kGreyBlue);
    const auto& lines = state.recent_operations;
    // Reads from the back of recent_operations, newest first. With 12 lines it shows entries 11
    // down to 4.
    const std::size_t shown = std::min(lines.size(), kRecentOperationsShown);
    for (std::size_t i = 0; i < shown; ++i) ui::wrapped_label(lines[lines.size() - 1 - i], body());
    ui::wrapped_label("\nFull log: " + operations_log_path().string(), body(ui::kGreyBlue));
}

// Returns early with guidance when there are no routes. The combo's label is looked up with
// go_live_route_index, so golive_route_choices must yield at least as many entries as there are
// routes. Picking a route also stores it as startup_route_index.
void go_live_section(AppState& state) {
    kicker("OUTPUT CONTROL", ui::kOrange);
    auto& routes = state.config.output_routes;
    if (routes.empty()) {
        ui::wrapped_label("Add a UDP or RTP route under Output Routes first.", body(ui::kOrange));
        return;
    }
    if (state.go_live_route_index >= routes.size()) state.go_live_route_index = 0;

    const auto choices = golive_route_choices(state.config);
    const std::string closed = choices[state.go_live_route_index].label;
    if (choice_combo("##live_route", closed, choices, &state.go_live_route_index)) {
        state.config.startup_route_index = state.go_live_route_index;
    }
    const std::uint64_t index = state.go_live_route_index;
    // Computed before the buttons are drawn, so a start or stop this frame shows in the controls
    // from the next frame.
    const bool running = route_running(state, index);

    draw_auto_start_options(state, index);
    if (routes[index].auto_start) {
        ui::wrapped_label(
            "Automatic startup sends this station immediately after Tolvane opens. Save only after validating its "
            "destination.",
            body(ui::kOrange));
    }
    // Hidden while the output runs, and go_live_confirmed keeps its value.
    if (!running) {
        ui::checkbox("I verified the destination and understand this sends network packets.",
                     &state.go_live_confirmed);
    }
    draw_output_controls(running, state);

    // Details appear for any running_outputs entry, even one whose stats say it stopped. The
    // no-schedule hint appears only when the route has no entry and no guide events are loaded.
    const auto present = state.running_outputs.find(index);
    if (present != state.running_outputs.end()) {
        draw_running_details(state, present->second);
    } else if (state.guide_events.empty()) {
        ui::wrapped_label(
            "No schedule is loaded yet. Station identity output can still be started; import the guide later.",
            body(ui::kOrange));
    }
    draw_active_outputs(state);
    draw_recent_operations(state);
}

}  // namespace

// A stamp of 0 means nothing has been sent yet. A future stamp gives a negative age, clamped to 0
// so it counts as fresh. For example, now 10000 and last 8500 give an age of 1500, which is under
// 2000, so the send is healthy.
bool send_is_healthy(std::uint64_t last_send_unix_ms, std::int64_t now_unix_ms) {
    if (last_send_unix_ms == 0) return false;
    std::int64_t age = now_unix_ms - static_cast<std::int64_t>(last_send_unix_ms);
    if (age < 0) age = 0;
    return age < kHealthyWithinMs;
}

// 3725 gives "01:02:05". %02 only sets a minimum width, so 360000 gives "100:00:00". 48 bytes is
// enough for the largest 64-bit hour count.
std::string format_send_runtime(std::uint64_t seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

// 3359 gives "0h 55m"; the leftover 59 seconds are dropped.
std::string format_guide_runtime(std::uint64_t seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 "h %02" PRIu64 "m", seconds / 3600, seconds / 60 % 60);
    return text;
}

// A local-loop route gets the fixed name whatever channel it names. A profile matched by
// route.channel_name gives, for example, "{name}  5.1". Otherwise the stored name is returned,
// even when empty.
std::string runtime_channel_label(const OutputRoute& route, const std::vector<ChannelProfile>& channels) {
    if (is_local_loop_route(route)) return kLocalLoopRouteName;
    if (const auto linked = find_channel_by_name(channels, route.channel_name)) {
        const ChannelProfile& channel = channels[*linked];
        return std::string(channel_display_name(channel)) + "  " + std::to_string(channel.major) + "." +
               std::to_string(channel.minor);
    }
    return route.channel_name;
}

// std::map yields its keys in ascending order.
std::vector<std::uint64_t> running_route_indices(const std::map<std::uint64_t, RunningOutput>& running_outputs) {
    std::vector<std::uint64_t> indices;
    for (const auto& [index, output] : running_outputs) indices.push_back(index);
    return indices;
}

// Clamps the selection before the section frame opens, so removing routes since the last frame
// cannot leave it out of range.
void go_live_page(AppState& state) {
    draw_page_header({"STATION OUTPUT CONTROL", 11.0f, "Go Live", 30.0f,
                      "Start, stop, and monitor each station output from one place."});
    ui::add_space(12.0f);
    if (state.go_live_route_index >= state.config.output_routes.size()) state.go_live_route_index = 0;
    begin_section_frame();
    go_live_section(state);
    end_section_frame();
}

}  // namespace tolvane
