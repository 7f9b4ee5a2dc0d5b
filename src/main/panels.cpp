/*
 * Lays out the shell around the pages: a header across the top, a navigation column down the left
 * below it, a footer to the right of that column along the bottom, and a scrolling central window
 * in the space left, where the current page is drawn. draw_panels derives every rectangle from the
 * display size each frame, starting with the header height and navigation width, because the other
 * panels are placed from them. A FrameHealth computed from the running outputs' shared counters
 * feeds the header's and footer's status texts. Panels are drawn in the order header, navigation,
 * footer, central, so a click that changes current_page shows the new page in the same frame.
 */
#include "main/panels.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "state/app_state.h"
#include "main/colours.h"
#include "main/page_router.h"
#include "main/shell_services.h"
#include "main/theme.h"
#include "main/widgets.h"

namespace tolvane {
namespace {

constexpr const char* kAppVersion = "2.2.7";
constexpr const char* kBuildNumber = "2207";

constexpr ImU32 kHeaderFill = IM_COL32(15, 76, 129, 255);
constexpr ImU32 kNavFill = IM_COL32(5, 20, 38, 255);
constexpr ImU32 kFooterFill = IM_COL32(5, 20, 38, 255);
constexpr ImU32 kCentralFill = IM_COL32(7, 24, 46, 255);

// NoDecoration already includes NoScrollbar; the central window clears it again to get its
// scrollbar.
constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;

struct Margins {
    float left, right, top, bottom;
};

// Opens a borderless, square panel window at a fixed rectangle.
bool begin_panel(const char* id, ImVec2 pos, ImVec2 size, ImU32 fill, Margins m,
                 ImGuiWindowFlags extra = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse) {
    // Position and size are forced every frame, so the panels follow the display size.
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    const bool open = ImGui::Begin(id, nullptr, kPanelFlags | extra);
    // The pushed styles only need to hold for Begin, which reads them, so they are popped at once.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    // Inner margins: the window padding is zero so left/right/top/bottom can differ.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Moving CursorStartPos along with the cursor makes the top and left margins the content's
    // origin, and narrowing the work and content rectangles gives the right margin. The bottom
    // margin is not applied here: callers include it in the panel height or shrink the rectangle
    // themselves.
    window->DC.CursorPos = window->DC.CursorStartPos =
        ImVec2(window->DC.CursorPos.x + m.left, window->DC.CursorPos.y + m.top);
    window->WorkRect.Min.x += m.left;
    window->WorkRect.Max.x -= m.right;
    window->ContentRegionRect.Min.x += m.left;
    window->ContentRegionRect.Max.x -= m.right;
    // Returns Begin's result; callers call ImGui::End whatever it is, as the toolkit requires.
    return open;
}

// The panel's separator line along one edge of its rectangle.
void edge_line(ImVec2 a, ImVec2 b) {
    // A one-pixel line in the separator colour on the current window's draw list.
    ImGui::GetWindowDrawList()->AddLine(a, b, ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

// The header's one button: bold white on green, the Button text style.
constexpr ui::ButtonStyle kManageOutputsStyle{0.0f, true, ui::kWhite, ui::kManageOutputsFill};

// Header and footer content heights: the tallest item of their one row.
float header_content_height() {
    // Both header items share one row, so its height is the taller of the title and the button.
    // The row is measured here and again while drawing, from the same texts and styles.
    return std::max(ui::text_size("Tolvane", FontFace::Bold, scaled_font_size(25.0f)).y,
                    ui::button_size("MANAGE OUTPUTS", kManageOutputsStyle).y);
}
float footer_content_height() {
    // The footer row's height is the tallest of the dot, the bold state text and the Save button.
    return std::max({ui::text_size("●", FontFace::Regular, text_style_size(TextStyle::Body)).y,
                     ui::text_size("OUTPUT STOPPED", FontFace::Bold, scaled_font_size(13.0f)).y,
                     ui::button_size("Save##footer").y});
}

// Places a label with its vertical centre on the row's centre.
void label_at(float x, float row_top, float row_height, std::string_view text, ui::LabelStyle style) {
    // A size of zero or less is measured at Body size. Example: a row 30 high and text 18 high put
    // the label's top 6 below the row top.
    const ImVec2 size = ui::text_size(text, style.bold ? FontFace::Bold : FontFace::Regular,
                                  style.size > 0 ? style.size : text_style_size(TextStyle::Body));
    ImGui::SetCursorScreenPos(ImVec2(x, row_top + (row_height - size.y) * 0.5f));
    ui::label(text, style);
}

void separator_at(float x, float row_top, float row_height) {
    // A vertical one-pixel line the full height of the row.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, row_top), ImVec2(x, row_top + row_height),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

}  // namespace

FrameHealth compute_frame_health(const AppState& state) {
    // With no outputs, or none that has stats, the default FrameHealth is returned.
    FrameHealth health;
    for (const auto& [index, output] : state.running_outputs) {
        const LiveOutputStats* stats = output.handle.stats.get();
        if (!stats) continue;
        // Any output whose stats report running makes the frame on air. The error count kept is
        // the largest consecutive-send-error count among all outputs with stats, running or not.
        if (stats->running.load()) health.on_air = true;
        health.worst_error_count = std::max(health.worst_error_count, stats->consecutive_send_errors.load());
    }
    return health;
}

// Example: scale 1 gives 174; scale 0.5 gives 87, so the floor of 96 applies.
float nav_panel_width(float ui_scale) { return std::max(96.0f, 174.0f * ui_scale); }

void draw_header_panel(AppState& state, const FrameHealth& health) {
    // The whole row is placed with absolute cursor positions from this top-left point and the work
    // rectangle's right edge, which begin_panel has moved in by the right margin.
    const float row_top = ImGui::GetCursorScreenPos().y;
    const float row_height = header_content_height();
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    // Left: the name and the product line.
    const float title_size = scaled_font_size(25.0f);
    label_at(left, row_top, row_height, "Tolvane", {title_size, true, ui::kWhite});
    const float after_title = left + ui::text_size("Tolvane", FontFace::Bold, title_size).x + spacing;
    label_at(after_title, row_top, row_height, "BROADCAST CONTROL", {scaled_font_size(12.0f), true, ui::kOrange});

    // Right, from the right edge leftwards: button, gap, count, separator, version,
    // separator, health.
    const ImVec2 manage = ui::button_size("MANAGE OUTPUTS", kManageOutputsStyle);
    // Items on the right are placed by walking x leftwards: each step subtracts a gap and the next
    // item's width, then draws at the new x.
    float x = right - manage.x;
    ImGui::SetCursorScreenPos(ImVec2(x, row_top + (row_height - manage.y) * 0.5f));
    if (ui::button("MANAGE OUTPUTS", kManageOutputsStyle)) {
        // The central panel is drawn later in the same frame, so Home appears at once.
        state.current_page = Page::Home;
    }

    // The active count is the number of entries in running_outputs, shown only when at least one
    // of them reports running.
    const std::string count = health.on_air
                                  ? "● " + std::to_string(state.running_outputs.size()) + " ACTIVE"
                                  : std::string("● INACTIVE");
    const float status_size = scaled_font_size(14.0f);
    // A gap of 5 pixels separates the count from the button.
    x -= 5.0f + ui::text_size(count, FontFace::Bold, status_size).x;
    label_at(x, row_top, row_height, count, {status_size, true, health.on_air ? ui::kGreen : ui::kOrange});

    x -= spacing;
    separator_at(x, row_top, row_height);
    const std::string version = std::string("v") + kAppVersion + " • " + kBuildNumber;
    const float version_size = scaled_font_size(12.0f);
    x -= spacing + ui::text_size(version, FontFace::Regular, version_size).x;
    label_at(x, row_top, row_height, version, {version_size, false, ui::kPaleBlue});

    x -= spacing;
    separator_at(x, row_top, row_height);
    // Errors take priority over on-air: any consecutive send error shows the degraded text in red;
    // otherwise the green text says whether an output is running.
    const char* health_text = health.worst_error_count > 0 ? "OUTPUT DEGRADED"
                              : health.on_air               ? "LOCAL SENDER HEALTHY"
                                                            : "SYSTEM READY";
    const ImU32 health_colour = health.worst_error_count > 0 ? ui::kRed : ui::kGreen;
    x -= spacing + ui::text_size(health_text, FontFace::Bold, status_size).x;
    label_at(x, row_top, row_height, health_text, {status_size, true, health_colour});

    // Layout is rewound to the row's start and a dummy of row height is added, so the window's
    // content size covers the row despite the absolute placements.
    ImGui::SetCursorScreenPos(ImVec2(left, row_top));
    ImGui::Dummy(ImVec2(0.0f, row_height));
}

void draw_nav_panel(AppState& state) {
    const float scale = state.ui_scale;
    // A child of zero size fills the panel's remaining content region, which draw_panels has
    // shrunk at the bottom. The child scrolls when the entries do not fit, while the panel itself
    // has no scrollbar.
    ImGui::BeginChild("navigation_scroll", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoBackground);
    const ImVec2 entry_size(150.0f * scale, 31.0f * scale);
    const float entry_text = scaled_font_size(13.0f);
    const ui::LabelStyle group{scaled_font_size(9.0f), true, ui::kGreyBlue};
    struct Entry {
        const char* label;
        Page page;
    };
    const Entry workspace[] = {{"Home", Page::Home},
                               {"Schedule Builder", Page::ScheduleBuilder},
                               {"Go Live", Page::GoLive},
                               {"ATSC 3.0 Lab", Page::Atsc3Lab}};
    ui::label("WORKSPACE", group);
    ui::add_space(5.0f);
    for (const Entry& e : workspace) {
        // An entry is drawn selected only when current_page equals its page exactly, and a click
        // switches the page before the central panel is drawn this frame.
        if (ui::nav_entry(e.label, entry_size, state.current_page == e.page, entry_text)) {
            state.current_page = e.page;
        }
        ui::add_space(2.0f);
    }
    ui::add_space(8.0f);
    ui::label("SYSTEM", group);
    if (ui::nav_entry("Settings", entry_size, state.current_page == Page::Settings, entry_text)) {
        state.current_page = Page::Settings;
    }
    ui::add_space(2.0f);
    ImGui::EndChild();
}

void draw_footer_panel(AppState& state, const FrameHealth& health) {
    const float row_top = ImGui::GetCursorScreenPos().y;
    const float row_height = footer_content_height();
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImU32 state_colour = health.on_air ? ui::kGreen : ui::kOrange;

    // The left side walks rightwards: dot, state text, separator, then the status sentence from
    // the next x.
    float x = left;
    const float body = text_style_size(TextStyle::Body);
    label_at(x, row_top, row_height, "●", {body, false, state_colour});
    x += ui::text_size("●", FontFace::Regular, body).x + spacing;
    const char* state_text = health.on_air ? "ON AIR" : "OUTPUT STOPPED";
    const float state_size = scaled_font_size(13.0f);
    label_at(x, row_top, row_height, state_text, {state_size, true, state_colour});
    x += ui::text_size(state_text, FontFace::Bold, state_size).x + spacing;
    separator_at(x, row_top, row_height);
    x += spacing;

    const ImVec2 save = ui::button_size("Save##footer");
    const float save_x = right - save.x;
    // The status sentence is clipped where the Save button begins; a clipped sentence is
    // shown whole while the mouse is over it.
    const ImVec2 status_min(x, row_top);
    const ImVec2 status_max(save_x - spacing, row_top + row_height);
    // With intersect set, the clip keeps the sentence inside both the window's clip area and the
    // space before the Save button.
    ImGui::PushClipRect(status_min, status_max, true);
    label_at(x, row_top, row_height, state.status_message, {scaled_font_size(13.0f), false, ui::kGreyBlue});
    ImGui::PopClipRect();
    const float status_width = ui::text_size(state.status_message, FontFace::Regular, scaled_font_size(13.0f)).x;
    // Overflow is judged by the sentence's measured width against the clip's right edge. Example:
    // x 300 and width 500 give 800, which is past an edge at 700, so hovering shows the tooltip.
    if (x + status_width > status_max.x && ImGui::IsMouseHoveringRect(status_min, status_max)) {
        ImGui::BeginTooltip();
        // The tooltip wraps at 30 font heights or at half the display width, whichever is larger.
        ImGui::PushTextWrapPos(std::max(ImGui::GetFontSize() * 30.0f, ImGui::GetIO().DisplaySize.x * 0.5f));
        ui::label(state.status_message, {scaled_font_size(13.0f), false, ui::kWhite});
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }

    ImGui::SetCursorScreenPos(ImVec2(save_x, row_top + (row_height - save.y) * 0.5f));
    if (ui::button("Save##footer")) {
        const auto& save_settings = shell_services().save_settings;
        // Saving goes through the shell services only when a saver is set; otherwise the click
        // does nothing.
        if (save_settings) save_settings(state);
    }
    ImGui::SetCursorScreenPos(ImVec2(left, row_top));
    ImGui::Dummy(ImVec2(0.0f, row_height));
}

// The central panel's content is just the current page.
void draw_central_panel(AppState& state) { draw_current_page(state); }

void draw_panels(AppState& state, const FrameHealth& health) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;

    const Margins header_margin{18, 18, 10, 10};
    // Each panel height is its content row plus the top and bottom margins, never below 20.
    const float header_height = std::max(20.0f, header_content_height() + header_margin.top + header_margin.bottom);
    if (begin_panel("header", ImVec2(0, 0), ImVec2(display.x, header_height), kHeaderFill, header_margin)) {
        draw_header_panel(state, health);
    }
    // Each edge line is drawn before End, so it lands in that panel's own draw list, on its last
    // pixel row or column.
    edge_line(ImVec2(0, header_height - 1), ImVec2(display.x, header_height - 1));
    ImGui::End();

    const float nav_width = nav_panel_width(state.ui_scale);
    const Margins nav_margin{10, 10, 12, 12};
    // The navigation column runs from the header down to the bottom of the display; the footer
    // sits to its right.
    const float below_header = display.y - header_height;
    if (begin_panel("nav", ImVec2(0, header_height), ImVec2(nav_width, below_header), kNavFill, nav_margin)) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // begin_panel does not apply the bottom margin, so it is taken off the work and content
        // rectangles here, which limits the navigation child's height.
        window->WorkRect.Max.y -= nav_margin.bottom;
        window->ContentRegionRect.Max.y -= nav_margin.bottom;
        draw_nav_panel(state);
    }
    edge_line(ImVec2(nav_width - 1, header_height), ImVec2(nav_width - 1, display.y));
    ImGui::End();

    const Margins footer_margin{14, 14, 10, 10};
    const float footer_height = std::max(20.0f, footer_content_height() + footer_margin.top + footer_margin.bottom);
    const float footer_top = display.y - footer_height;
    // The footer spans from the navigation column to the right edge of the display.
    if (begin_panel("footer", ImVec2(nav_width, footer_top), ImVec2(display.x - nav_width, footer_height),
                    kFooterFill, footer_margin)) {
        draw_footer_panel(state, health);
    }
    edge_line(ImVec2(nav_width, footer_top), ImVec2(display.x, footer_top));
    ImGui::End();

    // Central panel: the rest, scrolling vertically, margin 18 on all sides.
    const ImVec2 central_pos(nav_width, header_height);
    // The central height is whatever is left between the header and the footer.
    const ImVec2 central_size(display.x - nav_width, footer_top - header_height);
    ImGui::SetNextWindowPos(central_pos);
    ImGui::SetNextWindowSize(central_size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // Unlike the other panels, this one gets its margin from the window padding, 18 on every side.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18.0f, 18.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kCentralFill);
    // Clearing the two flags removes the NoScrollbar that NoDecoration brings, so the page scrolls
    // vertically with a scrollbar and the mouse wheel.
    const bool open = ImGui::Begin("##central", nullptr,
                                   kPanelFlags & ~ImGuiWindowFlags_NoScrollbar & ~ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    // End is called even when Begin returns false, as the toolkit requires.
    if (open) draw_central_panel(state);
    ImGui::End();
}

}  // namespace tolvane
