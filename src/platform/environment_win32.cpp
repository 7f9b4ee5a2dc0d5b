// The Windows side of environment lookups: the process environment in UTF-16.
#ifdef _WIN32

#include "platform/environment.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace tolvane::platform {

std::optional<std::string> environment_variable(const char* name) {
    const std::wstring key = win32::wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            // Zero is both "not set" and "set to the empty text".
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return win32::utf8(value);
        }
        value.resize(length);  // the size needed, with the final null
    }
}

}  // namespace tolvane::platform

#endif  // _WIN32
