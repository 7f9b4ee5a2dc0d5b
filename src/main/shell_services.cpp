/*
 * Holds one process-wide ShellServices table whose lambdas forward to the platform clock, station
 * output start, operations log and settings save. The table is built on the first call to
 * shell_services(); a test may overwrite any field through that reference, and
 * reset_shell_services rebuilds the forwarding table.
 */
#include "main/shell_services.h"

#include "config/operations_log.h"
#include "config/save.h"
#include "live/station_output.h"
#include "state/app_state.h"
#include "platform/clock.h"

namespace tolvane {
namespace {

ShellServices real_services() {
    ShellServices services;
    services.monotonic_now = [] { return platform::monotonic_ns(); };
    services.start_station_output = [](AppState& state, std::uint64_t index, std::string_view reason) {
        start_station_output(state, index, reason);
    };
    services.log_operation = [](AppState& state, std::string_view message) { log_operation(state, message); };
    services.save_settings = [](AppState& state) { save_settings(state); };
    return services;
}

}  // namespace

ShellServices& shell_services() {
    // A function-local static, so the table is built once, on first use.
    static ShellServices services = real_services();
    return services;
}

void reset_shell_services() { shell_services() = real_services(); }

}  // namespace tolvane
