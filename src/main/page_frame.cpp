/*
 * Draws the shared page header and the rounded, shadowed frames around page sections.
 * begin_section_frame pushes the frame's fill, left edge, width and draw list onto a file-wide
 * stack and sends the content to channel 1 of the window's draw list. end_section_frame pops that
 * entry, measures the content group and paints shadow, fill and border on channel 0, so they sit
 * beneath the content. Every begin needs a matching end in the same window, and section_inner_span
 * and section_separator read the top of the stack so they fit the innermost open frame.
 */
#include "main/page_frame.h"

#include <imgui_internal.h>

#include <vector>

#include "main/colours.h"
#include "main/item_recorder.h"
#include "main/theme.h"
#include "main/widgets.h"

namespace tolvane {
namespace {

constexpr float kInnerMargin = 16.0f;
constexpr float kOuterMarginX = 3.0f;
constexpr float kOuterMarginY = 5.0f;
constexpr float kRounding = 12.0f;
constexpr ImU32 kStroke = IM_COL32(43, 105, 153, 255);

struct OpenFrame {
    ImU32 fill;
    ImVec2 outer_min;
    float width;
    ImDrawList* draw_list;
};

// A function-local static, so the stack exists from its first use; it holds one entry per open
// frame, innermost last.
std::vector<OpenFrame>& open_frames() {
    static std::vector<OpenFrame> frames;
    return frames;
}

}  // namespace

void draw_page_header(const PageHeader& header) {
    if (!header.kicker.empty()) {
        ui::label(header.kicker, {scaled_font_size(header.kicker_size), true, ui::kOrange});
    }
    ui::label(header.title, {scaled_font_size(header.title_size), true, 0});
    if (!header.subtitle.empty()) {
        ui::wrapped_label(header.subtitle, {text_style_size(TextStyle::Body), false, ui::kGreyBlue});
    }
}

void begin_section_frame(ImU32 fill) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ui::add_space(kOuterMarginY);
    // The frame's left edge sits kOuterMarginX inside the cursor, and its width leaves that margin
    // on both sides of the available region.
    const ImVec2 outer_min(window->DC.CursorPos.x + kOuterMarginX, window->DC.CursorPos.y);
    const float width = ImGui::GetContentRegionAvail().x - 2 * kOuterMarginX;
    ImDrawList* draw = window->DrawList;
    // The background goes under the content: draw the content on channel 1, the frame later
    // on channel 0 once the content's height is known.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    open_frames().push_back({fill, outer_min, width, draw});
    ImGui::SetCursorScreenPos(ImVec2(outer_min.x + kInnerMargin, outer_min.y + kInnerMargin));
    ImGui::BeginGroup();
    // PushTextWrapPos takes a window-local x, so the frame's inner right edge in screen space is
    // shifted by the window position and scroll.
    ImGui::PushTextWrapPos(outer_min.x + width - kInnerMargin - window->Pos.x + window->Scroll.x);
    ImGui::PushItemWidth(width - 2 * kInnerMargin);
}

void end_section_frame() {
    ImGui::PopItemWidth();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    // Copied before pop_back, since a reference into the vector would dangle after the pop.
    const OpenFrame frame = open_frames().back();
    open_frames().pop_back();
    // After EndGroup the last item is the content group, so its bottom plus the inner margin gives
    // the frame's bottom edge.
    const float bottom = ImGui::GetItemRectMax().y + kInnerMargin;
    const ImVec2 min = frame.outer_min;
    const ImVec2 max(min.x + frame.width, bottom);
    ImDrawList* draw = frame.draw_list;
    draw->ChannelsSetCurrent(0);
    // Shadow: offset (0,5), blur 16, spread 1, black at alpha 105, as fading layers.
    constexpr int kLayers = 8;
    // grow works out to 1 + i, so the layers run from 9 pixels out (i = 8) to 2 pixels out (i =
    // 1). Each layer has alpha 105 / 9 = 11, and where the layers overlap the shadow grows darker
    // towards the frame.
    for (int i = kLayers; i >= 1; --i) {
        const float grow = 1.0f + 16.0f * static_cast<float>(i) / kLayers * 0.5f;
        const int alpha = 105 / (kLayers + 1);
        draw->AddRectFilled(ImVec2(min.x - grow, min.y + 5.0f - grow),
                            ImVec2(max.x + grow, max.y + 5.0f + grow), IM_COL32(0, 0, 0, alpha),
                            kRounding + grow);
    }
    // Fill and a 1.25-pixel border are drawn after the shadow so they cover its inner part;
    // ChannelsMerge then places all of channel 0 under the content.
    draw->AddRectFilled(min, max, frame.fill, kRounding);
    draw->AddRect(min, max, kStroke, kRounding, 0, 1.25f);
    draw->ChannelsMerge();
    DrawnItem item;
    item.kind = ItemKind::Section;
    item.min = min;
    item.max = max;
    item.fill = frame.fill;
    record_item(std::move(item));
    // Back at the outer left edge below the frame, a zero-height dummy of the full outer width
    // tells the layout how far the frame reached, so the next items start below it.
    ImGui::SetCursorScreenPos(ImVec2(min.x - kOuterMarginX, max.y));
    ImGui::Dummy(ImVec2(frame.width + 2 * kOuterMarginX, 0.0f));
    ui::add_space(kOuterMarginY);
}

SectionSpan section_inner_span() {
    if (open_frames().empty()) {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        return {pos.x, pos.x + ImGui::GetContentRegionAvail().x};
    }
    const OpenFrame& frame = open_frames().back();
    return {frame.outer_min.x + kInnerMargin, frame.outer_min.x + frame.width - kInnerMargin};
}

void section_separator() {
    if (open_frames().empty()) {
        ImGui::Separator();
        DrawnItem item;
        item.kind = ItemKind::Separator;
        // Outside a frame, the toolkit separator's own item rectangle is what gets recorded.
        item.min = ImGui::GetItemRectMin();
        item.max = ImGui::GetItemRectMax();
        record_item(std::move(item));
        return;
    }
    // Inside a frame the line goes straight onto the frame's draw list at the cursor's y, which is
    // the content channel, and a one-pixel dummy moves the cursor past it.
    const OpenFrame& frame = open_frames().back();
    const SectionSpan span = section_inner_span();
    const float y = ImGui::GetCursorScreenPos().y;
    frame.draw_list->AddLine(ImVec2(span.left, y), ImVec2(span.right, y), ImGui::GetColorU32(ImGuiCol_Separator),
                             1.0f);
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    DrawnItem item;
    item.kind = ItemKind::Separator;
    item.min = ImVec2(span.left, y);
    item.max = ImVec2(span.right, y + 1.0f);
    record_item(std::move(item));
}

}  // namespace tolvane
