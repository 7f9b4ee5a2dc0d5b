#pragma once
// A record of the items a frame draws, for driving frames without a screen: each labelled
// item the shell's widgets draw is noted with its kind, label, rectangle, state and colour.

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

enum class ItemKind {
    Label,
    Button,
    NavEntry,
    Window,
    Bullet,
    Tip,
    Section,
    Checkbox,
    Combo,       // a closed combo box: label is its shown text, id its ImGui id
    ComboEntry,  // an entry of the open combo box
    Selectable,
    DragValue,   // label is the shown number
    TextField,   // label is its visible label, else its hint; value the text
    Spinner,
    Separator,   // a horizontal separator line
};

struct DrawnItem {
    ItemKind kind = ItemKind::Label;
    std::string label;  // the visible text (an "##id" suffix removed)
    std::string id;     // the ImGui label the item was drawn with ("Save##footer")
    std::string value;  // a text field's text, a drag value's stored number
    std::string hover_text;  // shown while the pointer rests on the item
    ImVec2 min;         // screen rectangle
    ImVec2 max;
    bool enabled = true;
    bool selected = false;  // selected entry, selectable or navigation entry; ticked check box
    bool bold = false;
    float font_size = 0.0f;
    ImU32 colour = 0;  // text colour (button fill for coloured buttons is in fill)
    ImU32 fill = 0;
};

struct ItemRecorder {
    std::vector<DrawnItem> items;
    // When set, end_recorded_frame hands it each frame's items and then empties the list;
    // otherwise the items gather until the owner clears them.
    std::function<void(const std::vector<DrawnItem>&)> frame_end;
};

// Starts (or, with nullptr, ends) recording into the recorder.
void set_item_recorder(ItemRecorder* recorder);
// Called by the program after each frame it has drawn (see ItemRecorder::frame_end).
void end_recorded_frame();
// Notes one item when a recorder is set.
void record_item(DrawnItem item);
// Gives the item noted last its hover text (when a recorder is set).
void record_hover_text(std::string_view text);
// The visible part of an ImGui label ("Save##footer" gives "Save").
std::string visible_label(const char* label);

}  // namespace tolvane
