#pragma once
// Colour theme, spacing and the per-frame UI scale.

#include <imgui.h>

namespace tolvane {

// The window's reference size; the UI scale is the content size against it.
inline constexpr float kReferenceWidth = 1280.0f;
inline constexpr float kReferenceHeight = 820.0f;
inline constexpr float kMinScale = 0.78f;
inline constexpr float kMaxScale = 1.25f;

// Starts from the dark theme and sets the system's colours and corner radii.
void install_theme(ImGuiContext* context);
// Start-up spacing, in force until the first frame scales it.
void apply_base_spacing(ImGuiContext* context);

// The frame's scale from the content size: the smaller ratio against 1280 x 820 (a ratio
// that is not a number is ignored), limited to 0.78 ... 1.25.
float compute_ui_scale(float content_width, float content_height);

// Text styles, spacing, button padding, interaction size and indent for scale s.
void apply_ui_scale(ImGuiContext* context, float s);

// Size of a label that sets its own size: base x clamp(interaction height / 30, 0.78, 1.25).
float scaled_font_size(float base_size);

// The current interaction size (minimum size of buttons and other interactive widgets).
ImVec2 interaction_size();

// Sizes of the text styles at the current scale.
enum class TextStyle { Small, Body, Button, Heading, Monospace };
float text_style_size(TextStyle style);

}  // namespace tolvane
