#pragma once
// Editing widgets of the pages and windows: check boxes, combo boxes, selectable labels,
// ranged drag values, single-line text fields, hover texts and the busy spinner. Each is
// noted by the item recorder (main/item_recorder.h) with its label, id, state and value.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::ui {

// A check box with its label; true when the operator toggled it in this frame.
bool checkbox(const char* label, bool* value, bool enabled = true);

struct ComboStyle {
    float width = 0.0f;  // 0: the toolkit's default width
    bool enabled = true;
};

// A combo box. `id` is its ImGui label (usually "##name", nothing shown beside it),
// `closed_text` what the closed box shows, `entries` what it offers while open, the entry at
// `selected` drawn selected. The closed text and the entries are shown whole, "##" and all.
// Returns the entry chosen in this frame.
std::optional<std::size_t> combo(const char* id, std::string_view closed_text,
                                 const std::vector<std::string>& entries, std::optional<std::size_t> selected,
                                 ComboStyle style = {});

struct SelectableStyle {
    float size = 0.0f;  // text size; 0: the Body text style
    bool bold = false;
    ImU32 colour = 0;  // 0: the theme's text colour
    ImVec2 box{0.0f, 0.0f};  // 0: as wide as the space, as high as the text
    bool enabled = true;
    // The clickable area reaches half the item spacing beyond the box on every side, so
    // a list of selectables has no gaps; off, it is the box alone.
    bool pad_with_spacing = true;
};

// A selectable label showing `text` whole ("##" in it is text) with the ImGui id `id`;
// true when clicked.
bool selectable(std::string_view text, const char* id, bool selected, SelectableStyle style = {});

struct DragStyle {
    float width = 0.0f;  // 0: the toolkit's default width
    float speed = 1.0f;
    bool enabled = true;
};

// A drag value limited to [min, max]. Drawing never changes the stored number and shows it
// as it is, also outside the range (a stored 0 reads 0); the first edit (dragging, or typing
// after a double or Ctrl click) stores a number within the range. True when edited.
bool drag_value(const char* id, std::uint8_t* value, std::uint8_t min, std::uint8_t max, DragStyle style = {});
bool drag_value(const char* id, std::uint16_t* value, std::uint16_t min, std::uint16_t max, DragStyle style = {});
bool drag_value(const char* id, std::uint32_t* value, std::uint32_t min, std::uint32_t max, DragStyle style = {});
bool drag_value(const char* id, std::int32_t* value, std::int32_t min, std::int32_t max, DragStyle style = {});

struct TextFieldStyle {
    float width = 0.0f;  // 0: the toolkit's default width
    bool enabled = true;
};

// A single-line text field editing `value` as typed, at any length; `hint` is shown while the
// text is empty. True when the text changed in this frame.
bool text_field(const char* id, std::string* value, const char* hint = nullptr, TextFieldStyle style = {});

// A multi-line text field editing `value` as typed, at any length, of the given size (0:
// the toolkit's default); `hint` is shown while the text is empty. True when the text changed.
bool text_area(const char* id, std::string* value, const char* hint, ImVec2 size = ImVec2(0.0f, 0.0f));

// Gives the item drawn last a hover text, shown while the pointer rests on it.
void hover_text(std::string_view text);

// A turning circle of the given radius in the colour, for work in progress.
void spinner(const char* id, float radius, ImU32 colour);

}  // namespace tolvane::ui
