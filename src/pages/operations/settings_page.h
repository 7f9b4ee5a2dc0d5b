#pragma once
// The Settings page: interface preferences, updates and release notes.

namespace tolvane {

struct AppState;

void settings_page(AppState& state);

}  // namespace tolvane
