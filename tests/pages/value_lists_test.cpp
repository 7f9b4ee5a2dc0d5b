// The drop-down lists of the editors: entries, order, labels, stored values, closed texts,
// and a combo bound to a field as a person uses it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "headless_ui.h"
#include "pages/setup/value_lists.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// Collects each choice's label in list order, so one vector comparison checks both the wording and
// the order of a list; T is the stored value type, such as a zone string or a stream-type number.
template <typename T>
std::vector<std::string> labels_of(const std::vector<ValueChoice<T>>& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices) out.push_back(c.label);
    return out;
}

// Each fixed list is checked for its labels in display order, plus a few stored values: "Eastern"
// at index 0 stores "America/New_York" and "Hawaii" at index 5 stores "Pacific/Honolulu".
TEST(ValueLists, FixedListsInOrder) {
    const auto zones = timezone_choices();
    ASSERT_EQ(zones.size(), 6u);
    EXPECT_EQ(labels_of(zones),
              (std::vector<std::string>{"Eastern", "Central", "Mountain", "Pacific", "Alaska", "Hawaii"}));
    EXPECT_EQ(zones[0].value, "America/New_York");
    EXPECT_EQ(zones[5].value, "Pacific/Honolulu");
    EXPECT_EQ(labels_of(broadcast_standard_choices()),
              (std::vector<std::string>{"ATSC 1.0 — PSIP / MPEG-TS", "ATSC 3.0 — Laboratory export"}));
    // The stored value is not the label: the second standard shows a long label but stores just
    // "ATSC 3.0".
    EXPECT_EQ(broadcast_standard_choices()[1].value, "ATSC 3.0");
    EXPECT_EQ(labels_of(service_type_choices()),
              (std::vector<std::string>{"1 — Analog television", "2 — Digital television", "3 — Audio service"}));
    EXPECT_EQ(labels_of(video_stream_type_choices()),
              (std::vector<std::string>{"MPEG-2 (0x02)", "H.264 / AVC (0x1B)", "H.265 / HEVC (0x24)"}));
    // Stream-type entries store the number shown in their label's parentheses, e.g. the third
    // video entry stores 0x24.
    EXPECT_EQ(video_stream_type_choices()[2].value, 0x24);
    EXPECT_EQ(labels_of(audio_stream_type_choices()),
              (std::vector<std::string>{"AC-3 (0x81)", "MPEG-1 Audio (0x03)", "MPEG-2 Audio (0x04)", "AAC (0x0F)"}));
    EXPECT_EQ(audio_stream_type_choices()[3].value, 0x0F);
}

// Closed texts are what a combo shows while shut for a stored value. A zone not in the list, or an
// empty one, reads "Central". Service type 0 and stream types missing from their list get a
// generic text. An empty adapter prompts for a choice, and any other address shows as it is.
TEST(ValueLists, ClosedTexts) {
    struct Case {
        std::string got;
        std::string want;
    };
    const Case cases[] = {
        {timezone_closed_text("America/Denver"), "Mountain"},
        {timezone_closed_text("Europe/London"), "Central"},
        {timezone_closed_text(""), "Central"},
        {service_type_closed_text(3), "3 — Audio service"},
        {service_type_closed_text(0), "Reserved / custom"},
        {video_stream_type_closed_text(0x1B), "H.264 / AVC (0x1B)"},
        {video_stream_type_closed_text(0x10), "Custom stream type"},
        {audio_stream_type_closed_text(0x04), "MPEG-2 Audio (0x04)"},
        {audio_stream_type_closed_text(0x06), "Custom stream type"},
        {interface_closed_text(""), "Select network adapter"},
        {interface_closed_text("10.0.0.5"), "10.0.0.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ValueLists, DerivedLists) {
    const auto adapters = interface_choices({{"Loopback", {127, 0, 0, 1}}, {"eth0", {10, 1, 2, 3}}});
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].label, "Loopback — 127.0.0.1 — Local test");
    EXPECT_EQ(adapters[0].value, "127.0.0.1");
    EXPECT_EQ(adapters[1].label, "eth0 — 10.1.2.3 — Network");
    EXPECT_TRUE(interface_choices({}).empty());

    // Stations keep the order they are given in, not sorted by number: {4, "KTLV"} stays first and
    // stores 4.
    const auto stations = station_choices({{4, "KTLV"}, {1, "WXYZ"}});
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0].value, 4u);
    EXPECT_EQ(stations[1].label, "WXYZ");

    AppConfig config = default_app_config();
    ASSERT_FALSE(config.channels.empty());
    // A broadcast name of only spaces makes the label fall back to the channel name, then two
    // spaces and major.minor.
    config.channels[0].broadcast_name = "  ";
    config.channels[0].name = "Guide 1";
    config.channels[0].major = 1;
    config.channels[0].minor = 1;
    EXPECT_EQ(channel_choices(config)[0].label, "Guide 1  1.1");

    // A route's value is its index in config.output_routes. Only the label's tail " —
    // destination:port" is compared, so its start may vary.
    const auto routes = golive_route_choices(config);
    ASSERT_EQ(routes.size(), config.output_routes.size());
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const OutputRoute& route = config.output_routes[i];
        EXPECT_EQ(routes[i].value, i);
        const std::string tail = " — " + route.destination + ":" + std::to_string(route.port);
        EXPECT_EQ(routes[i].label.substr(routes[i].label.size() - tail.size()), tail);
    }
}

TEST(ValueLists, ComboBoundToAFieldKeepsAnUnknownValueUntilChosen) {
    HeadlessUi ui;
    AppState state;
    // "Europe/London" matches no entry, so the combo shows "Central" while the field still holds
    // the London string.
    std::string zone = "Europe/London";
    ui.use_drawing([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 820));
        ImGui::Begin("lists", nullptr, ImGuiWindowFlags_NoDecoration);
        choice_combo("##guided_station_timezone", timezone_closed_text(zone), timezone_choices(), &zone);
        ImGui::End();
    });
    // One frame lays the window out so items can be found by id and label.
    ui.frame(state);
    EXPECT_EQ(ui.find_id("##guided_station_timezone")->label, "Central");
    ASSERT_TRUE(ui.click(state, "Central", ItemKind::Combo));
    EXPECT_EQ(zone, "Europe/London") << "opening the list changes nothing";
    // No entry is marked selected, because the stored zone equals none of their values; the
    // "Central" closed text does not mean Central is chosen.
    for (const std::string& label : ui.labels(ItemKind::ComboEntry)) {
        EXPECT_FALSE(ui.find(label, ItemKind::ComboEntry)->selected) << label;
    }
    // Picking an entry writes its value into the bound field, and the closed text then follows the
    // new value.
    ASSERT_TRUE(ui.click(state, "Pacific", ItemKind::ComboEntry));
    EXPECT_EQ(zone, "America/Los_Angeles");
    EXPECT_EQ(ui.find_id("##guided_station_timezone")->label, "Pacific");
}

}  // namespace
}  // namespace tolvane
