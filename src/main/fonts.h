#pragma once
// The fonts of the user interface: DejaVu Sans, Sans Bold and Sans Mono baked at a few
// sizes, each drawn at any size by scaling the nearest larger baked size.

#include <imgui.h>

#include "platform/fonts.h"

namespace tolvane {

using platform::FontFace;

// Adds the faces to the context's font atlas and builds it. Returns false when a font file
// cannot be read (the toolkit's own font is used then).
bool load_ui_fonts(ImGuiIO& io);

// Sets the size of the default (Body) font for the frames that follow.
void set_body_font_size(float size);

// Pushes a face at a size for the lifetime of the object.
class ScopedFont {
public:
    ScopedFont(FontFace face, float size);
    ~ScopedFont();
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

private:
    ImFont* font_ = nullptr;
    float previous_scale_ = 1.0f;
};

// The glyph ranges given to the atlas: Latin-1 and the symbols the texts use
// (— – • ● ○ ✓ ← → ◀ ▶ ’ …).
const ImWchar* ui_glyph_ranges();

}  // namespace tolvane
