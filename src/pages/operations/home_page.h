#pragma once
// The Home page: the station cards, adding a station and the configuration backups.

namespace tolvane {

struct AppState;

void home_page(AppState& state);

}  // namespace tolvane
