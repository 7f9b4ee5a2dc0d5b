#pragma once
// Colours with a fixed meaning on every screen (opaque RGB).

#include <imgui.h>

namespace tolvane::ui {

inline constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

inline constexpr ImU32 kOrange = rgb(255, 132, 0);      // kickers, headings, attention
inline constexpr ImU32 kGreen = rgb(90, 224, 160);      // ready, healthy, on air
inline constexpr ImU32 kRed = rgb(255, 105, 105);       // failures, degraded
inline constexpr ImU32 kGreyBlue = rgb(151, 178, 201);  // subtitles, notes, secondary text
inline constexpr ImU32 kText = rgb(235, 243, 250);      // ordinary text
inline constexpr ImU32 kWhite = rgb(255, 255, 255);
inline constexpr ImU32 kPaleBlue = rgb(198, 222, 241);  // version text
inline constexpr ImU32 kDestructiveFill = rgb(176, 48, 48);
inline constexpr ImU32 kRemoveText = rgb(255, 150, 150);
inline constexpr ImU32 kManageOutputsFill = rgb(28, 139, 92);

}  // namespace tolvane::ui
