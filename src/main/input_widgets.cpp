/*
 * Wraps toolkit widgets so that each call draws one control and passes a DrawnItem describing it
 * to record_item. last_item copies the toolkit's last-item rectangle, disabled flag, font size and
 * text colour. The scoped helpers push and pop the item width and disabled state around a widget.
 * Texts that may hold "##" are drawn by draw_whole_text over a selectable or combo box the toolkit
 * draws empty, so the id stays the one passed in. Drag values edit a copy and store a clamped
 * number only on an edit. Text fields grow their std::string through a resize callback. Each
 * widget with an enabled switch returns false while disabled.
 */
#include "main/input_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "main/fonts.h"
#include "main/item_recorder.h"
#include "main/theme.h"

namespace tolvane::ui {
namespace {

// Reads the toolkit's last item, so it must be called right after the widget it describes. enabled
// reflects the disabled state in force at that moment, that is, inside any ScopedDisabled.
DrawnItem last_item(ItemKind kind, const char* id, std::string label) {
    DrawnItem item;
    item.kind = kind;
    item.label = std::move(label);
    item.id = id;
    item.min = ImGui::GetItemRectMin();
    item.max = ImGui::GetItemRectMax();
    item.enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
    item.font_size = ImGui::GetFontSize();
    item.colour = ImGui::GetColorU32(ImGuiCol_Text);
    return item;
}

// A width of 0 or less pushes nothing, leaving the toolkit's default width.
class ScopedWidth {
public:
    explicit ScopedWidth(float width) : set_(width > 0.0f) {
        if (set_) ImGui::PushItemWidth(width);
    }
    ~ScopedWidth() {
        if (set_) ImGui::PopItemWidth();
    }
    ScopedWidth(const ScopedWidth&) = delete;
    ScopedWidth& operator=(const ScopedWidth&) = delete;

private:
    bool set_;
};

// BeginDisabled and EndDisabled are paired only when disabled, so nesting inside an outer disabled
// block is unaffected.
class ScopedDisabled {
public:
    explicit ScopedDisabled(bool disabled) : disabled_(disabled) {
        if (disabled_) ImGui::BeginDisabled();
    }
    ~ScopedDisabled() {
        if (disabled_) ImGui::EndDisabled();
    }
    ScopedDisabled(const ScopedDisabled&) = delete;
    ScopedDisabled& operator=(const ScopedDisabled&) = delete;

private:
    bool disabled_;
};

// Maps the four integer types drag_value accepts to the toolkit's data types; other types have no
// definition.
template <typename T> constexpr ImGuiDataType data_type();
template <> constexpr ImGuiDataType data_type<std::uint8_t>() { return ImGuiDataType_U8; }
template <> constexpr ImGuiDataType data_type<std::uint16_t>() { return ImGuiDataType_U16; }
template <> constexpr ImGuiDataType data_type<std::uint32_t>() { return ImGuiDataType_U32; }
template <> constexpr ImGuiDataType data_type<std::int32_t>() { return ImGuiDataType_S32; }

template <typename T>
bool drag_in_range(const char* id, T* value, T min, T max, const DragStyle& style) {
    // The stored number as it is, also outside the range: what blocks a step is in view.
    T shown = *value;
    // The value recorded below is read after the widget ran, so it includes this frame's drag.
    bool edited = false;
    {
        ScopedDisabled disabled(!style.enabled);
        ScopedWidth width(style.width);
        // %d for the signed int32, %u for the unsigned types.
        const char* format = std::is_signed_v<T> ? "%d" : "%u";
        edited = ImGui::DragScalar(id, data_type<T>(), &shown, style.speed, &min, &max, format,
                                   ImGuiSliderFlags_AlwaysClamp);
        DrawnItem item = last_item(ItemKind::DragValue, id, visible_label(id));
        item.value = std::to_string(shown);
        record_item(std::move(item));
    }
    // Taking the field in hand (a drag or typing) is an edit: from then on the stored number
    // is the one shown.
    const bool active = ImGui::IsItemActive();
    // Example with range 1-12 and a stored 0: untouched, the function returns false and 0 stays.
    // When clicked, shown is clamped to 1, which differs from 0, so 1 is stored and true returned.
    // Clamped again so the stored number lies in [min, max] whatever the widget left in shown.
    if (!style.enabled || (!edited && !active)) return false;
    shown = std::clamp(shown, min, max);
    if (shown == *value) return false;
    *value = shown;
    return true;
}

// Draws a text whole (an "##" in it is text, not an id) at pos in the current colour,
// clipped to the box and the window's clip rectangle.
void draw_whole_text(ImDrawList* draw, ImVec2 pos, std::string_view text, ImU32 colour, ImVec2 box_min,
                     ImVec2 box_max) {
    // The text is clipped to the box and to the draw list's clip rectangle together; if they do
    // not overlap, nothing is drawn.
    const ImVec2 clip_min = draw->GetClipRectMin();
    const ImVec2 clip_max = draw->GetClipRectMax();
    const ImVec4 clip(std::max(box_min.x, clip_min.x), std::max(box_min.y, clip_min.y),
                      std::min(box_max.x, clip_max.x), std::min(box_max.y, clip_max.y));
    if (clip.x >= clip.z || clip.y >= clip.w) return;
    // The text is passed with explicit begin and end and a wrap width of 0, so it is drawn on one
    // line exactly as given.
    draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), pos, colour, text.data(), text.data() + text.size(), 0.0f,
                  &clip);
}

// A selectable item whose shown text is `text` as it stands and whose id is `id`: names
// typed by the operator may hold "##", which must neither cut the text nor change the id.
bool selectable_text(std::string_view text, const char* id, bool selected, ImGuiSelectableFlags flags, ImVec2 box,
                     ImU32 colour) {
    // The text position is taken before Selectable moves the cursor, at the line's text baseline
    // offset.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 text_pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    // A height of 0 becomes one font-size line.
    if (box.y <= 0.0f) box.y = ImGui::GetFontSize();
    if (box.x <= 0.0f) box.x = 0.0f;  // the toolkit spans the available width
    // The toolkit id comes from id pushed over the fixed "##text", so the shown text never takes
    // part in the id.
    ImGui::PushID(id);
    const bool clicked = ImGui::Selectable("##text", selected, flags, box);  // draws no text
    ImGui::PopID();
    // The text's box runs to the item's right edge and is box.y high from the text position.
    const ImVec2 text_max(ImGui::GetItemRectMax().x, text_pos.y + box.y);
    draw_whole_text(window->DrawList, text_pos, text, colour, ImGui::GetItemRectMin(), text_max);
    return clicked;
}

// Resize callback: the string is resized to the toolkit's new text length and Buf is pointed at
// its data, so the toolkit keeps writing into storage the string owns.
int grow_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

}  // namespace

// The check box's value is recorded after the click, and a toggle is reported only when enabled.
bool checkbox(const char* label, bool* value, bool enabled) {
    bool toggled = false;
    {
        ScopedDisabled disabled(!enabled);
        toggled = ImGui::Checkbox(label, value);
        DrawnItem item = last_item(ItemKind::Checkbox, label, visible_label(label));
        item.selected = *value;
        record_item(std::move(item));
    }
    return toggled && enabled;
}

std::optional<std::size_t> combo(const char* id, std::string_view closed_text,
                                 const std::vector<std::string>& entries, std::optional<std::size_t> selected,
                                 ComboStyle style) {
    std::optional<std::size_t> chosen;
    ScopedDisabled disabled(!style.enabled);
    ScopedWidth width(style.width);
    // The closed text is drawn here, whole, over the box the toolkit draws empty.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The box is computed before BeginCombo moves the cursor: item width by frame height.
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 box_min = window->DC.CursorPos;
    const ImVec2 box_max(box_min.x + ImGui::CalcItemWidth(), box_min.y + ImGui::GetFrameHeight());
    const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
    // A null preview makes the toolkit draw the closed box with no text.
    const bool open = ImGui::BeginCombo(id, nullptr);
    // The right edge stops one frame height short, leaving the arrow square free.
    draw_whole_text(window->DrawList, ImVec2(box_min.x + padding.x, box_min.y + padding.y), closed_text, text_colour,
                    box_min, ImVec2(box_max.x - ImGui::GetFrameHeight(), box_max.y));
    {
        DrawnItem item = last_item(ItemKind::Combo, id, std::string(closed_text));
        // The recorded rectangle is replaced by the closed box computed above, and selected
        // records whether the combo is open.
        item.min = box_min;
        item.max = box_max;
        item.selected = open;
        record_item(std::move(item));
    }
    if (!open) return chosen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool is_selected = selected && *selected == i;
        // Entry ids are indices, so entries with equal text stay distinct.
        const std::string entry_id = std::to_string(i);
        if (selectable_text(entries[i], entry_id.c_str(), is_selected, ImGuiSelectableFlags_None, ImVec2(0.0f, 0.0f),
                            ImGui::GetColorU32(ImGuiCol_Text))) {
            chosen = i;
        }
        if (is_selected) ImGui::SetItemDefaultFocus();
        DrawnItem item = last_item(ItemKind::ComboEntry, entry_id.c_str(), entries[i]);
        item.selected = is_selected;
        record_item(std::move(item));
    }
    ImGui::EndCombo();
    // A disabled combo never reports a choice.
    if (!style.enabled) chosen.reset();
    return chosen;
}

bool selectable(std::string_view text, const char* id, bool selected, SelectableStyle style) {
    // A size of 0 or less falls back to Body.
    const float size = style.size > 0.0f ? style.size : text_style_size(TextStyle::Body);
    ScopedFont font(style.bold ? FontFace::Bold : FontFace::Regular, size);
    ImGuiSelectableFlags flags = style.enabled ? ImGuiSelectableFlags_None : ImGuiSelectableFlags_Disabled;
    if (!style.pad_with_spacing) flags |= ImGuiSelectableFlags_NoPadWithHalfSpacing;
    const ImU32 colour = style.colour ? style.colour : ImGui::GetColorU32(ImGuiCol_Text);
    // A disabled label is drawn in the disabled text colour, but the recorded colour stays the
    // requested one.
    const ImU32 drawn_colour = style.enabled ? colour : ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const bool clicked = selectable_text(text, id, selected, flags, style.box, drawn_colour);
    DrawnItem item = last_item(ItemKind::Selectable, id, std::string(text));
    item.selected = selected;
    item.bold = style.bold;
    item.colour = colour;
    item.enabled = item.enabled && style.enabled;
    record_item(std::move(item));
    return clicked && style.enabled;
}

bool drag_value(const char* id, std::uint8_t* value, std::uint8_t min, std::uint8_t max, DragStyle style) {
    return drag_in_range(id, value, min, max, style);
}
bool drag_value(const char* id, std::uint16_t* value, std::uint16_t min, std::uint16_t max, DragStyle style) {
    return drag_in_range(id, value, min, max, style);
}
bool drag_value(const char* id, std::uint32_t* value, std::uint32_t min, std::uint32_t max, DragStyle style) {
    return drag_in_range(id, value, min, max, style);
}
bool drag_value(const char* id, std::int32_t* value, std::int32_t min, std::int32_t max, DragStyle style) {
    return drag_in_range(id, value, min, max, style);
}

bool text_field(const char* id, std::string* value, const char* hint, TextFieldStyle style) {
    bool changed = false;
    {
        ScopedDisabled disabled(!style.enabled);
        ScopedWidth width(style.width);
        // The buffer size is capacity() + 1, counting the terminator std::string keeps after its
        // capacity; longer text goes through grow_string.
        changed = ImGui::InputTextWithHint(id, hint ? hint : "", value->data(), value->capacity() + 1,
                                           ImGuiInputTextFlags_CallbackResize, grow_string, value);
        DrawnItem item = last_item(ItemKind::TextField, id, visible_label(id));
        item.value = *value;
        // The recorded label falls back to the hint when the id shows no visible label.
        if (hint) item.label = item.label.empty() ? std::string(hint) : item.label;
        record_item(std::move(item));
    }
    return changed && style.enabled;
}

// Has no enabled switch; hint is passed on as given.
bool text_area(const char* id, std::string* value, const char* hint, ImVec2 size) {
    const bool changed = ImGui::InputTextEx(id, hint, value->data(), static_cast<int>(value->capacity()) + 1, size,
                                            static_cast<ImGuiInputTextFlags>(ImGuiInputTextFlags_Multiline) |
                                                ImGuiInputTextFlags_CallbackResize,
                                            grow_string, value);
    DrawnItem item = last_item(ItemKind::TextField, id, visible_label(id));
    item.value = *value;
    if (hint && item.label.empty()) item.label = hint;
    record_item(std::move(item));
    return changed;
}

void hover_text(std::string_view text) {
    // Recorded first, so the text attaches to the last recorded item. The tooltip also shows over
    // disabled items.
    record_hover_text(text);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
}

// Reserves a square of side 2 × radius and strokes a 4.5-radian arc that turns 6 radians per
// second. Example: radius 10 gives a thickness of max(2, 2.5) = 2.5 and a path of 25 points at
// radius 7.5.
void spinner(const char* id, float radius, ImU32 colour) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 pos = window->DC.CursorPos;
    const float thickness = std::max(2.0f, radius * 0.25f);
    const ImVec2 size(radius * 2.0f, radius * 2.0f);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // ItemSize reserves the layout space before ItemAdd registers the item; drawing happens only
    // if the item is not clipped.
    ImGui::ItemSize(size);
    if (ImGui::ItemAdd(bb, window->GetID(id)) && !window->SkipItems) {
        const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
        const ImVec2 centre(pos.x + radius, pos.y + radius);
        window->DrawList->PathClear();
        constexpr int kSegments = 24;
        for (int i = 0; i <= kSegments; ++i) {
            const float a = start + static_cast<float>(i) / kSegments * 4.5f;
            window->DrawList->PathLineTo(
                ImVec2(centre.x + std::cos(a) * (radius - thickness), centre.y + std::sin(a) * (radius - thickness)));
        }
        window->DrawList->PathStroke(colour, 0, thickness);
    }
    // The spinner is recorded even when clipped and not drawn.
    DrawnItem item;
    item.kind = ItemKind::Spinner;
    item.id = id;
    item.min = bb.Min;
    item.max = bb.Max;
    item.colour = colour;
    record_item(std::move(item));
}

}  // namespace tolvane::ui
