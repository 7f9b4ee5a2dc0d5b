// The Windows side of the web-link handler: ShellExecuteW with the "open" verb, on a
// thread of its own so the caller never waits for the browser.
#ifdef _WIN32

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <thread>

#include "platform/open_link_system.h"
#include "platform/win32_text.h"

namespace tolvane::platform {

void open_link_with_system_handler(const std::string& link) {
    std::wstring target = win32::wide(link);
    std::thread([target = std::move(target)] {
        // The shell may hand the link to a COM server.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        if (SUCCEEDED(com)) CoUninitialize();
    }).detach();
}

}  // namespace tolvane::platform

#endif  // _WIN32
