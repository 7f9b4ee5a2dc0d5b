#include "main/frame.h"

#include "state/app_state.h"
#include "main/background.h"
#include "main/dialogs.h"
#include "main/fonts.h"
#include "main/panels.h"
#include "main/theme.h"
#include "services/updates.h"

namespace tolvane {

void request_frame_repaints(AppState& state) {
    if (state.fcc_lookup_task || state.dma_lookup_task || state.update_task) {
        request_repaint_after(state, kPendingJobRepaintMs);
    }
    if (!state.running_outputs.empty() || !state.desired_outputs.empty()) {
        request_repaint_after(state, kOutputWatchRepaintMs);
    }
}

void update_frame(AppState& state, ImGuiContext* context) {
    ImGui::SetCurrentContext(context);
    state.repaint_after_ms.reset();

    // 1-2: scale from the content size.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float scale = compute_ui_scale(display.x, display.y);
    apply_ui_scale(context, scale);
    state.ui_scale = scale;
    ScopedFont body(FontFace::Regular, text_style_size(TextStyle::Body));

    // 3: lookup results, the first frame's automatic start, the watchdog.
    poll_background_tasks(state);

    // 4-5: the update check is started on the first frame and its messages polled here.
    if (state.check_updates_on_start) {
        state.check_updates_on_start = false;
        start_update_check(state);
    }
    poll_update_task(state);

    // 6: timed redraws.
    request_frame_repaints(state);

    // 7-8: health values and panels.
    const FrameHealth health = compute_frame_health(state);
    draw_panels(state, health);

    // 9: dialogs, in their fixed order.
    draw_dialogs(state);
}

}  // namespace tolvane
