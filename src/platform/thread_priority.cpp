// The Linux side; the Windows side is in thread_priority_win32.cpp.
#ifndef _WIN32

#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tolvane::platform {

bool lower_current_thread_priority() {
    // On Linux the nice value belongs to the thread named by its id; 10 steps lower gives
    // it about a tenth of a normal thread's share when both want the processor.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return false;
    return ::setpriority(PRIO_PROCESS, tid, current + 10 > 19 ? 19 : current + 10) == 0;
}

}  // namespace tolvane::platform

#endif
