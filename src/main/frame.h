#pragma once
// The per-frame update of the main window.

#include <imgui.h>

#include <cstdint>

namespace tolvane {

struct AppState;

// A redraw every 100 ms while a web job is pending.
inline constexpr std::uint32_t kPendingJobRepaintMs = 100;
// While an output runs or should run, a redraw at least every second, so the watchdog and
// the automatic restart work on a screen nobody touches.
inline constexpr std::uint32_t kOutputWatchRepaintMs = 1000;

// Runs one frame between the toolkit's NewFrame and Render: scale, background work, repaint
// requests, the panels and the open dialogs.
void update_frame(AppState& state, ImGuiContext* context);

// The timed redraws of a frame, from its state after the background work.
void request_frame_repaints(AppState& state);

}  // namespace tolvane
