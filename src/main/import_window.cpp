/*
 * Draws the schedule import window and runs the import it asks for. Inside the dialog the buttons
 * only set flags in an ImportWindowRequests. After end_dialog the flags are acted on: a file pick
 * stores import_file, Cancel closes the window, and Import runs import_schedule_action. That
 * action reads the format, file, channel and, for a weekly grid, the clamped month and year from
 * AppState, then calls import_schedule. On success apply_import replaces the channel's guide
 * events, records warnings, the sheet path and new titles, then saves and logs. The action always
 * ends by resetting schedule_day (set again for months 1-12) and closing the window.
 */
#include "main/import_window.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "config/operations_log.h"
#include "config/save.h"
#include "config/text.h"
#include "importer/guide_queries.h"
#include "importer/schedule_import.h"
#include "main/colours.h"
#include "main/dialogs.h"
#include "main/input_widgets.h"
#include "main/page_frame.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/setup/saved_change.h"
#include "pages/setup/station_operations.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// Set by the window's buttons, applied after it has been drawn.
struct ImportWindowRequests {
    // Each flag is written from its button's return value while the body is drawn, so it is true
    // only in the frame of the click and stays false in frames where the body is not drawn.
    bool cancel = false;
    bool import = false;
    bool choose_file = false;
};

// A label style at the Body text size; the default colour 0 is handed on as it stands.
ui::LabelStyle body(ImU32 colour = 0) { return {text_style_size(TextStyle::Body), false, colour}; }

void draw_import_format_combo(AppState& state) {
    ImGui::AlignTextToFramePadding();
    ui::label("Format", body());
    ImGui::SameLine();
    const std::vector<std::string> choices = import_format_choices();
    // Stays empty when the stored format matches no choice: the closed combo then shows the stored
    // text with no entry highlighted.
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == state.import_format) selected = i;
    }
    if (const auto chosen = ui::combo("##schedule_import_format", state.import_format, choices, selected)) {
        state.import_format = choices[*chosen];
    }
}

// One selectable label per channel. The row wraps inside the window's width so that every
// channel can be reached however many there are.
void draw_import_channel_list(AppState& state) {
    ImGui::AlignTextToFramePadding();
    ui::label("Station", body());
    const auto& channels = state.config.channels;
    // The right edge of the content area in screen coordinates, so it can be compared with the
    // cursor's screen x below.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const ChannelProfile& channel = channels[i];
        const std::string text = std::string(channel_display_name(channel)) + "  " + std::to_string(channel.major) +
                                 "." + std::to_string(channel.minor);
        // Measured in the same face and size that selectable() uses for an unbolded Body label, so
        // the wrap test matches the drawn width. The inner scope pops the font before anything is
        // drawn.
        ImVec2 extent;
        {
            ScopedFont font(FontFace::Regular, text_style_size(TextStyle::Body));
            extent = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size(), false);
        }
        // Each label is first placed beside the previous one (the first beside "Station") and
        // moved down only if it would cross the right edge. Example: cursor at x 420, text 100
        // wide, right edge 500: 520 > 500, so a new line.
        ImGui::SameLine();
        if (ImGui::GetCursorScreenPos().x + extent.x > right) ImGui::NewLine();
        ui::SelectableStyle style;
        // The box is as wide as the text, so the highlight covers only the label; height 0 lets
        // selectable_text use the font size.
        style.box = ImVec2(extent.x, 0.0f);
        // Ids come from the index, so two channels with the same display text stay distinct items.
        const std::string id = "import_channel_" + std::to_string(i);
        // Selection is by index; an index past the end highlights no label.
        if (ui::selectable(text, id.c_str(), i == state.selected_channel_index, style)) {
            state.selected_channel_index = i;
        }
    }
}

constexpr std::uint32_t kFirstMonth = 1;
constexpr std::uint32_t kLastMonth = 12;
constexpr std::int32_t kFirstYear = 2020;
constexpr std::int32_t kLastYear = 2100;

// The month and year a weekly grid is imported into: the stored ones brought into the
// window's ranges (the calendar's arrows can move the stored year past them).
std::uint32_t grid_month(const AppState& state) { return std::clamp(state.import_month, kFirstMonth, kLastMonth); }
// Example: a stored year of 2019 is used as 2020, and a stored month of 0 as 1.
std::int32_t grid_year(const AppState& state) { return std::clamp(state.import_year, kFirstYear, kLastYear); }

void draw_import_month_year(AppState& state) {
    if (state.import_format == kFormatWeeklyGrid) {
        // The fields show what the import will use; drawing stores nothing, an edit does.
        std::uint32_t month = grid_month(state);
        // These are local copies. The stored month and year change only when drag_value reports an
        // edit, so an out-of-range stored value stays stored until the operator touches the field.
        std::int32_t year = grid_year(state);
        ImGui::AlignTextToFramePadding();
        ui::label("Guide month", body());
        ImGui::SameLine();
        if (ui::drag_value("##import_month", &month, kFirstMonth, kLastMonth, {80.0f, 0.1f, true})) {
            state.import_month = month;
        }
        ImGui::SameLine();
        ui::label("Year", body());
        ImGui::SameLine();
        if (ui::drag_value("##import_year", &year, kFirstYear, kLastYear, {100.0f, 0.2f, true})) {
            state.import_year = year;
        }
    } else {
        ui::wrapped_label(
            "Event-list files provide their own dates and times. Channel may be omitted to use the selected Tolvane "
            "channel.",
            body());
    }
}

void draw_import_file_picker(AppState& state, ImportWindowRequests& requests) {
    requests.choose_file = ui::button("Choose schedule file");
    ImGui::SameLine();
    std::string shown;
    // Only the file name is shown; the full path stays in import_file.
    if (state.import_file) shown = std::filesystem::path(*state.import_file).filename().string();
    ImGui::AlignTextToFramePadding();
    ui::label(shown.empty() ? std::string("No file selected") : shown, body(ui::kGreyBlue));
}

void draw_import_buttons(const AppState& state, ImportWindowRequests& requests) {
    requests.cancel = ui::button("Cancel##import");
    ImGui::SameLine();
    // Import is disabled until a file has been chosen; import_schedule_action checks the file
    // again.
    ui::ButtonStyle import;
    import.enabled = state.import_file.has_value();
    requests.import = ui::button("Import and validate", import);
}

void draw_import_window_body(AppState& state, ImportWindowRequests& requests) {
    ui::wrapped_label("Choose a schedule format, destination channel, and source file.", body(ui::kGreyBlue));
    ui::add_space(10.0f);
    draw_import_format_combo(state);
    draw_import_channel_list(state);
    draw_import_month_year(state);
    ui::add_space(6.0f);
    draw_import_file_picker(state, requests);
    ui::add_space(14.0f);
    section_separator();
    draw_import_buttons(state, requests);
}

// Appends a library entry for every guide title the library does not hold (ASCII case
// ignored), then orders the library.
void add_new_program_titles(AppState& state) {
    // The check is case-blind in ASCII. known also takes in each new title, so a title repeated in
    // the guide (in any case) adds a single entry, spelled as it first appears.
    auto& library = state.config.program_library;
    std::set<std::string> known;
    for (const ProgramMetadata& program : library) known.insert(ascii_lower(program.title));
    for (const ScheduleEvent& event : state.guide_events) {
        if (known.insert(ascii_lower(event.title)).second) library.push_back({event.title, "", ""});
    }
    // Ordering is skipped for fewer than two entries.
    if (library.size() >= 2) sort_program_library(library);
}

void apply_import(AppState& state, const std::string& name, ImportResult result) {
    // The channel's old events are dropped before the new ones are appended, so a repeated import
    // replaces them rather than adding duplicates. imported is counted before the move, so the
    // message reports the number read from the file.
    remove_events_of_channel(state.guide_events, name);
    const std::size_t imported = result.events.size();
    for (ScheduleEvent& event : result.events) state.guide_events.push_back(std::move(event));
    if (state.guide_events.size() >= 2) sort_events_by_start(state.guide_events);
    state.import_warnings = std::move(result.warnings);
    // Precondition: import_file holds a value and selected_channel_index is in range;
    // import_schedule_action checks both before calling.
    state.config.channels[state.selected_channel_index].schedule_sheet = *state.import_file;
    add_new_program_titles(state);

    // Guide data is saved first, then settings. Each save is tried whatever the other returns, and
    // report_saved_change gets both outcomes.
    const Status guide_saved = save_guide_data_with_reason(state);
    const bool settings_saved = save_settings(state);
    report_saved_change(state, settings_saved, guide_saved,
                        "Imported " + std::to_string(imported) + " events for " + name + " from " + result.source + ".");
    log_operation(state, "GUIDE IMPORTED — " + name + " — " + std::to_string(imported) + " events — " + result.source);
}

}  // namespace

// The combo lists the formats in this order.
std::vector<std::string> import_format_choices() {
    return {kFormatWeeklyGrid, kFormatCsv, kFormatJson, kFormatXmltv};
}

platform::FileFilter import_file_filter(std::string_view import_format) {
    if (import_format == kFormatXmltv) return {"XMLTV schedule", {"xml", "xmltv"}};
    if (import_format == kFormatJson) return {"JSON schedule", {"json"}};
    if (import_format == kFormatCsv) return {"CSV schedule", {"csv"}};
    // Reached by kFormatWeeklyGrid and by any text not matched above.
    return {"Excel schedule", {"xlsx", "xls"}};
}

void import_schedule_action(AppState& state) {
    if (state.import_format == kFormatWeeklyGrid) {
        // The month and year the window showed are the ones imported into and kept.
        state.import_month = grid_month(state);
        state.import_year = grid_year(state);
    }
    // The file is checked before the channel. Example: with no file and no channels the status
    // reads "Choose a schedule file first."
    if (!state.import_file) {
        state.status_message = "Choose a schedule file first.";
    } else if (state.selected_channel_index >= state.config.channels.size()) {
        state.status_message = "Add or select a channel first.";
    } else {
        // The channel name is copied out, so the request and apply_import use the same name.
        const std::string name = state.config.channels[state.selected_channel_index].name;
        ImportRequest request;
        request.path = *state.import_file;
        request.format = state.import_format;
        request.year = state.import_year;
        request.month = state.import_month;
        request.channel = name;
        // result holds either an ImportResult or an error text; on failure the guide is left as it
        // was.
        auto result = import_schedule(request);
        if (result) {
            apply_import(state, name, std::move(*result));
        } else {
            state.status_message = result.error();
            log_operation(state, "GUIDE IMPORT FAILED — " + result.error());
        }
    }
    // Cleared first and set only for a month of 1-12. For a weekly grid the month was clamped
    // above. Example: month 3 of 2024 gives 2024-03-01.
    state.schedule_day.reset();
    if (state.import_month >= 1 && state.import_month <= 12) {
        state.schedule_day = LocalDate{state.import_year, static_cast<std::uint8_t>(state.import_month), 1};
    }
    // The window closes on success and on failure alike; a failure's text stays in the status
    // line.
    state.import_dialog_open = false;
}

void draw_import_window(AppState& state) {
    if (!state.import_dialog_open) return;
    ImportWindowRequests requests;
    if (begin_dialog("Import Broadcast Schedule", 520.0f, DialogPlacement::Movable)) {
        draw_import_window_body(state, requests);
    }
    // end_dialog runs whichever way begin_dialog returned.
    end_dialog();
    // Requests are acted on after the dialog is closed, so the file dialog and the import run
    // outside its drawing.
    if (requests.choose_file) {
        // The filter follows the format chosen at this moment; a dismissed dialog leaves
        // import_file as it was.
        if (const auto picked = platform::open_file_dialog({import_file_filter(state.import_format)})) {
            state.import_file = picked->string();
        }
    }
    // Cancel is checked first, so it wins if both flags are set.
    if (requests.cancel) {
        state.import_dialog_open = false;
    } else if (requests.import) {
        import_schedule_action(state);
    }
}

}  // namespace tolvane
