#pragma once
// What every page test shares: its own data folder, UTC as the local zone, a fixed wall
// clock, the real shell services, and a state built from a configuration of the test's
// choosing; helpers for the stations and events the tests put in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/defaults.h"
#include "config/load.h"
#include "config/schedule_event.h"
#include "config/storage_paths.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "main/shell_services.h"
#include "state/app_state.h"
#include "support/tz_and_clock.h"
#include "temp_appdata.h"

namespace tolvane {

// 2026-09-01 12:00:00 UTC, a Tuesday.
inline constexpr std::int64_t kTestNow = 1788264000;

inline ChannelProfile test_channel(const std::string& name, std::uint16_t number) {
    ChannelProfile c;
    c.output_group = "station:" + name;
    c.name = name;
    c.major = 1;
    c.minor = 1;
    c.program_number = number;
    c.source_id = number;
    c.pmt_pid = static_cast<std::uint16_t>(10 * number + 38);
    c.pcr_pid = c.video_pid = static_cast<std::uint16_t>(4 * number + 252);
    c.audio_pid = static_cast<std::uint16_t>(4 * number + 253);
    c.enabled = true;
    return c;
}

inline OutputRoute test_route(const std::string& channel, const std::string& destination) {
    OutputRoute r;
    r.name = channel + " Output";
    r.protocol = "UDP Multicast";
    r.destination = destination;
    r.port = 1329;
    r.channel_name = channel;
    r.guide_channel = channel;
    return r;
}

inline LocalDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return {y, static_cast<std::uint8_t>(mo), static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(mi), static_cast<std::uint8_t>(s), 0};
}

inline ScheduleEvent test_event(const std::string& channel, LocalDateTime start, LocalDateTime end,
                                const std::string& title, const std::string& description = "") {
    ScheduleEvent e;
    e.channel = channel;
    e.weekday = weekday_of(start.date());
    e.start = start;
    e.end = end;
    e.title = title;
    e.description = description;
    return e;
}

inline std::string read_text(const std::filesystem::path& path) {
    auto text = read_utf8_file(path);
    return text ? *text : std::string();
}

// The frame (section) an item stands in: the smallest one around its centre.
inline std::optional<DrawnItem> frame_of(const std::vector<DrawnItem>& items, const DrawnItem& item) {
    const ImVec2 centre((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f);
    std::optional<DrawnItem> best;
    for (const DrawnItem& section : items) {
        if (section.kind != ItemKind::Section) continue;
        if (centre.x < section.min.x || centre.x > section.max.x || centre.y < section.min.y ||
            centre.y > section.max.y)
            continue;
        if (!best || section.max.x - section.min.x < best->max.x - best->min.x) best = section;
    }
    return best;
}

// Inside the frame's inner margin of 16 (half a point of rounding allowed).
inline bool inside_inner_edge(const DrawnItem& item, const DrawnItem& frame) {
    return item.min.x >= frame.min.x + 16.0f - 0.5f && item.max.x <= frame.max.x - 16.0f + 0.5f;
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shell_services();
        AppConfig config = default_app_config();
        config.channels.clear();
        config.output_routes.clear();
        state = app_state_from(LoadedAppData{config, {}, {}, {}}, 0);
        state->status_message.clear();
    }
    void TearDown() override { reset_shell_services(); }

    // Draws frames until a new dialog window has been measured.
    void settle(int frames = 2) {
        for (int i = 0; i < frames; ++i) ui.frame(*state);
    }

    TempAppData appdata;
    testing::ScopedTimeZone zone{"UTC"};
    testing::ScopedWallClock clock{kTestNow};
    // Tall enough that a page's footer stands inside the central panel without scrolling;
    // the scale stays 1.
    HeadlessUi ui{ImVec2(1280.0f, 2400.0f)};
    std::unique_ptr<AppState> state;
};

}  // namespace tolvane
