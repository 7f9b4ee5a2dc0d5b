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
    // From now on frame(state), and so every driving call, runs this drawing code in place of
    // update_frame (for widgets and windows tested on their own). Empty: update_frame again.
    void use_drawing(std::function<void()> draw) { drawing_ = std::move(draw); }

    // Moves the mouse onto the item with this label (from the last frame), presses and
    // releases it over three frames. Returns false when no such item was drawn. With n, the
    // n-th (from 0) item of that label and kind.
    bool click(AppState& state, const std::string& label);
    bool click(AppState& state, const std::string& label, ItemKind kind, std::size_t n = 0);
    // Presses and releases the mouse over a drawn item (with Ctrl held when ctrl is set).
    void click_item(AppState& state, const DrawnItem& item, bool ctrl = false);

    // Clicks the text field drawn with this ImGui id (or, when no id matches, with this
    // label or hint), replaces its text by typing and presses Enter.
    bool type_text(AppState& state, const std::string& field, const std::string& text);
    // Ctrl-clicks the drag value drawn with this id, types the number and presses Enter.
    bool set_drag_value(AppState& state, const std::string& id, long long value, std::size_t n = 0);
    // Opens the combo box drawn with this id (or closed text) and chooses the entry.
    bool choose(AppState& state, const std::string& combo, const std::string& entry);
    // Presses and releases one key (an ImGuiKey_ value) over a frame, optionally with Ctrl.
    void press_key(AppState& state, int key, bool ctrl = false);

    const std::vector<DrawnItem>& items() const { return recorder_.items; }
    // The first item of the last frame with this label (and kind, when given).
    std::optional<DrawnItem> find(const std::string& label, std::optional<ItemKind> kind = {}) const;
    // The n-th (from 0) item of the last frame with this label and kind.
    std::optional<DrawnItem> find_nth(const std::string& label, ItemKind kind, std::size_t n) const;
    // The first item of the last frame drawn with this ImGui id (and kind, when given).
    std::optional<DrawnItem> find_id(const std::string& id, std::optional<ItemKind> kind = {}) const;
    // How many items of the last frame carry this label (and kind, when given).
    std::size_t count(const std::string& label, std::optional<ItemKind> kind = {}) const;
    std::vector<std::string> labels(ItemKind kind) const;
    ImGuiContext* context() const { return context_; }

private:
    ImGuiContext* context_ = nullptr;
    ItemRecorder recorder_;
    std::function<void()> drawing_;
};

// Opaque RGB as the recorder stores it.
inline ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

}  // namespace tolvane
