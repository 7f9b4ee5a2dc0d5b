#pragma once
// The operations of the storage and live-output subsystems that the shell calls, bound in
// one place so the frame can be driven without a disk or a network (tests replace them).

#include <cstdint>
#include <functional>
#include <string_view>

namespace tolvane {

struct AppState;

struct ShellServices {
    std::function<void(AppState&, std::uint64_t, std::string_view)> start_station_output;
    std::function<void(AppState&, std::string_view)> log_operation;
    std::function<void(AppState&)> save_settings;
    std::function<std::int64_t()> monotonic_now;  // nanoseconds
};

// The services in use (the real ones unless a test replaced them).
ShellServices& shell_services();
// Puts the real services back.
void reset_shell_services();

}  // namespace tolvane
