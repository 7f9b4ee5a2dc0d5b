/*
 * Builds the station choices for an ATSC 3.0 lab export and runs the export of one chosen route.
 * The list skips routes aimed at the local loop address, and a route finds its station profile by
 * matching its channel name. The export checks the route index, the profile and the broadcast
 * standard in that order; each failure sets status_message and returns. It then picks the guide
 * channel's events, or demo events when there are none, asks for a parent folder, names the
 * package folder after the sanitized display name and hands everything to write_atsc3_lab_package,
 * reporting the outcome in the status and the operations log.
 */
#include "lab_export/lab_export_action.h"

#include <filesystem>
#include <optional>

#include "config/channel_profile.h"
#include "config/operations_log.h"
#include "config/text.h"
#include "importer/demo_events.h"
#include "importer/guide_queries.h"
#include "lab_export/lab_package.h"
#include "platform/file_dialog.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// A route whose destination equals this text byte for byte is left out of the station list.
constexpr std::string_view kLocalLoopDestination = "127.0.0.1";
constexpr std::string_view kAtsc3Standard = "ATSC 3.0";

// Only ASCII counts, so a decoded "é" (0xE9) is no word character and becomes "-".
bool is_ascii_word_character(std::uint32_t cp) {
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '_';
}

}  // namespace

// The result points into config.channels and stays valid only while that vector is unchanged.
const ChannelProfile* lab_station_profile(const AppConfig& config, const OutputRoute& route) {
    for (const auto& profile : config.channels) {
        if (profile.name == route.channel_name) return &profile;
    }
    return nullptr;
}

std::vector<std::pair<std::uint64_t, std::string>> atsc3_lab_station_entries(const AppConfig& config) {
    std::vector<std::pair<std::uint64_t, std::string>> entries;
    // The index is the route's position in output_routes, the value export_atsc3_lab_package
    // expects back.
    for (std::uint64_t index = 0; index < config.output_routes.size(); ++index) {
        const OutputRoute& route = config.output_routes[index];
        if (route.destination == kLocalLoopDestination) continue;
        const ChannelProfile* profile = lab_station_profile(config, route);
        // A route without a profile is still listed, labelled with its own name.
        if (!profile) {
            entries.emplace_back(index, route.name);
            continue;
        }
        // Example: display name "North", major 7, minor 2, standard "ATSC 3.0" gives "North 7.2 —
        // ATSC 3.0".
        entries.emplace_back(index, std::string(channel_display_name(*profile)) + " " +
                                        std::to_string(profile->major) + "." + std::to_string(profile->minor) +
                                        " — " + profile->broadcast_standard);
    }
    return entries;
}

// Each decoded character yields exactly one output byte, whatever its length in bytes, so the
// output is never longer than the input and the reserve covers it.
std::string sanitize_identifier(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        std::size_t len = decode_utf8(text, i, cp);
        // The stray byte is skipped one at a time; 0xFFFD is no word character, so it turns into
        // "-".
        if (len == 0) {  // a stray byte counts as one character
            len = 1;
            cp = 0xFFFD;
        }
        out += is_ascii_word_character(cp) ? static_cast<char>(cp) : '-';
        i += len;
    }
    return out;
}

std::string lab_package_folder_name(const ChannelProfile& profile) {
    const std::string sanitized = sanitize_identifier(channel_display_name(profile));
    // Example: "--Kanal-1--" trims to "Kanal-1"; a name of only dashes, or an empty one, leaves
    // "Tolvane-ATSC3-Lab-" with nothing after it.
    const std::size_t first = sanitized.find_first_not_of('-');
    const std::string trimmed =
        first == std::string::npos ? std::string() : sanitized.substr(first, sanitized.find_last_not_of('-') - first + 1);
    return "Tolvane-ATSC3-Lab-" + trimmed;
}

void export_atsc3_lab_package(AppState& state, std::uint64_t route_index) {
    if (route_index >= state.config.output_routes.size()) {
        state.status_message = "Select a station before exporting an ATSC 3.0 lab package.";
        return;
    }
    // Held by value, so the route and profile used below no longer depend on state.config.
    const OutputRoute route = state.config.output_routes[route_index];
    const ChannelProfile* found = lab_station_profile(state.config, route);
    if (!found) {
        state.status_message = "The selected output does not have a station profile.";
        return;
    }
    const ChannelProfile profile = *found;
    // The standard must match "ATSC 3.0" exactly; other spellings or case are refused.
    if (profile.broadcast_standard != kAtsc3Standard) {
        state.status_message = "Change this station's broadcast standard to ATSC 3.0 before creating a lab export.";
        return;
    }

    // A blank guide channel on the route falls back to the station profile's name.
    const std::string guide_channel = is_blank(route.guide_channel) ? profile.name : route.guide_channel;
    std::vector<ScheduleEvent> events = events_for_channel(state.guide_events, guide_channel);
    bool demo_data = false;
    // demo_data travels to the writer so the package marks its schedule as demo content.
    if (events.empty()) {
        events = local_loop_demo_events(guide_channel);
        demo_data = true;
    }

    const auto chosen = platform::choose_folder_dialog("Choose a folder for the ATSC 3.0 lab package");
    // A cancelled picker returns before status_message or the log are touched.
    if (!chosen) return;
    const std::filesystem::path folder = *chosen / lab_package_folder_name(profile);

    const auto written = write_atsc3_lab_package(folder, route, profile, events, demo_data);
    if (!written) {
        state.status_message = "ATSC 3.0 lab export failed: " + written.error();
        log_operation(state, "ATSC 3.0 LAB EXPORT FAILED — " + written.error());
        return;
    }
    // Example: "ATSC 3.0 lab package saved: 8 files and 12 events with warnings."
    state.status_message = "ATSC 3.0 lab package saved: " + std::to_string(written->files_written) + " files and " +
                           std::to_string(written->events_exported) + " events" +
                           (written->warnings.empty() ? "" : " with warnings") + ".";
    log_operation(state, "ATSC 3.0 LAB EXPORT — " + std::string(channel_display_name(profile)) + " — " +
                             std::to_string(written->events_exported) + " events");
}

}  // namespace tolvane
