#include "main/shell_services.h"

#include "main/app_state.h"
#include "platform/clock.h"

namespace tolvane {
namespace {

ShellServices real_services() {
    ShellServices services;
    services.monotonic_now = [] { return platform::monotonic_ns(); };
    return services;
}

}  // namespace

ShellServices& shell_services() {
    static ShellServices services = real_services();
    return services;
}

void reset_shell_services() { shell_services() = real_services(); }

}  // namespace tolvane
