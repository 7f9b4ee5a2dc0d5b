/*
 * Opens the dialog windows in a fixed order and records each one's window rectangle with
 * record_item. The program details dialog edits a per-frame copy: its title and description are
 * copied into a ProgramDetailsEdit, the body writes into that copy, and the pressed buttons are
 * applied with it once the window has ended.
 */
#include "main/dialogs.h"

#include <imgui.h>

#include "state/app_state.h"
#include "main/item_recorder.h"
#include "pages/operations/program_details.h"

namespace tolvane {

bool begin_dialog(const std::string& title, float width, DialogPlacement placement) {
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoSavedSettings;
    ImGuiWindowFlags flags = kFlags;
    const ImGuiIO& io = ImGui::GetIO();
    if (placement == DialogPlacement::Centred) {
        // A pivot of 0.5, 0.5 puts the window's centre at the display centre, and it is set again
        // every frame, so the window cannot move.
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                                ImVec2(0.5f, 0.5f));
        flags |= ImGuiWindowFlags_NoMove;
    } else {
        // Centred across and a third of the way down, set only when the window appears, so the
        // user may move it afterwards.
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.3f), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.0f));
    }
    // Height 0: the window fits its content.
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
    // Even when Begin returns false the window is still recorded, and the caller must still call
    // end_dialog.
    const bool open = ImGui::Begin(title.c_str(), nullptr, flags);
    DrawnItem item;
    item.kind = ItemKind::Window;
    item.label = visible_label(title.c_str());
    item.min = ImGui::GetWindowPos();
    // The recorded rectangle is the window's position plus its current width and height.
    item.max = ImVec2(item.min.x + ImGui::GetWindowWidth(), item.min.y + ImGui::GetWindowHeight());
    record_item(std::move(item));
    return open;
}

void end_dialog() { ImGui::End(); }

void draw_dialogs(AppState& state) {
    draw_import_window(state);
    draw_update_window(state);
    draw_remove_station_window(state);
    draw_lookup_result_window(state);
    draw_market_suggestion_window(state);
    if (state.program_details_event) {
        // The typed title and description, and the buttons, are applied after the window.
        ProgramDetailsEdit edit{state.program_details_event->title, state.program_details_event->description, {}};
        if (begin_dialog("Program Details", 520.0f, DialogPlacement::Movable)) {
            draw_program_details_body(state, edit);
        }
        end_dialog();
        // Runs whether or not the body was drawn; when it was not, pressed keeps its default
        // value.
        apply_program_details_buttons(state, edit.pressed, edit.title, edit.description);
    }
}

}  // namespace tolvane
