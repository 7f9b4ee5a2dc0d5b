#pragma once
// The entries of the editors' drop-down lists: what each list offers, in which order, what
// each entry shows and what choosing it stores into the bound field. The combo box itself
// (its id and closed text) belongs to the page that draws it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "live/interface_list.h"
#include "main/input_widgets.h"

namespace tolvane {

template <typename T>
struct ValueChoice {
    T value;
    std::string label;
};

std::vector<ValueChoice<std::string>> timezone_choices();
std::vector<ValueChoice<std::string>> broadcast_standard_choices();
std::vector<ValueChoice<std::uint8_t>> service_type_choices();
std::vector<ValueChoice<std::uint8_t>> video_stream_type_choices();
std::vector<ValueChoice<std::uint8_t>> audio_stream_type_choices();
// One entry per adapter address: "{name} — {address} — Local test" for 127.x.x.x, else
// "{name} — {address} — Network"; the stored value is the dotted address.
std::vector<ValueChoice<std::string>> interface_choices(const std::vector<InterfaceAddress>& interfaces);
// One entry per (index, label) pair, in order.
std::vector<ValueChoice<std::uint64_t>> station_choices(
    const std::vector<std::pair<std::uint64_t, std::string>>& entries);
// One entry per route: "{route_display_name} — {destination}:{port}".
std::vector<ValueChoice<std::uint64_t>> golive_route_choices(const AppConfig& config);
// One entry per channel profile: "{display name}  {major}.{minor}".
std::vector<ValueChoice<std::uint64_t>> channel_choices(const AppConfig& config);

// Closed texts of the combo boxes for a stored value.
std::string timezone_closed_text(std::string_view stored);      // unknown zone: "Central"
std::string service_type_closed_text(std::uint8_t stored);      // other: "Reserved / custom"
std::string video_stream_type_closed_text(std::uint8_t stored);  // other: "Custom stream type"
std::string audio_stream_type_closed_text(std::uint8_t stored);  // other: "Custom stream type"
std::string interface_closed_text(std::string_view stored);     // empty: "Select network adapter"

// The position of the entry whose stored value equals the field; nothing when none does.
template <typename T>
std::optional<std::size_t> selected_choice(const std::vector<ValueChoice<T>>& choices, const T& field) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == field) return i;
    }
    return std::nullopt;
}

// A combo box over a list bound to a field: the matching entry is drawn selected, and
// choosing an entry writes its value into the field at once. A field matching no entry
// keeps its value. True when an entry was chosen in this frame.
template <typename T>
bool choice_combo(const char* id, std::string_view closed_text, const std::vector<ValueChoice<T>>& choices,
                  T* field, ui::ComboStyle style = {}) {
    std::vector<std::string> labels;
    labels.reserve(choices.size());
    for (const auto& choice : choices) labels.push_back(choice.label);
    const auto chosen = ui::combo(id, closed_text, labels, selected_choice(choices, *field), style);
    if (!chosen) return false;
    *field = choices[*chosen].value;
    return true;
}

}  // namespace tolvane
