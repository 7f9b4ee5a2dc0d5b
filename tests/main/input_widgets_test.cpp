// The editing widgets, driven as a person would: clicking, typing, choosing, dragging.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "headless_ui.h"
#include "main/input_widgets.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// A plain window to draw widgets into, filling the display.
template <typename F> std::function<void()> in_window(F body) {
    // The window is fixed at the origin with a 1280 by 820 size and no decoration, so widget
    // positions stay the same from frame to frame.
    return [body] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 820));
        ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    };
}

TEST(InputWidgets, CheckboxTogglesAndRecordsItsState) {
    HeadlessUi ui;
    AppState state;
    bool value = false;
    int toggles = 0;
    ui.use_drawing(in_window([&] {
        // checkbox returns true only on the frame the value flips, so one click counts one toggle.
        if (ui::checkbox("Show tips", &value)) ++toggles;
    }));
    ui.frame(state);
    ASSERT_TRUE(ui.find("Show tips", ItemKind::Checkbox));
    EXPECT_FALSE(ui.find("Show tips")->selected);
    ASSERT_TRUE(ui.click(state, "Show tips"));
    EXPECT_TRUE(value);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(ui.find("Show tips")->selected);
}

TEST(InputWidgets, DisabledCheckboxIgnoresClicks) {
    HeadlessUi ui;
    AppState state;
    bool value = false;
    // The third argument false draws the checkbox disabled; a click is then ignored and the value
    // stays false.
    ui.use_drawing(in_window([&] { ui::checkbox("Locked", &value, false); }));
    ui.frame(state);
    EXPECT_FALSE(ui.find("Locked")->enabled);
    ui.click(state, "Locked");
    EXPECT_FALSE(value);
}

TEST(InputWidgets, ComboShowsClosedTextAndChoosesAnEntry) {
    HeadlessUi ui;
    AppState state;
    const std::vector<std::string> entries = {"Eastern", "Central", "Mountain"};
    std::optional<std::size_t> selected = 1;
    std::optional<std::size_t> chosen;
    ui.use_drawing(in_window([&] {
        const std::string closed = selected ? entries[*selected] : "Select";
        // combo returns the index of an entry only on the frame it is clicked; the caller stores
        // it, and the next frame's closed text comes from selected.
        if (auto pick = ui::combo("##zone", closed, entries, selected)) {
            chosen = pick;
            selected = pick;
        }
    }));
    ui.frame(state);
    const auto box = ui.find_id("##zone", ItemKind::Combo);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->label, "Central");
    EXPECT_TRUE(ui.labels(ItemKind::ComboEntry).empty()) << "entries are drawn only while open";

    // Clicking the closed box opens it, and only then are its entries drawn, with the current one
    // marked selected.
    ASSERT_TRUE(ui.click(state, "Central", ItemKind::Combo));
    const std::vector<std::string> offered = ui.labels(ItemKind::ComboEntry);
    EXPECT_EQ(offered, entries);
    EXPECT_TRUE(ui.find("Central", ItemKind::ComboEntry)->selected);
    EXPECT_FALSE(ui.find("Eastern", ItemKind::ComboEntry)->selected);

    ASSERT_TRUE(ui.click(state, "Mountain", ItemKind::ComboEntry));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, 2u);
    ui.frame(state);
    EXPECT_EQ(ui.find_id("##zone")->label, "Mountain");
    // choose opens the combo and picks by label in one step, giving index 0 for Eastern.
    EXPECT_TRUE(ui.choose(state, "##zone", "Eastern"));
    EXPECT_EQ(*selected, 0u);
}

TEST(InputWidgets, DragValueNeverChangesAStoredNumberByDrawing) {
    struct Case {
        std::uint16_t stored;
        std::string shown;
    };
    // Shown as stored, also outside the range: what blocks a step is in view.
    for (const Case& c : {Case{0, "0"}, Case{9000, "9000"}, Case{256, "256"}}) {
        HeadlessUi ui;
        AppState state;
        std::uint16_t pid = c.stored;
        // Drawing alone never writes the value: 0 and 9000 lie outside 16 to 8190 yet stay stored
        // and shown as they are over three frames.
        ui.use_drawing(in_window([&] { ui::drag_value("##video_pid", &pid, 16, 8190); }));
        for (int i = 0; i < 3; ++i) ui.frame(state);
        EXPECT_EQ(pid, c.stored);
        EXPECT_EQ(ui.find_id("##video_pid")->value, c.shown);
    }
}

TEST(InputWidgets, TypedDragValueIsLimitedToItsRange) {
    struct Case {
        long long typed;
        std::uint16_t stored;
    };
    // A typed number is clamped to the range and the widget reports an edit: 5 becomes 16, and
    // 70000 (above even the 16-bit limit) becomes 8190.
    for (const Case& c : {Case{300, 300}, Case{5, 16}, Case{70000, 8190}}) {
        HeadlessUi ui;
        AppState state;
        std::uint16_t pid = 0;
        bool edited = false;
        ui.use_drawing(in_window([&] { edited |= ui::drag_value("##pmt_pid", &pid, 16, 8190); }));
        ui.frame(state);
        ASSERT_TRUE(ui.set_drag_value(state, "##pmt_pid", c.typed));
        EXPECT_EQ(pid, c.stored) << "typed " << c.typed;
        EXPECT_TRUE(edited);
    }
}

TEST(InputWidgets, TextFieldEditsTheStoredTextAtAnyLength) {
    HeadlessUi ui;
    AppState state;
    std::string name = "KXYZ";
    // The third argument is a hint, exposed as the field's label, while the value is the stored
    // text; type_text can find the field by its id or by that hint.
    ui.use_drawing(in_window([&] { ui::text_field("##broadcast_name", &name, "WXYZ-DT"); }));
    ui.frame(state);
    const auto field = ui.find_id("##broadcast_name");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->label, "WXYZ-DT");
    EXPECT_EQ(field->value, "KXYZ");

    const std::string long_text(600, 'x');
    // Leading and trailing spaces, non-ASCII letters and 600 extra characters are all kept as
    // typed.
    ASSERT_TRUE(ui.type_text(state, "##broadcast_name", "  Évening  " + long_text));
    EXPECT_EQ(name, "  Évening  " + long_text) << "typed as is, no trimming and no length limit";
    ASSERT_TRUE(ui.type_text(state, "WXYZ-DT", ""));
    EXPECT_EQ(name, "");
}

// The vertices of everything the last frame drew: every visible glyph adds four.
std::size_t drawn_vertices() {
    std::size_t count = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    // A frame with no draw data counts as zero vertices.
    for (int i = 0; data && i < data->CmdListsCount; ++i) count += static_cast<std::size_t>(data->CmdLists[i]->VtxBuffer.Size);
    return count;
}

// A text with "##" in it (a name typed by the operator) is drawn whole: as many glyphs as the
// same text with two other visible characters in place of "##", and more than its part
// before "##".
TEST(InputWidgets, TextsWithDoubleHashAreDrawnWhole) {
    HeadlessUi ui;
    AppState state;
    enum class Widget { Selectable, ClosedCombo, ComboEntry };
    for (const Widget widget : {Widget::Selectable, Widget::ClosedCombo, Widget::ComboEntry}) {
        SCOPED_TRACE(static_cast<int>(widget));
        // Captured by reference, so changing text between frames changes what the next frame draws
        // without rebuilding the drawing.
        std::string text = "Name##hidden";
        ui.use_drawing(in_window([&] {
            if (widget == Widget::Selectable) {
                ui::selectable(text, "name", false);
            } else if (widget == Widget::ClosedCombo) {
                ui::combo("##names", text, {"Other"}, std::nullopt);
            } else {
                ui::combo("##names", "Closed", {text}, std::nullopt);
            }
        }));
        ui.frame(state);
        if (widget == Widget::ComboEntry) {
            ASSERT_TRUE(ui.click(state, "Closed", ItemKind::Combo));
            ASSERT_TRUE(ui.find("Name##hidden", ItemKind::ComboEntry));
        }
        // Drawn again after the popup opens, so the count below includes the open entry list.
        ui.frame(state);
        const std::size_t whole = drawn_vertices();
        text = "NameXXhidden";
        ui.frame(state);
        EXPECT_EQ(drawn_vertices(), whole);
        text = "Name";
        ui.frame(state);
        EXPECT_LT(drawn_vertices(), whole);
        // Escape closes the open popup, so the next pass through the shared ui starts with the
        // combo closed.
        if (widget == Widget::ComboEntry) ui.press_key(state, ImGuiKey_Escape);
    }
}

TEST(InputWidgets, SelectableAndHoverText) {
    HeadlessUi ui;
    AppState state;
    int day = 1;
    ui.use_drawing(in_window([&] {
        for (int d = 1; d <= 3; ++d) {
            const std::string text = std::to_string(d);
            // Here the second field of the options marks the entry bold, true only for day 2; each
            // click returns true and moves the selection.
            if (ui::selectable(text, text.c_str(), day == d, {0.0f, d == 2, 0, ImVec2(40, 20)})) day = d;
            // Called right after each selectable, so the hover text belongs to that entry; entry 3
            // gets "30 guide events".
            ui::hover_text(std::to_string(d * 10) + " guide events");
        }
    }));
    ui.frame(state);
    EXPECT_TRUE(ui.find("1", ItemKind::Selectable)->selected);
    EXPECT_TRUE(ui.find("2", ItemKind::Selectable)->bold);
    EXPECT_EQ(ui.find("3", ItemKind::Selectable)->hover_text, "30 guide events");
    ASSERT_TRUE(ui.click(state, "3", ItemKind::Selectable));
    EXPECT_EQ(day, 3);
    EXPECT_TRUE(ui.find("3", ItemKind::Selectable)->selected);
    EXPECT_FALSE(ui.find("1", ItemKind::Selectable)->selected);
}

}  // namespace
}  // namespace tolvane
