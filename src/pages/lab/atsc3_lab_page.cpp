/*
 * Draws the ATSC 3.0 laboratory export page: a header and banner, then, when
 * atsc3_lab_station_entries lists any route, three framed steps for choosing the route, reviewing
 * what the package holds and requesting the export. The chosen route is state.guided_route_index,
 * which the page moves onto a listed entry before the steps read it. The export button only sets a
 * flag in Atsc3LabRequests, which apply_atsc3_lab_requests acts on at the end of the page with
 * export_atsc3_lab_package as the exporter.
 */
#include "pages/lab/atsc3_lab_page.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/backup.h"
#include "config/channel_profile.h"
#include "lab_export/lab_export_action.h"
#include "lab_export/lab_package.h"
#include "main/colours.h"
#include "main/page_frame.h"
#include "main/page_requests.h"
#include "main/widgets.h"
#include "pages/setup/value_lists.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

using StationEntries = std::vector<std::pair<std::uint64_t, std::string>>;

void heading(std::string_view text) { ui::label(text, {0.0f, true, ui::kOrange}); }

void atsc3_lab_banner() {
    ui::label("LABORATORY FEATURE — NOT A LIVE ATSC 3.0 EMISSION", {0.0f, true, ui::kOrange});
    ui::wrapped_label(std::string("v") + kAppVersion +
                      " exports the service-signaling candidate plus a RENDER validation kit for consistent "
                      "downstream capture testing. ROUTE/MMT transmission and vendor schema certification are not "
                      "included yet.");
}

void atsc3_lab_no_station(AppState& state) {
    ui::label("Add a station first", {0.0f, true, 0});
    ui::wrapped_label("Create a station on Home, then select ATSC 3.0 as its broadcast standard.",
                      {0.0f, false, ui::kGreyBlue});
    if (ui::button("Go to Home")) state.current_page = Page::Home;
}

// The closed combo shows the label of the entry whose index matches the current one, the last
// match when several do; choice_combo writes the chosen index back into state.guided_route_index.
void atsc3_lab_select_station(AppState& state, const StationEntries& entries) {
    heading("1  SELECT THE TEST STATION");
    std::string closed_text;
    for (const auto& [index, label] : entries) {
        if (index == state.guided_route_index) closed_text = label;
    }
    choice_combo("##atsc3_lab_station", closed_text, station_choices(entries), &state.guided_route_index);
}

// What the review shows: stored values of the selected route and its station profile.
struct LabReview {
    // Copies of the stored values, held in the review rather than referring back into the
    // configuration.
    std::optional<OutputRoute> route;
    std::optional<ChannelProfile> profile;
    bool atsc3 = false;
    std::uint64_t event_count = 0;
};

// For an index past the routes everything stays empty and atsc3 false. When lab_station_profile
// finds no profile, atsc3 is also false. Guide events count when their channel equals the route's
// guide_channel.
LabReview derive_review(const AppState& state) {
    LabReview review;
    if (state.guided_route_index >= state.config.output_routes.size()) return review;
    review.route = state.config.output_routes[state.guided_route_index];
    if (const ChannelProfile* profile = lab_station_profile(state.config, *review.route)) review.profile = *profile;
    // An exact string comparison; any other standard text counts as not ATSC 3.0.
    review.atsc3 = review.profile && review.profile->broadcast_standard == "ATSC 3.0";
    for (const auto& event : state.guide_events) {
        if (event.channel == review.route->guide_channel) ++review.event_count;
    }
    return review;
}

void atsc3_lab_review(const LabReview& review) {
    heading("2  REVIEW THE PACKAGE CONTENT");
    // Without both route and profile only the separator and the file list are shown.
    if (review.route && review.profile) {
        const OutputRoute& route = *review.route;
        const ChannelProfile& profile = *review.profile;
        ui::label("Service: " + std::string(channel_display_name(profile)) + "  " + std::to_string(profile.major) +
                  "." + std::to_string(profile.minor));
        ui::label("Service ID: " + std::to_string(profile.source_id) +
                  "  •  BSID candidate: " + std::to_string(route.psip.tsid));
        // With no matching events the line describes the temporary demo schedule instead of a
        // count.
        ui::label(review.event_count == 0 ? std::string("Schedule: 24 events (12-hour temporary demo)")
                                          : "Schedule: " + std::to_string(review.event_count) + " events");
        ui::label("SLS candidate: " + (route.destination.empty() ? std::string("239.255.3.1") : route.destination) +
                  ":" + std::to_string(route.port == 0 ? 30000 : route.port));
    }
    section_separator();
    for (const std::string_view file : kLabPackageFiles) ui::label("✓ " + std::string(file));
}

void atsc3_lab_export_step(const LabReview& review, Atsc3LabRequests& requests) {
    heading("3  EXPORT FOR YOUR TESTER");
    // Shown whenever review.atsc3 is false, which includes a route with no station profile; the
    // export button is disabled in the same case.
    if (!review.atsc3) {
        ui::wrapped_label(
            "This station is currently ATSC 1.0. Open Manage station and change its broadcast standard to ATSC 3.0.",
            {0.0f, false, ui::kOrange});
    }
    ui::ButtonStyle style;
    style.enabled = review.atsc3;
    if (ui::button("Create ATSC 3.0 lab package...", style)) requests.export_package = true;
    ui::wrapped_label(
        "Send the entire folder to the tester. RENDER-TESTING.txt explains the downstream capture process; "
        "tester-results.txt standardizes the report they send back.",
        {0.0f, false, ui::kGreyBlue});
}

}  // namespace

void atsc3_lab_page(AppState& state) {
    draw_page_header({"NEXTGEN TV DEVELOPMENT", 10.0f, "ATSC 3.0 Laboratory Export", 30.0f,
                      "Create an engineering package for review with an ATSC 3.0 gateway, scheduler, "
                      "exciter or analyzer vendor."});
    ui::add_space(12.0f);
    begin_section_frame(kLabBannerFill);
    atsc3_lab_banner();
    end_section_frame();
    ui::add_space(12.0f);

    const StationEntries entries = atsc3_lab_station_entries(state.config);
    // With no listed route the page shows only the Home prompt and returns before any request is
    // applied.
    if (entries.empty()) {
        begin_section_frame();
        atsc3_lab_no_station(state);
        end_section_frame();
        return;
    }
    bool listed = false;
    // An index not among the entries is replaced by the first entry's, so the review and export
    // steps always use a listed route.
    for (const auto& entry : entries) listed = listed || entry.first == state.guided_route_index;
    if (!listed) state.guided_route_index = entries.front().first;

    Atsc3LabRequests requests;
    begin_section_frame();
    atsc3_lab_select_station(state, entries);
    end_section_frame();
    ui::add_space(9.0f);

    const LabReview review = derive_review(state);
    begin_section_frame();
    atsc3_lab_review(review);
    end_section_frame();
    ui::add_space(9.0f);

    begin_section_frame();
    atsc3_lab_export_step(review, requests);
    end_section_frame();

    // Runs after all three steps are drawn, so the export sees this frame's button click.
    apply_atsc3_lab_requests(state, requests, {export_atsc3_lab_package});
}

}  // namespace tolvane
