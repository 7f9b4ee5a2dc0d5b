// The Linux side of the web-link handler: xdg-open.
#ifndef _WIN32

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/open_link_system.h"

extern char** environ;

namespace tolvane::platform {

void open_link_with_system_handler(const std::string& link) {
    std::string program = "xdg-open";
    std::string argument = link;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
    // Reap the child in the background so the caller never waits for the browser.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}


}  // namespace tolvane::platform

#endif  // !_WIN32
