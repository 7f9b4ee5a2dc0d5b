/*
 * Finds the shipped DejaVu typefaces in the "fonts" folder beside the running program:
 * program_folder reads the module path and cuts it at the last slash, and ui_font_file appends the
 * face's file name, with Regular as the default.
 */
#ifdef _WIN32

#include "platform/fonts.h"

#include <windows.h>

#include <string>

#include "platform/win32_text.h"

namespace tolvane::platform {
namespace {

// The folder of tolvane.exe; the typefaces are shipped in its "fonts" folder.
std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L".";
        // A length equal to the buffer size means the path was cut short, so the buffer doubles
        // (260 to 520) and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

}  // namespace

std::string ui_font_file(FontFace face) {
    const std::string dir = win32::utf8(program_folder()) + "\\fonts\\";
    switch (face) {
        case FontFace::Bold: return dir + "DejaVuSans-Bold.ttf";
        case FontFace::Monospace: return dir + "DejaVuSansMono.ttf";
        case FontFace::Regular: break;
    }
    return dir + "DejaVuSans.ttf";
}

}  // namespace tolvane::platform

#endif  // _WIN32
