/*
 * Draws the Settings page: two preference checkboxes bound straight to state.config, the software
 * update status with its check button and any notes for an available update, this build's release
 * notes, and a warning when advanced controls are unprotected. The check button only reports a
 * click; the check starts after the rest of the section has been drawn. While state.update_task
 * holds a value, the button is disabled and a spinner is shown beside it. The checkboxes change
 * state.config in memory; nothing in this file saves them.
 */
#include "pages/operations/settings_page.h"

#include <imgui.h>

#include "config/text.h"
#include "main/colours.h"
#include "main/input_widgets.h"
#include "main/page_frame.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "services/updates.h"
#include "services/web_service.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// Each entry is drawn as its own bullet line under the version and build heading.
constexpr const char* kReleaseNoteLines[] = {
    "Home status indicators and station actions now use separate rows so nothing is covered.",
    "Station action buttons wrap cleanly at narrower window widths.",
    "Manage Subchannels now shows only the selected station and its included services.",
    "Subchannel fields are stacked so virtual-channel and action controls no longer run off screen.",
    "The confusing Add Channel action has been replaced with Add Subchannel.",
    "Home now includes a Manage subchannels button for every multi-service output.",
    "Each subchannel can be edited, assigned its own guide, or removed without deleting the main station.",
    "FCC results can now request a DMA / Market suggestion inside Tolvane.",
    "DMA suggestions show their source and require confirmation before filling the station record.",
    "Live transport and the built-in analyzer now include every enabled service on the selected transmitter.",
    "FCC lookup results include a Find DMA / Market button for a targeted Nielsen market search.",
    "Automatic backups now protect settings and guide data whenever changes are saved.",
    "FCC lookup now imports the virtual major channel while preserving the configured subchannel.",
    "FCC lookup now uses the official station profile when the FCC database API is unavailable.",
    "Lookup dialogs now distinguish an unknown call sign from an unavailable FCC service.",
    "FCC lookup results now appear in a clear success or failure dialog.",
    "FCC lookup now tries a second official FCC data service when the first is unavailable.",
    "Station setup can now look up available FCC television records from the call sign.",
    "FCC Facility ID, RF channel, licensed community, market, affiliation and time zone remain optional.",
    "Guide updates now display the station name and virtual channel instead of internal names such as Guide 1.",
    "Replacing a schedule from guided setup now targets that station directly.",
    "Removing a station now clears its linked outputs and unused schedule data everywhere in the app.",
    "An installation with no stations stays empty after Tolvane restarts.",
    "The five guided station setup steps are now prominent buttons that open each page directly.",
};

// The base size is passed through scaled_font_size, so headings follow the interface scale.
void heading(std::string_view text, float base) { ui::label(text, {scaled_font_size(base), true, ui::kOrange}); }

// Returns whether the operator asked for a check.
bool draw_update_check_button(const AppState& state) {
    // A check counts as running while state.update_task holds a value; the button is disabled
    // then, so a second check cannot be started from here.
    const bool running = state.update_task.has_value();
    ui::ButtonStyle style;
    style.enabled = !running;
    const bool clicked = ui::button("Check for updates now", style);
    if (running) {
        ImGui::SameLine();
        ui::spinner("##update_check_spinner", interaction_size().y * 0.5f, ui::kOrange);
    }
    return clicked;
}

void settings_section(AppState& state) {
    heading("PREFERENCES", 11.0f);
    ui::checkbox("Show helpful tips", &state.config.show_tips);
    // Setting simple_mode to true protects the advanced controls. When it is false, settings_page
    // shows the advanced-mode warning below the frame.
    ui::checkbox("Protect advanced engineering controls", &state.config.simple_mode);
    ui::add_space(10.0f);
    section_separator();
    ui::add_space(6.0f);
    heading("SOFTWARE UPDATE", 11.0f);
    ui::wrapped_label(state.update_status);
    // The notes heading appears only when a pending update exists and its notes are not blank.
    if (state.pending_update && !is_blank(state.pending_update->release_notes)) {
        heading("AVAILABLE UPDATE NOTES", 10.0f);
        ui::draw_bullet_text(state.pending_update->release_notes);
    }
    const bool check = draw_update_check_button(state);
    ui::label("Downloads are verified before installation.", {0.0f, false, ui::kGreyBlue});
    ui::add_space(8.0f);
    section_separator();
    heading(std::string("WHAT'S NEW IN v") + kAppVersion + " • BUILD " + kBuildNumber, 10.0f);
    for (const char* line : kReleaseNoteLines) ui::wrapped_label(std::string("• ") + line, {0.0f, false, ui::kText});
    // The check starts only after every widget in the section has been drawn from the current
    // update state.
    if (check) start_update_check(state);
}

}  // namespace

void settings_page(AppState& state) {
    draw_page_header({"", 0.0f, "Settings", 27.0f,
                      "Manage the application's preferences and software updates."});
    ui::add_space(12.0f);
    begin_section_frame();
    settings_section(state);
    end_section_frame();
    ui::add_space(20.0f);
    if (!state.config.simple_mode) {
        ui::wrapped_label(
            "Advanced mode is enabled. Changes to PIDs, timing and transport fields can interrupt "
            "guide service.",
            {text_style_size(TextStyle::Body), false, ui::kOrange});
    }
}

}  // namespace tolvane
