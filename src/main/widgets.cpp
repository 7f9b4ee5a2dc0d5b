/*
 * Draws labels, buttons, navigation entries, bullets and tips with Dear ImGui and reports each to
 * record_item as a DrawnItem with its rectangle, label, font and colours. text_line is the shared
 * path for labels, bullets and tips: it picks face and size, pushes a text colour and wrap
 * position, draws, pops them and records. button measures itself through button_size, so the size
 * callers measure matches the drawn one. bullet_lines splits multi-line text into the rows that
 * draw_bullet_text passes to draw_bullet_row.
 */
#include "main/widgets.h"

#include <imgui_internal.h>

#include <algorithm>

#include "config/text.h"
#include "main/colours.h"
#include "main/item_recorder.h"
#include "main/theme.h"

namespace tolvane::ui {
namespace {

ImU32 theme_text_colour() { return ImGui::GetColorU32(ImGuiCol_Text); }

ImU32 scaled_colour(ImU32 c, float factor) {
    ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
    v.x = std::min(1.0f, v.x * factor);
    v.y = std::min(1.0f, v.y * factor);
    v.z = std::min(1.0f, v.z * factor);
    return ImGui::ColorConvertFloat4ToU32(v);
}

// Must follow the item it describes at once, since it reads the last item's rectangle and the
// disabled flag in force.
DrawnItem item_from_last(ItemKind kind, std::string text, bool bold, ImU32 colour) {
    DrawnItem item;
    item.kind = kind;
    item.label = std::move(text);
    item.min = ImGui::GetItemRectMin();
    item.max = ImGui::GetItemRectMax();
    item.enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
    item.bold = bold;
    item.font_size = ImGui::GetFontSize();
    item.colour = colour;
    return item;
}

void text_line(std::string_view text, const LabelStyle& style, bool wrap, ItemKind kind) {
    const float size = style.size > 0.0f ? style.size : text_style_size(TextStyle::Body);
    // Monospace is checked first, so bold has no effect on a monospace label.
    const FontFace face = style.monospace ? FontFace::Monospace : style.bold ? FontFace::Bold : FontFace::Regular;
    ScopedFont font(face, size);
    // The same resolved colour is pushed and recorded.
    const ImU32 colour = style.colour ? style.colour : theme_text_colour();
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // A wrapped label wraps at the right edge of the space; a one-line label never wraps; any
    // other follows the wrap position in force (a section frame's inner edge).
    const bool set_wrap = wrap || style.one_line;
    // A wrap position of 0 wraps at the edge of the content region and a negative one turns
    // wrapping off; without either, the position pushed by an enclosing frame stays in force.
    if (set_wrap) ImGui::PushTextWrapPos(wrap ? 0.0f : -1.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (set_wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    record_item(item_from_last(kind, std::string(text), style.bold, colour));
}

}  // namespace

void label(std::string_view text, LabelStyle style) { text_line(text, style, false, ItemKind::Label); }

void wrapped_label(std::string_view text, LabelStyle style) {
    text_line(text, style, true, ItemKind::Label);
}

ImVec2 text_size(std::string_view text, FontFace face, float size) {
    ScopedFont font(face, size);
    return ImGui::CalcTextSize(text.data(), text.data() + text.size());
}

// Example: with FramePadding (11, 7), a label 50 x 14 gives 72 x 28, compared with the interaction
// size taken component by component.
ImVec2 button_size(const char* label_text, const ButtonStyle& style) {
    const float size = style.size > 0.0f ? style.size : text_style_size(TextStyle::Button);
    // The part of the label before any "##" is what the button shows.
    const std::string_view shown(label_text, ImGui::FindRenderedTextEnd(label_text) - label_text);
    const ImVec2 text = text_size(shown, style.bold ? FontFace::Bold : FontFace::Regular, size);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 minimum = interaction_size();
    return ImVec2(std::max(minimum.x, text.x + 2 * padding.x), std::max(minimum.y, text.y + 2 * padding.y));
}

bool button(const char* label_text, ButtonStyle style) {
    const ImVec2 size_of_button = button_size(label_text, style);
    const float size = style.size > 0.0f ? style.size : text_style_size(TextStyle::Button);
    ScopedFont font(style.bold ? FontFace::Bold : FontFace::Regular, size);
    const ImU32 text_colour = style.text_colour ? style.text_colour : theme_text_colour();
    // Counts the pushed colours so that a single PopStyleColor restores them all.
    int colours = 1;
    ImGui::PushStyleColor(ImGuiCol_Text, text_colour);
    if (style.fill) {
        ImGui::PushStyleColor(ImGuiCol_Button, style.fill);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, scaled_colour(style.fill, 1.2f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, scaled_colour(style.fill, 0.85f));
        colours += 3;
    }
    // A disabled button is recorded as disabled and returns false even if ImGui reports a click.
    if (!style.enabled) ImGui::BeginDisabled();
    const bool clicked = ImGui::Button(label_text, size_of_button);
    DrawnItem item = item_from_last(ItemKind::Button, visible_label(label_text), style.bold, text_colour);
    // The recorded fill falls back to the theme's button colour when no fill was given.
    item.fill = style.fill ? style.fill : ImGui::GetColorU32(ImGuiCol_Button);
    record_item(std::move(item));
    if (!style.enabled) ImGui::EndDisabled();
    ImGui::PopStyleColor(colours);
    return clicked && style.enabled;
}

// A hand-drawn item: reserves exactly size, registers the id, and paints fill, stroke and text
// itself. When ItemAdd rejects the item nothing is painted and clicked stays false, but the item
// is still recorded.
bool nav_entry(const char* label_text, ImVec2 size, bool selected, float text_size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ScopedFont font(FontFace::Bold, text_size);
    const ImGuiID id = window->GetID(label_text);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size);
    bool clicked = false;
    if (ImGui::ItemAdd(bb, id)) {
        bool hovered = false;
        bool held = false;
        clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
        const float rounding = ImGui::GetStyle().FrameRounding;
        ImDrawList* draw = window->DrawList;
        if (selected) {
            draw->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_Header), rounding);
            draw->AddRect(bb.Min, bb.Max, kWhite, rounding, 0, 2.0f);
        } else if (held) {
            draw->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBgActive), rounding);
        } else if (hovered) {
            draw->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBgHovered), rounding);
        }
        // Text after "##" is left out of the measurement and the drawn text, which sits
        // FramePadding.x from the left and is centred vertically.
        const ImVec2 text = ImGui::CalcTextSize(label_text, nullptr, true);
        const ImVec2 text_pos(bb.Min.x + ImGui::GetStyle().FramePadding.x,
                              bb.Min.y + (size.y - text.y) * 0.5f);
        const std::string shown = visible_label(label_text);
        draw->AddText(text_pos, theme_text_colour(), shown.c_str());
    }
    DrawnItem item;
    item.kind = ItemKind::NavEntry;
    item.label = visible_label(label_text);
    item.min = bb.Min;
    item.max = bb.Max;
    item.selected = selected;
    item.bold = true;
    item.font_size = ImGui::GetFontSize();
    item.colour = theme_text_colour();
    item.fill = selected ? ImGui::GetColorU32(ImGuiCol_Header) : 0;
    record_item(std::move(item));
    return clicked;
}

// Extending CursorMaxPos as well makes the window's content size include the space, even when
// nothing is drawn after it.
void add_space(float points) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorPos.y += points;
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
}

void vertical_rule() { ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical); }

void draw_bullet_row(std::string_view text) {
    const float size = text_style_size(TextStyle::Body);
    // The bullet is bold orange at Body size and never wraps; the text beside it wraps.
    text_line("•", {size, true, kOrange}, false, ItemKind::Bullet);
    ImGui::SameLine();
    text_line(text, {size, false, kText}, true, ItemKind::Label);
}

void draw_tip_note(std::string_view text) {
    text_line("TIP", {scaled_font_size(10.0f), true, kOrange}, false, ItemKind::Tip);
    ImGui::SameLine();
    text_line(text, {scaled_font_size(11.0f), false, kGreyBlue}, true, ItemKind::Label);
}

// Splits at '\n', drops one trailing '\r', trims, skips blank lines, then strips a run of '*', '-'
// and '•' markers with no spaces between them and trims again. Example: "--•Fix\r\n\n• Add" gives
// "Fix" and "Add"; "- * Fix" gives "* Fix"; a line of only markers gives an empty row.
std::vector<std::string> bullet_lines(std::string_view text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    // Empty text passes once with an empty line and returns no rows.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = trim_white_space(line);
        if (!trimmed.empty()) {
            std::string_view rest = trimmed;
            static const std::string_view bullet = "\xE2\x80\xA2";  // •
            for (;;) {
                if (!rest.empty() && (rest.front() == '*' || rest.front() == '-')) {
                    rest.remove_prefix(1);
                } else if (rest.substr(0, bullet.size()) == bullet) {
                    rest.remove_prefix(bullet.size());
                } else {
                    break;
                }
            }
            rows.emplace_back(trim_white_space(rest));
        }
        // Stops after the segment that reaches the end, which also ends the loop when the text
        // ends in '\n'.
        if (end == text.size()) break;
        start = end + 1;
    }
    return rows;
}

void draw_bullet_text(std::string_view text) {
    for (const std::string& row : bullet_lines(text)) draw_bullet_row(row);
}

}  // namespace tolvane::ui
