// The shell's small pieces: bullet text, the one-shot channel, the start-up state, fonts,
// the section frame and disabled buttons.

#include <gtest/gtest.h>
#include <thread>

#include "headless_ui.h"
#include "main/app_create.h"
#include "state/app_state.h"
#include "main/fonts.h"
#include "main/page_frame.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "platform/one_shot.h"

namespace tolvane {
namespace {

// The cases split on \n and \r\n, trim spaces, and strip leading runs of -, * and • marks. Blank
// lines are dropped, but a line of only marks becomes an empty row. A dash after the text starts
// is kept.
TEST(BulletText, OneRowPerLineWithoutLeadingMarks) {
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"* First change\n\n- Second change\r\n•• Third change", {"First change", "Second change", "Third change"}},
        {"  plain line  ", {"plain line"}},
        {"-*•- mixed marks", {"mixed marks"}},
        {"---", {""}},
        {"\n  \n\r\n", {}},
        {"a - b", {"a - b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::bullet_lines(c.text), c.rows) << c.text;
}

// try_receive does not block: it is empty before the send, returns the value once, and is empty
// again afterwards.
TEST(OneShot, DeliversOneMessageWithoutWaiting) {
    auto [sender, receiver] = make_one_shot<std::string>();
    EXPECT_FALSE(receiver.try_receive());
    EXPECT_FALSE(receiver.disconnected());
    // The sender moves into the lambda and is destroyed when the thread finishes, which is why the
    // receiver reports disconnected afterwards.
    std::thread job([s = std::move(sender)]() mutable { s.send("done"); });
    job.join();
    EXPECT_EQ(receiver.try_receive(), std::optional<std::string>("done"));
    EXPECT_FALSE(receiver.try_receive());
    EXPECT_TRUE(receiver.disconnected());
}

TEST(OneShot, ASenderGoneWithoutSendingDisconnects) {
    auto [sender, receiver] = make_one_shot<int>();
    { auto gone = std::move(sender); }
    EXPECT_FALSE(receiver.try_receive());
    EXPECT_TRUE(receiver.disconnected());
}

TEST(StartUpState, StatusTextAndGoLiveRoute) {
    struct Case {
        std::size_t events;
        std::size_t routes;
        std::uint64_t startup_route_index;
        const char* status;
        std::uint64_t go_live;
    };
    // Having any events selects the loaded-data status. A start-up index past the routes becomes
    // the last route (7 of 3 gives 2), or 0 when there are no routes.
    const Case cases[] = {
        {0, 0, 5, "Import a schedule to begin.", 0},
        {1, 3, 1, "Saved guide data loaded automatically.", 1},
        {2, 3, 7, "Saved guide data loaded automatically.", 2},
    };
    for (const Case& c : cases) {
        LoadedAppData data;
        data.guide_events.resize(c.events);
        data.config.output_routes.resize(c.routes);
        data.config.startup_route_index = c.startup_route_index;
        const auto state = app_state_from(std::move(data), 0);
        EXPECT_EQ(state->status_message, c.status);
        EXPECT_EQ(state->go_live_route_index, c.go_live);
        EXPECT_EQ(state->current_page, Page::Home);
        EXPECT_TRUE(state->check_updates_on_start);
        EXPECT_TRUE(state->running_outputs.empty());
    }
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(UiFonts, EverySymbolTheTextsUseHasAGlyphInBothFaces) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Loads the real UI fonts into a fresh context; DestroyContext at the end releases them.
    ASSERT_TRUE(load_ui_fonts(io));
    // — – • ● ○ ✓ ← → ◀ ▶ ’ … and a Latin-1 letter.
    const ImWchar symbols[] = {0x2014, 0x2013, 0x2022, 0x25CF, 0x25CB, 0x2713, 0x2190,
                               0x2192, 0x25C0, 0x25B6, 0x2019, 0x2026, 0x00E9};
    int faces_checked = 0;
    for (ImFont* font : io.Fonts->Fonts) {
        // FindGlyphNoFallback reports a missing glyph as null instead of substituting one, so
        // every face must contain every symbol.
        for (ImWchar c : symbols) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
        ++faces_checked;
    }
    // Ensures that at least two faces were loaded and checked.
    EXPECT_GE(faces_checked, 2);
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// The cases check the section frame's geometry: it is inset 3 on each side of the available width,
// pads its content by 16, and leaves at least 5 before the next item.
TEST(SectionFrame, ContentStandsInsideItsMarginsAcrossTheWidth) {
    HeadlessUi ui;
    float available = 0.0f;
    float left = 0.0f;
    ui.frame_with([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        available = ImGui::GetContentRegionAvail().x;
        left = ImGui::GetCursorScreenPos().x;
        begin_section_frame(kLabBannerFill);
        ui::label("inside");
        end_section_frame();
        ui::label("after");
        ImGui::End();
    });
    // The section is recorded with an empty label.
    const auto section = ui.find("", ItemKind::Section);
    const auto inside = ui.find("inside");
    const auto after = ui.find("after");
    ASSERT_TRUE(section && inside && after);
    EXPECT_EQ(section->fill, kLabBannerFill);
    EXPECT_FLOAT_EQ(section->min.x, left + 3.0f);
    // The width is 6 less than the available width, 3 on each side.
    EXPECT_FLOAT_EQ(section->max.x - section->min.x, available - 6.0f);
    EXPECT_FLOAT_EQ(inside->min.x, section->min.x + 16.0f);
    EXPECT_FLOAT_EQ(inside->min.y, section->min.y + 16.0f);
    EXPECT_FLOAT_EQ(section->max.y, inside->max.y + 16.0f);
    EXPECT_GE(after->min.y, section->max.y + 5.0f);
}

TEST(Widgets, DisabledButtonIsRecordedDisabledAndDoesNotAct) {
    HeadlessUi ui;
    bool clicked = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        // These options leave the button disabled; clicked collects any true result across frames.
        clicked |= ui::button("Start", {0.0f, false, 0, 0, false});
        ImGui::End();
    };
    ui.frame_with(draw);
    const auto start = ui.find("Start", ItemKind::Button);
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->enabled);
    // The minimum interaction size applies.
    EXPECT_GE(start->max.x - start->min.x, 40.0f);
    EXPECT_GE(start->max.y - start->min.y, 28.0f);
    ImGuiIO& io = ImGui::GetIO();
    // The mouse sits at the button's centre, and three frames give release, press, release, a full
    // click, yet clicked stays false.
    io.MousePos = ImVec2((start->min.x + start->max.x) / 2, (start->min.y + start->max.y) / 2);
    for (bool down : {false, true, false}) {
        io.MouseDown[0] = down;
        ui.frame_with(draw);
    }
    EXPECT_FALSE(clicked);
}

}  // namespace
}  // namespace tolvane
