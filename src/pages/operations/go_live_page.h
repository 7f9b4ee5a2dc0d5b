#pragma once
// The Go Live page: starting, stopping and watching each station output.

namespace tolvane {

struct AppState;

void go_live_page(AppState& state);

}  // namespace tolvane
