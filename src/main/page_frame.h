#pragma once
// What every page shares: the page header (kicker, title, subtitle) and the frame drawn
// around each section.

#include <imgui.h>

#include <string_view>

namespace tolvane {

struct PageHeader {
    std::string_view kicker;  // empty: no kicker
    float kicker_size = 10.0f;
    std::string_view title;
    float title_size = 30.0f;
    std::string_view subtitle;  // empty: no subtitle
};

// Kicker (bold, orange), title (bold, theme text colour), subtitle (grey-blue, Body size).
// Sizes are base sizes for scaled_font_size.
void draw_page_header(const PageHeader& header);

inline constexpr ImU32 kSectionFill = IM_COL32(12, 40, 70, 255);
inline constexpr ImU32 kLabBannerFill = IM_COL32(52, 36, 18, 255);

// A framed section: fill, stroke 1.25 in (43,105,153), corner radius 12, inner margin 16,
// outer margin 3 left and right and 5 top and bottom, and a soft shadow below. Everything
// drawn between begin and end stands inside the frame, which spans the available width.
void begin_section_frame(ImU32 fill = kSectionFill);
void end_section_frame();
// A separator line across the inner width of the open section frame (a plain separator
// outside one). Inside a frame use this, never the toolkit's own separator, which runs to
// the window's edges across the frame's border.
void section_separator();

// The screen x range between the open section frame's inner margins (outside a frame:
// from the cursor to the right end of the content region).
struct SectionSpan {
    float left;
    float right;
};
SectionSpan section_inner_span();

}  // namespace tolvane
