#pragma once
// Chooses and draws the page of the central panel.

namespace tolvane {

struct AppState;

// Draws the page for current_page, read once on entry: a page that switches current_page
// while drawing finishes this frame, and the new page is drawn from the next frame on.
void draw_current_page(AppState& state);

}  // namespace tolvane
