#pragma once
// The ATSC 3.0 laboratory export page.

namespace tolvane {

struct AppState;

void atsc3_lab_page(AppState& state);

}  // namespace tolvane
