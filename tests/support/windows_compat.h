#pragma once
// Included first into every test source of the Windows build (the compiler's -include):
// the few POSIX calls the tests use to set up their environment, on top of the C run-time
// and the Win32 API. TZ keeps working as the tests' way to choose a zone: tzset() hands
// the Windows name of the zone TZ names to the clock's time-zone test seam.
#ifdef _WIN32

#include <direct.h>
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <xlsxwriter.h>
#include <zip.h>

#include "platform/time_zone_for_tests.h"

// Paths are wide on Windows; the libraries and setenv take UTF-8.
inline std::string tolvane_test_utf8(const wchar_t* text) {
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(needed > 0 ? static_cast<std::size_t>(needed) : 1u, '\0');
    if (needed > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), needed, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}
inline zip_t* zip_open(const wchar_t* path, int flags, int* error) {
    return zip_open(tolvane_test_utf8(path).c_str(), flags, error);
}
inline lxw_workbook* workbook_new(const wchar_t* path) { return workbook_new(tolvane_test_utf8(path).c_str()); }

// Sets the variable in the C run-time's copies and in the process environment (where an
// empty value is a value, as on POSIX systems).
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    if (_putenv_s(name, value) != 0) return -1;
    return SetEnvironmentVariableA(name, value) ? 0 : -1;
}

inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    const std::wstring key(name, name + std::strlen(name));
    if (_wputenv_s(key.c_str(), value) != 0) return -1;
    return SetEnvironmentVariableW(key.c_str(), value) ? 0 : -1;
}

inline int unsetenv(const char* name) {
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
    return 0;
}

// Replaces the trailing XXXXXX and creates the folder. A pattern under /tmp names the
// drive of the current folder; the tests run from the build folder (Z: under Wine, which
// is the Linux root).
inline char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::snprintf(pattern + length - 6, 7, "%06x",
                      static_cast<unsigned>((GetTickCount() * 2654435761u + ++counter * 40503u +
                                            static_cast<unsigned>(_getpid())) & 0xFFFFFF));
        if (_mkdir(pattern) == 0) return pattern;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

inline bool tolvane_test_select_zone(const char* tz) {
    struct Known {
        const char* tz;
        const char* windows_key;
    };
    static const Known known[] = {
        {"UTC", "UTC"},
        {"UTC0", "UTC"},
        {"GMT", "UTC"},
        {"America/New_York", "Eastern Standard Time"},
        {"EST5EDT,M3.2.0,M11.1.0", "Eastern Standard Time"},
        {"America/Chicago", "Central Standard Time"},
        {"CST6CDT,M3.2.0,M11.1.0", "Central Standard Time"},
        {"America/Denver", "Mountain Standard Time"},
        {"MST7MDT,M3.2.0,M11.1.0", "Mountain Standard Time"},
        {"America/Phoenix", "US Mountain Standard Time"},
        {"America/Los_Angeles", "Pacific Standard Time"},
        {"PST8PDT,M3.2.0,M11.1.0", "Pacific Standard Time"},
        {"America/Anchorage", "Alaskan Standard Time"},
        {"Pacific/Honolulu", "Hawaiian Standard Time"},
        {"America/Puerto_Rico", "SA Western Standard Time"},
        {"Europe/Berlin", "W. Europe Standard Time"},
    };
    if (tz == nullptr || *tz == '\0') return tolvane::platform::select_time_zone_for_tests("");
    for (const Known& k : known) {
        if (std::strcmp(k.tz, tz) == 0) return tolvane::platform::select_time_zone_for_tests(k.windows_key);
    }
    return false;
}

inline void tolvane_test_tzset() {
    const char* tz = std::getenv("TZ");
    if (!tolvane_test_select_zone(tz)) {
        std::fprintf(stderr, "No Windows time zone for TZ=%s: add it to tests/support/windows_compat.h\n",
                     tz != nullptr ? tz : "");
        std::abort();
    }
}
#define tzset tolvane_test_tzset

inline unsigned geteuid() { return 1000; }  // never the super-user's checks

#endif  // _WIN32
