#pragma once
// Where the user-interface typefaces are found on this computer.

#include <string>

namespace tolvane::platform {

enum class FontFace { Regular, Bold, Monospace };

// Full path of the TrueType file of a face (DejaVu Sans, Sans Bold and Sans Mono).
std::string ui_font_file(FontFace face);

}  // namespace tolvane::platform
