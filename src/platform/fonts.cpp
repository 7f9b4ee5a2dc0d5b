// The Linux side; the Windows side is in fonts_win32.cpp.
#ifndef _WIN32

#include "platform/fonts.h"

namespace tolvane::platform {

std::string ui_font_file(FontFace face) {
    // fonts-dejavu-core installs the faces here on Debian.
    const std::string dir = "/usr/share/fonts/truetype/dejavu/";
    switch (face) {
        case FontFace::Bold: return dir + "DejaVuSans-Bold.ttf";
        case FontFace::Monospace: return dir + "DejaVuSansMono.ttf";
        case FontFace::Regular: break;
    }
    return dir + "DejaVuSans.ttf";
}

}  // namespace tolvane::platform

#endif  // !_WIN32
