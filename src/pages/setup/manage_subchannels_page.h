#pragma once
// The Manage subchannels page of the selected station.

namespace tolvane {

struct AppState;

void manage_subchannels_page(AppState& state);

}  // namespace tolvane
