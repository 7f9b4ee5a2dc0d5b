/*
 * Sets the Dear ImGui style and keeps the frame's scale in two file-local values. install_theme
 * and apply_base_spacing prepare the style at start-up; each frame compute_ui_scale turns the
 * content size into a scale and apply_ui_scale stores it and rescales spacing and the body font.
 * scaled_font_size, interaction_size and text_style_size read the stored values, so they follow
 * the last applied scale, or 1 before any call.
 */
#include "main/theme.h"

#include <algorithm>
#include <cmath>

#include "main/fonts.h"

namespace tolvane {
namespace {

// An opaque colour from 0–255 channels, each divided by 255.
ImVec4 colour(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

// Values of the current frame, set by apply_ui_scale.
float g_scale = 1.0f;
ImVec2 g_interaction_size(40.0f, 28.0f);

}  // namespace

void install_theme(ImGuiContext* context) {
    ImGui::SetCurrentContext(context);
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsDark(&style);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = colour(235, 243, 250);
    c[ImGuiCol_WindowBg] = colour(14, 34, 57);
    c[ImGuiCol_PopupBg] = colour(14, 34, 57);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableRowBgAlt] = colour(20, 48, 78);
    c[ImGuiCol_FrameBg] = colour(20, 48, 78);
    c[ImGuiCol_FrameBgHovered] = colour(15, 76, 129);
    c[ImGuiCol_FrameBgActive] = colour(255, 132, 0);
    c[ImGuiCol_Header] = colour(255, 132, 0);
    c[ImGuiCol_HeaderHovered] = colour(15, 76, 129);
    c[ImGuiCol_HeaderActive] = colour(255, 132, 0);
    c[ImGuiCol_TextSelectedBg] = ImVec4(1.0f, 132 / 255.0f, 0.0f, 0.45f);
    c[ImGuiCol_CheckMark] = colour(255, 255, 255);
    style.WindowRounding = 10.0f;
    style.FrameRounding = 6.0f;
    style.GrabRounding = 6.0f;
    style.PopupRounding = 6.0f;
}

void apply_base_spacing(ImGuiContext* context) {
    ImGui::SetCurrentContext(context);
    ImGuiStyle& style = ImGui::GetStyle();
    style.ItemSpacing = ImVec2(10.0f, 8.0f);
    style.FramePadding = ImVec2(12.0f, 7.0f);
}

float compute_ui_scale(float content_width, float content_height) {
    const float w = content_width / kReferenceWidth;
    const float h = content_height / kReferenceHeight;
    float s = 1.0f;
    // A ratio that is not a number is dropped and the other one used alone. Example: 1600 x 820
    // gives ratios 1.25 and 1.0, the smaller one, 1.0, stays within 0.78 ... 1.25 and is returned.
    if (std::isnan(w) && std::isnan(h)) {
        s = 1.0f;
    } else if (std::isnan(w)) {
        s = h;
    } else if (std::isnan(h)) {
        s = w;
    } else {
        s = std::min(w, h);
    }
    return std::clamp(s, kMinScale, kMaxScale);
}

void apply_ui_scale(ImGuiContext* context, float s) {
    ImGui::SetCurrentContext(context);
    ImGuiStyle& style = ImGui::GetStyle();
    g_scale = s;
    // Interaction height is 28 x s, which scaled_font_size divides by 30.
    g_interaction_size = ImVec2(40.0f * s, 28.0f * s);
    style.ItemSpacing = ImVec2(9.0f * s, 7.0f * s);
    style.FramePadding = ImVec2(11.0f * s, 7.0f * s);
    style.IndentSpacing = 20.0f * s;
    // Called after g_scale is set, so the Body size it reads is the new one.
    set_body_font_size(text_style_size(TextStyle::Body));
}

// Uses the interaction height, not g_scale: at s = 1 the factor is 28 / 30 ≈ 0.93, so base 19
// gives about 17.7; at s = 0.78 the factor 0.73 is raised to 0.78.
float scaled_font_size(float base_size) {
    return base_size * std::clamp(g_interaction_size.y / 30.0f, kMinScale, kMaxScale);
}

ImVec2 interaction_size() { return g_interaction_size; }

float text_style_size(TextStyle style) {
    switch (style) {
        case TextStyle::Small: return 13.0f * g_scale;
        case TextStyle::Body: return 15.0f * g_scale;
        case TextStyle::Button: return 14.0f * g_scale;
        case TextStyle::Heading: return 24.0f * g_scale;
        case TextStyle::Monospace: return 14.0f * g_scale;
    }
    // Reached only by a value outside the listed enumerators.
    return 15.0f * g_scale;
}

}  // namespace tolvane
