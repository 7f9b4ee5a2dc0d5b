#pragma once
// The guided station setup wizard.

namespace tolvane {

struct AppState;

void guided_setup_page(AppState& state);

}  // namespace tolvane
