// The Windows side; the Linux side is in thread_priority.cpp.
#ifdef _WIN32

#include "platform/thread_priority.h"

#include <windows.h>

namespace tolvane::platform {

bool lower_current_thread_priority() {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

}  // namespace tolvane::platform

#endif
