// What every page shows, seen at the window's start size and at its minimum: separators stay
// inside the frames they are drawn in, and names typed by the operator are shown whole,
// "##" and all, in every list that offers them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "page_test_env.h"
#include "pages/setup/station_operations.h"

namespace tolvane {
namespace {

// The first size is the window's start size and the second its minimum.
const ImVec2 kWindowSizes[] = {ImVec2(1280.0f, 820.0f), ImVec2(1000.0f, 650.0f)};

// Formats a size for the trace, for example 1280x820.
std::string size_name(ImVec2 size) {
    return std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y));
}

class PageLayout : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        add_station(*state);  // "Station 1", its local loop route and "Station 1 Output"
        state->config.channels[0].broadcast_name = "KTLV";
        state->config.channels[0].service_provider = "Tolvane Broadcasting";
        // back() is taken as the route added by add_station, since it is the only route created
        // before this point.
        state->config.output_routes.back().destination = "239.1.2.3";
        state->config.output_routes.back().network_interface = "127.0.0.1";
        add_subchannel(*state, 0);
        state->guide_events = {test_event("Station 1", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 0), "News")};
        state->schedule_day = LocalDate{2026, 9, 1};
    }
};

TEST_F(PageLayout, SeparatorsStayInsideTheirFrames) {
    struct Case {
        const char* page;
        std::function<void(AppState&)> show;
        // This is a lower bound, so a page that draws no separators at all still fails.
        std::size_t separators;  // at least this many are drawn
    };
    const std::vector<Case> cases = {
        {"Schedule Builder", [](AppState& s) { s.current_page = Page::ScheduleBuilder; }, 1},
        {"Settings", [](AppState& s) { s.current_page = Page::Settings; }, 2},
        {"guided setup, Equipment",
         [](AppState& s) {
             s.current_page = Page::GuidedSetup;
             // The guided setup steps work on the last route, the one given the multicast
             // destination.
             s.guided_route_index = s.config.output_routes.size() - 1;
             s.guided_setup_step = 2;
         },
         1},
        {"guided setup, Test and the analyzer result",
         [](AppState& s) {
             s.current_page = Page::GuidedSetup;
             s.guided_route_index = s.config.output_routes.size() - 1;
             s.guided_setup_step = 3;
             s.analyzer_route = s.guided_route_index;
             s.analyzer_passed = true;
             s.analyzer_report = {"PASS: the stream decodes", "NOTE: local test"};
         },
         2},
        {"ATSC 3.0 lab review", [](AppState& s) { s.current_page = Page::Atsc3Lab; }, 1},
        {"subchannels, advanced grid",
         [](AppState& s) {
             s.current_page = Page::Subchannels;
             s.selected_channel_index = 0;
             s.config.simple_mode = false;
         },
         2},
        {"Home cards", [](AppState& s) { s.current_page = Page::Home; }, 1},
    };
    // Every case is drawn at both sizes. A fresh HeadlessUi is built per size, and items() is read
    // after its second frame.
    for (const Case& c : cases) {
        for (const ImVec2 size : kWindowSizes) {
            SCOPED_TRACE(std::string(c.page) + " at " + size_name(size));
            c.show(*state);
            HeadlessUi window(size);
            window.frame(*state);
            window.frame(*state);
            const std::vector<DrawnItem>& items = window.items();
            std::size_t separators = 0;
            for (const DrawnItem& item : items) {
                if (item.kind != ItemKind::Separator) continue;
                ++separators;
                // A separator is checked against the frame that contains it. If no frame holds it
                // the test stops; otherwise its x extent must lie inside that frame's inner edge.
                const auto frame = frame_of(items, item);
                ASSERT_TRUE(frame) << "a separator outside every frame at y " << item.min.y;
                EXPECT_TRUE(inside_inner_edge(item, *frame))
                    << "separator " << item.min.x << "-" << item.max.x << " in a frame of " << frame->min.x << "-"
                    << frame->max.x;
            }
            EXPECT_GE(separators, c.separators);
        }
    }
}

// A channel and a route named with "##" (which the toolkit would read as the start of an id)
// are shown whole wherever they are listed.
TEST_F(PageLayout, NamesWithDoubleHashAreShownWhole) {
    ChannelProfile& channel = state->config.channels[0];
    // broadcast_name is cleared so the station is listed by its name, which gives "Name##hidden
    // 1.1".
    channel.name = "Name##hidden";
    channel.broadcast_name.clear();
    for (OutputRoute& route : state->config.output_routes) {
        // Every route takes the "##" channel name, so the Go Live route choice carries it as well.
        route.channel_name = route.guide_channel = "Name##hidden";
    }
    state->config.output_routes.back().name = "Route##hidden";
    state->guide_events = {test_event("Name##hidden", at(2026, 9, 1, 20, 0), at(2026, 9, 1, 21, 0), "Show##part two")};
    const std::string station = "Name##hidden  1.1";
    const std::string route_choice = "Name##hidden — 239.1.2.3:1329";
    const std::string lab_choice = "Name##hidden 1.1 — ATSC 1.0";

    struct Case {
        const char* list;
        std::function<void(AppState&)> show;
        // An empty string has a null first character, and *c.combo below uses that to skip opening
        // a list.
        const char* combo;  // opened to see its entries ("" for none)
        std::string shown;  // drawn whole (closed text, entry, card or row)
        ItemKind kind;
    };
    // The cases share one state and run in order. The import window opened in the second case
    // stays open until the third case closes it.
    const std::vector<Case> cases = {
        {"Home card", [](AppState& s) { s.current_page = Page::Home; }, "", station, ItemKind::Label},
        {"import window's Station list",
         [](AppState& s) {
             s.current_page = Page::Home;
             s.import_dialog_open = true;
         },
         "", station, ItemKind::Selectable},
        {"Go Live route",
         [](AppState& s) {
             s.import_dialog_open = false;
             s.current_page = Page::GoLive;
             s.go_live_route_index = s.config.output_routes.size() - 1;
         },
         "", route_choice, ItemKind::Combo},
        {"Go Live route choices", [](AppState& s) { s.current_page = Page::GoLive; }, "##live_route", route_choice,
         ItemKind::ComboEntry},
        {"lab station", [](AppState& s) { s.current_page = Page::Atsc3Lab; }, "", lab_choice, ItemKind::Combo},
        {"lab station choices", [](AppState& s) { s.current_page = Page::Atsc3Lab; }, "##atsc3_lab_station",
         lab_choice, ItemKind::ComboEntry},
        {"subchannel selector",
         [](AppState& s) {
             s.current_page = Page::Subchannels;
             s.selected_channel_index = 0;
         },
         "", station, ItemKind::Combo},
        {"subchannel selector choices", [](AppState& s) { s.current_page = Page::Subchannels; },
         "##subchannel_station_selector", station, ItemKind::ComboEntry},
        {"subchannel section", [](AppState& s) { s.current_page = Page::Subchannels; }, "", station, ItemKind::Label},
        {"Schedule Builder channel", [](AppState& s) { s.current_page = Page::ScheduleBuilder; }, "", station,
         ItemKind::Combo},
        {"Schedule Builder channel choices", [](AppState& s) { s.current_page = Page::ScheduleBuilder; },
         "##schedule_builder_channel", station, ItemKind::ComboEntry},
        {"Schedule Builder program", [](AppState& s) { s.current_page = Page::ScheduleBuilder; }, "",
         "Show##part two", ItemKind::Selectable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        c.show(*state);
        settle();
        // The combo is opened by clicking its box so its entries are drawn. Escape then closes it,
        // so the next case starts with no popup open.
        if (*c.combo) {
            const auto box = ui.find_id(c.combo, ItemKind::Combo);
            ASSERT_TRUE(box);
            ui.click_item(*state, *box);
        }
        // The text is matched whole, so an entry cut off at "##" would not be found.
        EXPECT_TRUE(ui.find(c.shown, c.kind)) << c.shown;
        if (*c.combo) ui.press_key(*state, ImGuiKey_Escape);
    }
}

}  // namespace
}  // namespace tolvane
