#pragma once
// A record of the items a frame draws, for driving frames without a screen: each labelled
// item the shell's widgets draw is noted with its kind, label, rectangle, state and colour.

#include <imgui.h>

#include <string>
#include <vector>

namespace tolvane {

enum class ItemKind { Label, Button, NavEntry, Window, Bullet, Tip, Section };

struct DrawnItem {
    ItemKind kind = ItemKind::Label;
    std::string label;  // the visible text (an "##id" suffix removed)
    ImVec2 min;         // screen rectangle
    ImVec2 max;
    bool enabled = true;
    bool selected = false;
    bool bold = false;
    float font_size = 0.0f;
    ImU32 colour = 0;  // text colour (button fill for coloured buttons is in fill)
    ImU32 fill = 0;
};

struct ItemRecorder {
    std::vector<DrawnItem> items;
};

// Starts (or, with nullptr, ends) recording into the recorder.
void set_item_recorder(ItemRecorder* recorder);
// Notes one item when a recorder is set.
void record_item(DrawnItem item);
// The visible part of an ImGui label ("Save##footer" gives "Save").
std::string visible_label(const char* label);

}  // namespace tolvane
