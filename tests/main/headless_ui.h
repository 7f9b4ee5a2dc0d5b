#pragma once
// Runs the real frame function on an ImGui context without a renderer (with the program's
// theme and start-up spacing installed), records the items each frame draws and drives the
// frame by item label.

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/item_recorder.h"

namespace tolvane {

struct AppState;

class HeadlessUi {
public:
    explicit HeadlessUi(ImVec2 display = ImVec2(1280.0f, 820.0f));
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // One frame of update_frame; returns the items it drew.
    const std::vector<DrawnItem>& frame(AppState& state);
    // One frame running any drawing code (for a single panel).
    const std::vector<DrawnItem>& frame_with(const std::function<void()>& draw);

    // Moves the mouse onto the item with this label (from the last frame), presses and
    // releases it over three frames. Returns false when no such item was drawn.
    bool click(AppState& state, const std::string& label);

    const std::vector<DrawnItem>& items() const { return recorder_.items; }
    // The first item of the last frame with this label (and kind, when given).
    std::optional<DrawnItem> find(const std::string& label, std::optional<ItemKind> kind = {}) const;
    std::vector<std::string> labels(ItemKind kind) const;
    ImGuiContext* context() const { return context_; }

private:
    ImGuiContext* context_ = nullptr;
    ItemRecorder recorder_;
};

// Opaque RGB as the recorder stores it.
inline ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

}  // namespace tolvane
