// Process identity through the Win32 process calls (Windows).
#ifdef _WIN32
#include "platform/process.h"

#include <windows.h>

namespace tolvane::platform {

long current_process_id() { return static_cast<long>(::GetCurrentProcessId()); }

bool process_is_running(long pid) {
    if (pid <= 0 || pid != static_cast<long>(static_cast<DWORD>(pid))) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // A process of another user may refuse the handle: it exists all the same.
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    const bool still_active = ::GetExitCodeProcess(process, &code) == 0 || code == STILL_ACTIVE;
    // A process that ended with the code STILL_ACTIVE (259) looks alive here; the wait
    // tells it apart.
    const bool running = still_active && ::WaitForSingleObject(process, 0) != WAIT_OBJECT_0;
    ::CloseHandle(process);
    return running;
}

}  // namespace tolvane::platform
#endif
