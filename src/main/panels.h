#pragma once
// The header, navigation, footer and central panels of the main window.

#include <cstdint>

namespace tolvane {

struct AppState;

// The two health values of a frame, taken from the running outputs' shared statistics.
struct FrameHealth {
    bool on_air = false;                     // some output's sender is running
    std::uint64_t worst_error_count = 0;     // largest consecutive_send_errors, 0 when none
};

FrameHealth compute_frame_health(const AppState& state);

// Window-filling panels: header on top (full width), navigation on the left below it,
// footer at the bottom right of the navigation, and the central panel in the rest.
void draw_panels(AppState& state, const FrameHealth& health);

// Panel contents.
void draw_header_panel(AppState& state, const FrameHealth& health);
void draw_nav_panel(AppState& state);
void draw_footer_panel(AppState& state, const FrameHealth& health);
void draw_central_panel(AppState& state);

// Navigation width: 174 x ui_scale, never below 96.
float nav_panel_width(float ui_scale);

}  // namespace tolvane
