// Process identity through POSIX calls (Linux).
#ifndef _WIN32
#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tolvane::platform {

long current_process_id() { return static_cast<long>(::getpid()); }

bool process_is_running(long pid) {
    // The round trip through pid_t rejects values it cannot hold, so they cannot wrap to another
    // process.
    if (pid <= 0 || pid != static_cast<long>(static_cast<pid_t>(pid))) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    // EPERM means the process exists but belongs to another user.
    return errno != ESRCH;
}

}  // namespace tolvane::platform
#endif
