#include "main/fonts.h"

#include <array>
#include <cstdio>

#include "platform/file_io.h"
#include "platform/paths.h"

namespace tolvane {
namespace {

constexpr std::array<float, 7> kBakedSizes = {10.0f, 13.0f, 16.0f, 20.0f, 26.0f, 32.0f, 40.0f};
constexpr int kFaces = 3;

struct FontSet {
    std::array<std::array<ImFont*, kBakedSizes.size()>, kFaces> fonts{};
    bool loaded = false;
};

FontSet& font_set() {
    static FontSet set;
    return set;
}

bool file_readable(const std::string& path) {
    std::FILE* f = platform::open_file(platform::path_from_utf8(path), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The smallest baked font of the face at least as large as the size (the largest otherwise).
ImFont* font_for(FontFace face, float size) {
    FontSet& set = font_set();
    if (!set.loaded) return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
    const auto& row = set.fonts[static_cast<int>(face)];
    for (std::size_t i = 0; i < kBakedSizes.size(); ++i) {
        if (kBakedSizes[i] >= size) return row[i];
    }
    return row.back();
}

}  // namespace

const ImWchar* ui_glyph_ranges() {
    static const ImWchar ranges[] = {
        0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
        0x2010, 0x2027,  // dashes, quotation marks, bullet, ellipsis
        0x2190, 0x2193,  // arrows
        0x25B6, 0x25B6,  // ▶
        0x25C0, 0x25C0,  // ◀
        0x25CB, 0x25CB,  // ○
        0x25CF, 0x25CF,  // ●
        0x2713, 0x2713,  // ✓
        0,
    };
    return ranges;
}

bool load_ui_fonts(ImGuiIO& io) {
    FontSet& set = font_set();
    set = FontSet{};
    const FontFace faces[kFaces] = {FontFace::Regular, FontFace::Bold, FontFace::Monospace};
    for (FontFace face : faces) {
        if (!file_readable(platform::ui_font_file(face))) return false;
    }
    io.Fonts->Clear();
    // The 16 px regular face comes first: it is the atlas's default font.
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    std::array<int, kBakedSizes.size()> order = {2, 0, 1, 3, 4, 5, 6};
    for (int f = 0; f < kFaces; ++f) {
        const std::string path = platform::ui_font_file(faces[f]);
        for (int i : order) {
            set.fonts[f][i] = io.Fonts->AddFontFromFileTTF(path.c_str(), kBakedSizes[i], &config,
                                                           ui_glyph_ranges());
            if (!set.fonts[f][i]) {
                io.Fonts->Clear();
                set = FontSet{};
                io.Fonts->AddFontDefault();
                return false;
            }
        }
    }
    io.Fonts->Build();
    set.loaded = true;
    io.FontDefault = set.fonts[0][2];
    return true;
}

void set_body_font_size(float size) {
    ImFont* body = font_for(FontFace::Regular, size);
    if (!body) return;
    ImGuiIO& io = ImGui::GetIO();
    // Reset the scale of the previous default so a changed choice leaves nothing behind.
    if (io.FontDefault && io.FontDefault != body) io.FontDefault->Scale = 1.0f;
    body->Scale = size / body->FontSize;
    io.FontDefault = body;
}

ScopedFont::ScopedFont(FontFace face, float size) {
    font_ = font_for(face, size);
    if (!font_) return;
    previous_scale_ = font_->Scale;
    font_->Scale = size / font_->FontSize;
    ImGui::PushFont(font_);
}

ScopedFont::~ScopedFont() {
    if (!font_) return;
    // Restore the scale first: popping recomputes the size of the font underneath, which
    // may be this same font.
    font_->Scale = previous_scale_;
    ImGui::PopFont();
}

}  // namespace tolvane
