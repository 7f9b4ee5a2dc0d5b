// The windows of the web services: the update window, the lookup result window and the
// DMA / Market suggestion. Their buttons set flags; the confirmed action runs after the
// window has been drawn.
#include <imgui.h>

#include "config/text.h"
#include "main/colours.h"
#include "main/dialogs.h"
#include "main/page_frame.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "platform/open_link.h"
#include "services/station_lookups.h"
#include "services/updates.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

constexpr ImU32 kFoundGreen = ui::rgb(70, 211, 149);
constexpr ImU32 kUpdatePromptFill = ui::rgb(55, 37, 18);

ui::LabelStyle strong(float base, ImU32 colour) { return {scaled_font_size(base), true, colour}; }

// The warning text depends on whether any output is on air at the moment it is drawn.
void update_prompt(const AppState& state) {
    begin_section_frame(kUpdatePromptFill);
    ui::label("IMPORTANT UPDATE WARNING", strong(13.0f, ui::kOrange));
    ui::add_space(4.0f);
    ui::wrapped_label(any_output_on_air(state)
                          ? "Live output is currently running. Updating will stop transmission while Tolvane "
                            "installs and restarts."
                          : "Tolvane will close while the update installs, then restart automatically.");
    end_section_frame();
}

enum class UpdateChoice { None, Postpone, Approve };

// When both buttons report a click in the same frame, Postpone is kept, because Approve is taken
// only while choice is still None.
UpdateChoice draw_update_buttons() {
    UpdateChoice choice = UpdateChoice::None;
    if (ui::button("Not now##update")) choice = UpdateChoice::Postpone;
    ImGui::SameLine();
    if (ui::button("Update now", {0.0f, true}) && choice == UpdateChoice::None) choice = UpdateChoice::Approve;
    return choice;
}

// Needs state.pending_update to hold a manifest; draw_update_window checks that before calling.
// The release notes heading and list are drawn only when the notes are not blank.
UpdateChoice draw_update_window_body(const AppState& state) {
    const UpdateManifest& manifest = *state.pending_update;
    ui::label("Version " + manifest.version + " • Build " + manifest.build_number, strong(20.0f, ui::kOrange));
    ui::add_space(10.0f);
    update_prompt(state);
    if (!is_blank(manifest.release_notes)) {
        ui::add_space(10.0f);
        ui::label("RELEASE NOTES", strong(12.0f, ui::kOrange));
        ui::add_space(3.0f);
        ui::draw_bullet_text(manifest.release_notes);
    }
    ui::add_space(12.0f);
    return draw_update_buttons();
}

struct LookupChoice {
    bool find_market = false;
    bool close = false;
};

// A found result gets the green heading. Otherwise the title is compared exactly with "DMA /
// Market not found" to choose the DMA heading; any other title gets the FCC one.
void draw_fcc_result_body(const LookupResultDialog& dialog) {
    if (dialog.found) {
        ui::label("FCC LOOKUP COMPLETE", {0.0f, true, kFoundGreen});
    } else if (dialog.title == "DMA / Market not found") {
        ui::label("DMA LOOKUP UNSUCCESSFUL", {0.0f, true, ui::kOrange});
    } else {
        ui::label("FCC LOOKUP UNSUCCESSFUL", {0.0f, true, ui::kOrange});
    }
    ui::add_space(8.0f);
    ui::wrapped_label(dialog.body);
    ui::add_space(14.0f);
}

// The market button appears only when the dialog has a target, and is disabled with the
// "Searching" text while a DMA lookup task exists.
LookupChoice draw_fcc_result_buttons(const AppState& state, const LookupResultDialog& dialog) {
    LookupChoice choice;
    if (dialog.target) {
        const bool searching = state.dma_lookup_task.has_value();
        ui::ButtonStyle style;
        style.enabled = !searching;
        if (ui::button(searching ? "Searching DMA...##market" : "Find DMA / Market##market", style)) {
            choice.find_market = true;
        }
        ImGui::SameLine();
    }
    if (ui::button("OK##lookup")) choice.close = true;
    return choice;
}

struct MarketChoice {
    bool apply = false;
    bool dismiss = false;
};

// "Review source" opens the link straight away instead of returning a flag, and is shown only for
// a non-empty source URL. An empty note is replaced by the default advice text; colour 0 means the
// theme's text colour.
MarketChoice draw_market_match(const DmaSuggestion& suggestion) {
    ui::label("MARKET MATCH FOUND", {0.0f, true, kFoundGreen});
    ui::add_space(8.0f);
    ui::wrapped_label(suggestion.match.market, {scaled_font_size(24.0f), true, 0});
    ui::wrapped_label(suggestion.match.note.empty()
                          ? "This is a suggested television market. Confirm it before saving."
                          : suggestion.match.note);
    ui::add_space(14.0f);
    MarketChoice choice;
    if (ui::button("Use this DMA")) choice.apply = true;
    if (!suggestion.match.source_url.empty()) {
        ImGui::SameLine();
        if (ui::button("Review source")) platform::open_with_system(suggestion.match.source_url);
    }
    ImGui::SameLine();
    if (ui::button("Not now##market")) choice.dismiss = true;
    return choice;
}

}  // namespace

// end_dialog is called whether or not begin_dialog returned true, and the chosen action runs only
// after it.
void draw_update_window(AppState& state) {
    if (!state.pending_update) return;
    UpdateChoice choice = UpdateChoice::None;
    if (begin_dialog("Tolvane update available", 470.0f, DialogPlacement::Centred)) {
        choice = draw_update_window_body(state);
    }
    end_dialog();
    if (choice == UpdateChoice::Postpone) {
        postpone_update(state);
    } else if (choice == UpdateChoice::Approve) {
        approve_update(state);
    }
}

void draw_lookup_result_window(AppState& state) {
    if (!state.lookup_result_dialog) return;
    // A copy, so the values used below stay valid after the optional in state is reset.
    const LookupResultDialog dialog = *state.lookup_result_dialog;
    LookupChoice choice;
    if (begin_dialog(dialog.title, 480.0f, DialogPlacement::Centred)) {
        draw_fcc_result_body(dialog);
        choice = draw_fcc_result_buttons(state, dialog);
    }
    end_dialog();
    // The target is checked again before it is dereferenced; a market search both starts the
    // lookup and closes this window.
    if (choice.find_market && dialog.target) {
        start_dma_lookup(state, *dialog.target);
        state.lookup_result_dialog.reset();
    } else if (choice.close) {
        state.lookup_result_dialog.reset();
    }
}

void draw_market_suggestion_window(AppState& state) {
    if (!state.dma_suggestion) return;
    // apply_dma_suggestion gets this copy; this function clears the suggestion itself only when it
    // is dismissed.
    const DmaSuggestion suggestion = *state.dma_suggestion;
    MarketChoice choice;
    if (begin_dialog("DMA / Market suggestion", 480.0f, DialogPlacement::Centred)) {
        choice = draw_market_match(suggestion);
    }
    end_dialog();
    if (choice.apply) {
        apply_dma_suggestion(state, suggestion);
    } else if (choice.dismiss) {
        state.dma_suggestion.reset();
    }
}

}  // namespace tolvane
