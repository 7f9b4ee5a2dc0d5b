/*
 * Builds the Edit Program Information dialog for one guide event and applies its buttons.
 * draw_program_details_content draws the date line, a start/end/duration table, the title and
 * description fields bound to caller-owned strings, and the buttons. apply_program_details_buttons
 * then saves, cancels, or copies the in-progress text back into state.program_details_event so it
 * carries over to later frames. save_program_changes writes trimmed text into the matching guide
 * event and the program library, saves the guide and settings files, reports, logs and closes the
 * dialog.
 */
#include "pages/operations/program_details.h"

#include <imgui.h>

#include <cfloat>
#include <string_view>

#include "config/operations_log.h"
#include "config/save.h"
#include "config/text.h"
#include "importer/guide_status_datetime.h"
#include "main/colours.h"
#include "main/input_widgets.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/setup/saved_change.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

void grid_label(const char* text) {
    ui::label(text, {scaled_font_size(11.0f), false, ui::kGreyBlue});
}

}  // namespace

// Integer division truncates toward zero, so 5399 s gives 89 minutes.
std::int64_t whole_minutes_between(const LocalDateTime& start, const LocalDateTime& end) {
    return whole_seconds_between(start, end) / 60;
}

// Times use a 12-hour clock with AM/PM; the table is skipped when BeginTable fails.
void draw_program_details(const LocalDateTime& start, const LocalDateTime& end) {
    if (!ImGui::BeginTable("event_details", 2)) return;
    const std::string rows[3][2] = {
        {"START", format_local_datetime_english(start, "%I:%M %p")},
        {"END", format_local_datetime_english(end, "%I:%M %p")},
        {"DURATION", std::to_string(whole_minutes_between(start, end)) + " minutes"},
    };
    for (const auto& row : rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        grid_label(row[0].c_str());
        ImGui::TableNextColumn();
        ui::label(row[1]);
    }
    ImGui::EndTable();
}

ProgramDetailsButtons draw_program_edit_buttons(const std::string& title) {
    ProgramDetailsButtons pressed;
    pressed.cancel = ui::button("Cancel");
    ImGui::SameLine();
    // The Save button's style depends on whether the title has any non-blank text.
    pressed.save = ui::button("Save program changes", {0.0f, false, 0, 0, !is_blank(title)});
    return pressed;
}

ProgramDetailsButtons draw_program_details_content(const ScheduleEvent& event, std::string& title,
                                                   std::string& description) {
    ui::label("Edit Program Information", {scaled_font_size(22.0f), false, 0});
    ui::label(event.channel + "  \xE2\x80\xA2  " + format_local_datetime_english(event.start, "%A, %B %d, %Y"),
              {0.0f, false, ui::kOrange});
    ui::add_space(8.0f);
    draw_program_details(event.start, event.end);
    ui::add_space(10.0f);
    grid_label("PROGRAM TITLE");
    ImGui::PushItemWidth(-FLT_MIN);
    ui::text_field("##program_title", &title);
    ImGui::PopItemWidth();
    grid_label("DESCRIPTION");
    ui::text_area("##program_description", &description, "Description shown in the television guide",
                  ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 5.0f));
    ui::add_space(14.0f);
    return draw_program_edit_buttons(title);
}

// Does nothing once the dialog is closed. Save edits a copy, and every frame without a press
// stores the typed text so the fields keep it.
void apply_program_details_buttons(AppState& state, const ProgramDetailsButtons& pressed, const std::string& title,
                                   const std::string& description) {
    if (!state.program_details_event) return;
    if (pressed.save) {
        ScheduleEvent edited = *state.program_details_event;
        edited.title = title;
        edited.description = description;
        save_program_changes(state, edited);
    } else if (pressed.cancel) {
        state.program_details_event.reset();
    } else {
        state.program_details_event->title = title;
        state.program_details_event->description = description;
    }
}

// The guide event is matched by channel, start and end, and only the first match is updated. The
// library entry is matched by the edited title, ignoring ASCII case, before trimming. A title with
// no match, such as a renamed program, adds a new entry.
void save_program_changes(AppState& state, const ScheduleEvent& edited) {
    const std::string title(trim_white_space(edited.title));
    const std::string description(trim_white_space(edited.description));

    for (ScheduleEvent& event : state.guide_events) {
        if (event.channel == edited.channel && event.start == edited.start && event.end == edited.end) {
            event.title = title;
            event.description = description;
            break;
        }
    }

    auto& library = state.config.program_library;
    bool found = false;
    for (ProgramMetadata& entry : library) {
        if (equals_ignore_ascii_case(entry.title, edited.title)) {
            entry.title = title;
            entry.description = description;
            found = true;
            break;
        }
    }
    if (!found) library.push_back({title, description, ""});

    // Both files are written; a failure of either stays in the status line, and the
    // corrected program stays in memory for the next save.
    const Status guide_saved = save_guide_data_with_reason(state);
    const bool settings_saved = save_settings(state);
    report_saved_change(state, settings_saved, guide_saved, "Updated program information for " + title + ".");
    // The log line uses the trimmed title, while the channel comes from the edited event.
    log_operation(state, "PROGRAM UPDATED — " + edited.channel + " — " + title);
    // The dialog closes even when a save failed.
    state.program_details_event.reset();
}

}  // namespace tolvane
