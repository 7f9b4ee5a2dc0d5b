#pragma once
// UTF-8 <-> UTF-16 at the Win32 calls (Windows only).

#ifdef _WIN32

#include <string>
#include <string_view>

namespace tolvane::platform::win32 {

// Invalid UTF-8 becomes U+FFFD, as the system converts it.
std::wstring wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string utf8(std::wstring_view utf16);
// The system's text of a Win32 or Winsock error code, without the final line break.
std::string error_message(unsigned long code);

}  // namespace tolvane::platform::win32

#endif
