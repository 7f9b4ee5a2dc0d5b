#pragma once
// Building the application state at start-up.

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/load.h"

namespace tolvane {

struct AppState;

// Installs the theme and base spacing on the context, loads the stored data and builds the
// state. Starts no thread, sends nothing and writes nothing.
std::unique_ptr<AppState> create_app_state(ImGuiContext* context);

// The state of freshly loaded data: the start status text (the loader's, which names a
// stored file it could not read, else by whether guide events were loaded), the routes
// that are to start automatically, the Go Live route, and the watchdog's restart instant
// 10 seconds before now.
std::unique_ptr<AppState> app_state_from(LoadedAppData data, std::int64_t monotonic_now_ns);

}  // namespace tolvane
