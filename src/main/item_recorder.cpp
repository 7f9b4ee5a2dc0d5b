/*
 * Keeps one global recorder. Widgets append DrawnItems to it, and end_recorded_frame hands the
 * frame's list to frame_end and then clears it. With no recorder set, recording does nothing.
 */
#include "main/item_recorder.h"

#include <cstring>

namespace tolvane {
namespace {
ItemRecorder* g_recorder = nullptr;
}

void set_item_recorder(ItemRecorder* recorder) { g_recorder = recorder; }

void end_recorded_frame() {
    if (!g_recorder || !g_recorder->frame_end) return;
    g_recorder->frame_end(g_recorder->items);
    g_recorder->items.clear();
}

void record_item(DrawnItem item) {
    if (g_recorder) g_recorder->items.push_back(std::move(item));
}

void record_hover_text(std::string_view text) {
    // Attaches to the item recorded last; with no items it does nothing.
    if (g_recorder && !g_recorder->items.empty()) g_recorder->items.back().hover_text = std::string(text);
}

std::string visible_label(const char* label) {
    // The visible label is the text before the first "##", or the whole text.
    const char* end = std::strstr(label, "##");
    return end ? std::string(label, end) : std::string(label);
}

}  // namespace tolvane
