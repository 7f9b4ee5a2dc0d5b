#pragma once
// Small widgets shared by the panels, pages and dialogs. Each labelled item is noted by the
// item recorder (main/item_recorder.h).

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "main/fonts.h"

namespace tolvane::ui {

struct LabelStyle {
    float size = 0.0f;  // 0: the Body text style
    bool bold = false;
    ImU32 colour = 0;  // 0: the theme's text colour
    bool monospace = false;  // the monospace face (bold is then ignored)
    bool one_line = false;   // never wrapped, also inside a section frame
};

// A line of text. Inside a section frame it wraps at the frame's inner edge unless
// one_line is set.
void label(std::string_view text, LabelStyle style = {});
// Text that wraps at the right edge of the available space.
void wrapped_label(std::string_view text, LabelStyle style = {});

// The size of one line of text in the given face and size ("##" is measured like any text).
ImVec2 text_size(std::string_view text, FontFace face, float size);

struct ButtonStyle {
    float size = 0.0f;  // label size; 0: the Button text style
    bool bold = false;
    ImU32 text_colour = 0;  // 0: the theme's text colour
    ImU32 fill = 0;         // 0: the theme's button colours
    bool enabled = true;
};

// A plain button at least the interaction size; true when clicked.
bool button(const char* label, ButtonStyle style = {});
// The size button() gives a button with this label and style.
ImVec2 button_size(const char* label, const ButtonStyle& style = {});

// A navigation entry: exactly the given size, drawn selected (selection fill and white
// stroke) when selected, framed only while hovered or pressed otherwise.
bool nav_entry(const char* label, ImVec2 size, bool selected, float text_size);

// Adds vertical space of n points (not scaled).
void add_space(float points);
// A vertical separator line beside the previous item, as tall as the line.
void vertical_rule();

// "•" in orange, then the text, wrapping.
void draw_bullet_row(std::string_view text);
// "TIP" in orange, then the tip text in grey-blue, wrapping.
void draw_tip_note(std::string_view text);
// One bullet row per non-blank line, leading "*", "-" and "•" removed.
void draw_bullet_text(std::string_view text);
// The rows draw_bullet_text draws.
std::vector<std::string> bullet_lines(std::string_view text);

}  // namespace tolvane::ui
