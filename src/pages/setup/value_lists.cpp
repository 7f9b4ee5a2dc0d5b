/*
 * Builds the entries of the setup pages' drop-down lists and the text each closed combo box shows.
 * Some lists are fixed tables: time zones, broadcast standards, service types and stream types.
 * The others are built from the adapter list or the configuration, and their stored value is an
 * address or a position. Each closed-text function looks its stored value up in the same table
 * that `choice_combo` opens, through `selected_choice`, and falls back to a fixed text. The closed
 * label therefore matches the entry drawn selected. Every call builds a fresh vector, and the
 * entry order is both the display order and the position `selected_choice` returns.
 */
#include "pages/setup/value_lists.h"

#include "config/channel_profile.h"
#include "importer/guide_status.h"
#include "platform/net_interfaces.h"

namespace tolvane {
namespace {

// `selected_choice` scans in order and the first equal value wins. For example, a service type of
// 2 matches position 1 and gives "2 — Digital television", while a service type of 7 matches
// nothing and gives `other`.
template <typename T>
std::string closed_label(const std::vector<ValueChoice<T>>& choices, const T& stored, std::string_view other) {
    const auto match = selected_choice(choices, stored);
    return match ? choices[*match].label : std::string(other);
}

}  // namespace

// The stored value is the zone name and the label is the short name. An unknown stored zone reads
// "Central" when closed, yet no entry is drawn selected when the list opens.
std::vector<ValueChoice<std::string>> timezone_choices() {
    return {{"America/New_York", "Eastern"},    {"America/Chicago", "Central"},
            {"America/Denver", "Mountain"},     {"America/Los_Angeles", "Pacific"},
            {"America/Anchorage", "Alaska"},    {"Pacific/Honolulu", "Hawaii"}};
}

std::vector<ValueChoice<std::string>> broadcast_standard_choices() {
    return {{"ATSC 1.0", "ATSC 1.0 — PSIP / MPEG-TS"}, {"ATSC 3.0", "ATSC 3.0 — Laboratory export"}};
}

std::vector<ValueChoice<std::uint8_t>> service_type_choices() {
    return {{1, "1 — Analog television"}, {2, "2 — Digital television"}, {3, "3 — Audio service"}};
}

std::vector<ValueChoice<std::uint8_t>> video_stream_type_choices() {
    return {{0x02, "MPEG-2 (0x02)"}, {0x1B, "H.264 / AVC (0x1B)"}, {0x24, "H.265 / HEVC (0x24)"}};
}

// AC-3 comes first, so it heads the opened list; order here is display order only.
std::vector<ValueChoice<std::uint8_t>> audio_stream_type_choices() {
    return {{0x81, "AC-3 (0x81)"},
            {0x03, "MPEG-1 Audio (0x03)"},
            {0x04, "MPEG-2 Audio (0x04)"},
            {0x0F, "AAC (0x0F)"}};
}

// One entry per address, in the input order. An adapter with several addresses appears once per
// address under the same name.
std::vector<ValueChoice<std::string>> interface_choices(const std::vector<InterfaceAddress>& interfaces) {
    std::vector<ValueChoice<std::string>> out;
    out.reserve(interfaces.size());
    for (const InterfaceAddress& entry : interfaces) {
        // The dotted text is the stored value, so the field keeps meaning the same address if
        // adapters are listed in another order.
        const std::string address = platform::net_format_ipv4(entry.address);
        out.push_back({address, entry.name + " — " + address +
                                    (is_loopback(entry) ? " — Local test" : " — Network")});
    }
    return out;
}

// The stored value is the caller's index, not the entry's position in this list.
std::vector<ValueChoice<std::uint64_t>> station_choices(
    const std::vector<std::pair<std::uint64_t, std::string>>& entries) {
    std::vector<ValueChoice<std::uint64_t>> out;
    out.reserve(entries.size());
    for (const auto& [index, label] : entries) out.push_back({index, label});
    return out;
}

// The stored value is the route's position in `output_routes`, so removing or reordering routes
// changes which route a stored value picks.
std::vector<ValueChoice<std::uint64_t>> golive_route_choices(const AppConfig& config) {
    std::vector<ValueChoice<std::uint64_t>> out;
    out.reserve(config.output_routes.size());
    for (std::size_t i = 0; i < config.output_routes.size(); ++i) {
        const OutputRoute& route = config.output_routes[i];
        out.push_back({i, route_display_name(route, config.channels) + " — " + route.destination + ":" +
                              std::to_string(route.port)});
    }
    return out;
}

// The name and the number are separated by two spaces, so major 7 and minor 1 give "{name}  7.1".
std::vector<ValueChoice<std::uint64_t>> channel_choices(const AppConfig& config) {
    std::vector<ValueChoice<std::uint64_t>> out;
    out.reserve(config.channels.size());
    for (std::size_t i = 0; i < config.channels.size(); ++i) {
        const ChannelProfile& profile = config.channels[i];
        out.push_back({i, std::string(channel_display_name(profile)) + "  " + std::to_string(profile.major) + "." +
                              std::to_string(profile.minor)});
    }
    return out;
}

// The stored text is turned into `std::string` so `T` deduces as `std::string` from both arguments
// and the comparison in `selected_choice` has matching types.
std::string timezone_closed_text(std::string_view stored) {
    return closed_label(timezone_choices(), std::string(stored), "Central");
}
std::string service_type_closed_text(std::uint8_t stored) {
    return closed_label(service_type_choices(), stored, "Reserved / custom");
}
std::string video_stream_type_closed_text(std::uint8_t stored) {
    return closed_label(video_stream_type_choices(), stored, "Custom stream type");
}
std::string audio_stream_type_closed_text(std::uint8_t stored) {
    return closed_label(audio_stream_type_choices(), stored, "Custom stream type");
}
// No table lookup is done here; the closed box shows the stored address itself rather than the
// full "{name} — {address} — …" label.
std::string interface_closed_text(std::string_view stored) {
    return stored.empty() ? std::string("Select network adapter") : std::string(stored);
}

}  // namespace tolvane
