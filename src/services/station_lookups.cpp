/*
 * Drives the FCC station lookup and the DMA / market lookup from the GUI side. The start_*
 * functions copy what the request needs, start one background job per kind and keep its handle in
 * AppState. poll_lookup_tasks collects finished jobs, and the apply_* functions write the results
 * into the channel profiles, the status line and the lookup result dialog. Jobs carry only the
 * channel name, and each apply step looks the profile up again, so a profile removed meanwhile is
 * reported rather than touched. An FCC match is written into the profile at once, while a market
 * answer waits as a suggestion until apply_dma_suggestion confirms it.
 */
#include "services/station_lookups.h"

#include "config/channel_profile.h"
#include "config/operations_log.h"
#include "config/text.h"
#include "services/background_job.h"
#include "services/station_lookup.h"
#include "config/unicode_case.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// Searches linearly by name, and the first profile with that name wins. The pointer points into
// state.config.channels and stays valid only while that vector is not resized.
ChannelProfile* find_profile(AppState& state, const std::string& name) {
    for (ChannelProfile& profile : state.config.channels) {
        if (profile.name == name) return &profile;
    }
    return nullptr;
}

// Puts the separator only between parts: {"A","B"} with " • " gives "A • B", and an empty list
// gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// Builds the result a job reports when it produced none of its own. The channel name is captured
// by value, so the builder does not depend on the caller's string.
std::function<FccLookupResult(std::string)> fcc_failure(std::string channel_name) {
    return [channel_name](std::string text) { return FccLookupResult{channel_name, fail(std::move(text))}; };
}

std::function<DmaLookupResult(std::string)> dma_failure(std::string channel_name) {
    return [channel_name](std::string text) { return DmaLookupResult{channel_name, fail(std::move(text))}; };
}

// The dialog title is chosen by searching the service's text. A text containing "No FCC television
// record" or "No usable FCC television record" is treated as an unknown call sign; anything else
// is treated as an outage. The status line and dialog show the text without the OFFLINE prefix,
// while the log keeps it whole.
void apply_fcc_failure(AppState& state, const std::string& text) {
    const std::string shown = without_offline_prefix(text);
    state.status_message = "FCC lookup did not complete: " + shown;
    const bool not_found = shown.find("No FCC television record") != std::string::npos ||
                           shown.find("No usable FCC television record") != std::string::npos;
    LookupResultDialog dialog;
    dialog.title = not_found ? "Call sign not found" : "FCC service unavailable";
    dialog.body = shown +
                  "\n\nCheck the call sign and try again. You can also enter the optional station information "
                  "manually.";
    state.lookup_result_dialog = std::move(dialog);
    log_operation(state, "FCC LOOKUP FAILED — " + text);
}

void apply_fcc_match(AppState& state, const std::string& channel_name, const FccStationMatch& m) {
    ChannelProfile* profile = find_profile(state, channel_name);
    if (!profile) {
        state.status_message = "The output was removed before the FCC lookup finished.";
        return;
    }
    // A virtual channel outside the major range would break the channel table on air: it
    // counts as absent.
    const bool has_virtual = m.virtual_channel && *m.virtual_channel >= kMajorChannelMin &&
                             *m.virtual_channel <= kMajorChannelMax;
    // Example: a virtual channel of 0 or 100 leaves major untouched and shows "Virtual channel
    // unavailable". A value of 7 sets major to 7 and shows "Virtual channel 7.<minor>", using the
    // profile's existing minor.
    const std::uint16_t virtual_channel = has_virtual ? *m.virtual_channel : 0;

    // The identity key is taken before any field changes. That lets profiles sharing the station's
    // old identity still be found and regrouped below.
    const std::string old_key = channel_identity_key(*profile);
    profile->broadcast_name = m.callsign;
    if (has_virtual) profile->major = virtual_channel;
    if (!m.facility_id.empty()) {
        profile->facility_id = m.facility_id;
        // Builds the group key from the trimmed facility ID, so " 12345 " gives "fcc:12345". The
        // profile itself stores the ID as received.
        const std::string group = "fcc:" + std::string(trim_white_space(m.facility_id));
        // The station's other profiles move with it, so its subchannels stay on its output.
        for (ChannelProfile& other : state.config.channels) {
            if (&other != profile && channel_identity_key(other) == old_key) other.output_group = group;
        }
        profile->output_group = group;
    }
    // Each field below is overwritten only when the answer has it, so an empty or absent value
    // keeps what the operator entered.
    if (m.rf_channel) profile->rf_channel = m.rf_channel;
    if (!m.licensed_city.empty()) profile->licensed_city = m.licensed_city;
    if (!m.licensed_state.empty()) profile->licensed_state = m.licensed_state;
    if (!m.frequency.empty()) profile->fcc_frequency = m.frequency;
    if (!m.service.empty()) profile->fcc_service = m.service;
    if (!m.facility_type.empty()) profile->fcc_facility_type = m.facility_type;
    if (!m.licensee.empty()) profile->fcc_licensee = m.licensee;

    const std::string virtual_piece =
        has_virtual ? "Virtual channel " + std::to_string(virtual_channel) + "." + std::to_string(profile->minor)
                        : "Virtual channel unavailable";
    const std::string facility_piece =
        m.facility_id.empty() ? "Facility ID unavailable" : "Facility " + m.facility_id;
    const std::string rf_piece = m.rf_channel ? "RF " + std::to_string(*m.rf_channel) : "RF channel unavailable";
    std::string location;
    if (!m.licensed_city.empty() && !m.licensed_state.empty()) {
        location = m.licensed_city + ", " + m.licensed_state;
    } else if (!m.licensed_city.empty()) {
        location = m.licensed_city;
    } else if (!m.licensed_state.empty()) {
        location = m.licensed_state;
    } else {
        location = "location unavailable";
    }
    const std::string status_suffix = m.status.empty() ? "" : " • " + m.status;
    std::string frequency;
    // A frequency that already names its unit, in any letter case, keeps it: "615 MHz" stays as
    // is, while "615" becomes "Frequency 615 MHz".
    if (m.frequency.empty()) {
        frequency = "Frequency unavailable";
    } else if (ascii_lower(m.frequency).find("mhz") != std::string::npos) {
        frequency = "Frequency " + m.frequency;
    } else {
        frequency = "Frequency " + m.frequency + " MHz";
    }
    // With neither service nor facility type, the details line is empty but still takes its own
    // line in the dialog.
    const std::string details = join(collect_fcc_detail_parts(m.service, m.facility_type), " • ");
    const std::string licensee = m.licensee.empty() ? "Licensee unavailable" : "Licensee: " + m.licensee;

    state.status_message = "FCC match: " + m.callsign + " • " + virtual_piece + " • " + facility_piece + " • " +
                           rf_piece + " • " + location + status_suffix + ". Review the information, then save.";
    LookupResultDialog dialog;
    dialog.title = "FCC station found";
    dialog.found = true;
    // target records which profile the found-station dialog refers to.
    dialog.target = profile->name;
    dialog.body = m.callsign + " was found.\n\n" + virtual_piece + "\n" + facility_piece + "\n" + rf_piece + "\n" +
                  frequency + "\n" + location + "\n" + details + "\n" + licensee +
                  "\n\nThe available information has been filled in. Select Find DMA / Market to look for the "
                  "station's television market.";
    state.lookup_result_dialog = std::move(dialog);
    log_operation(state, "FCC STATION LOOKUP — " + m.callsign + " — " + m.source_url);
}

}  // namespace

std::vector<std::string> collect_fcc_detail_parts(const std::string& service, const std::string& facility_type) {
    std::vector<std::string> parts;
    if (!service.empty()) parts.push_back(service);
    if (!facility_type.empty()) parts.push_back(facility_type);
    return parts;
}

// Only one FCC job runs at a time; a request while one is running is ignored without a message.
// The call sign is trimmed and upper-cased, so " kxyz " searches for KXYZ. The worker gets copies
// of the call sign and channel name, never references into state.
void start_fcc_lookup(AppState& state, const std::string& channel_name, const std::string& typed_callsign) {
    if (state.fcc_lookup_task) return;
    const std::string callsign = to_upper_case(trim_white_space(typed_callsign));
    if (callsign.empty()) {
        state.status_message = "Enter the station call sign before searching the FCC database.";
        return;
    }
    state.status_message = "Looking up " + callsign + " in FCC records...";
    state.fcc_lookup_task = start_background_job<FccLookupResult>(
        [callsign, channel_name] { return FccLookupResult{channel_name, lookup_fcc_station(callsign)}; },
        fcc_failure(channel_name));
}

// Failures and matches take separate paths, and only a match touches a profile.
void apply_fcc_lookup_result(AppState& state, FccLookupResult result) {
    if (!result.outcome.ok()) {
        apply_fcc_failure(state, result.outcome.error());
        return;
    }
    apply_fcc_match(state, result.channel_name, result.outcome.value());
}

// The request uses what the profile holds now, normally the fields filled in by an FCC match. A
// missing profile or a DMA job already running starts nothing and shows no message.
void start_dma_lookup(AppState& state, const std::string& channel_name) {
    if (state.dma_lookup_task) return;
    const ChannelProfile* profile = find_profile(state, channel_name);
    if (!profile) return;
    const std::string callsign = profile->broadcast_name;
    const std::string city = profile->licensed_city;
    const std::string region = profile->licensed_state;
    state.status_message = "Looking for the DMA / Market for " + callsign + "...";
    state.dma_lookup_task = start_background_job<DmaLookupResult>(
        [callsign, city, region, channel_name] {
            return DmaLookupResult{channel_name, lookup_dma_market(callsign, city, region)};
        },
        dma_failure(channel_name));
}

// A failure shows a dialog and logs the full text. A success only stores a DmaSuggestion naming
// the channel and leaves the profile unchanged until apply_dma_suggestion runs.
void apply_dma_lookup_result(AppState& state, DmaLookupResult result) {
    if (!result.outcome.ok()) {
        const std::string& text = result.outcome.error();
        const std::string shown = without_offline_prefix(text);
        state.status_message = "DMA lookup did not complete: " + shown;
        LookupResultDialog dialog;
        dialog.title = "DMA / Market not found";
        dialog.body = shown + "\n\nYou can still enter the Market / DMA manually.";
        state.lookup_result_dialog = std::move(dialog);
        log_operation(state, "DMA LOOKUP FAILED — " + text);
        return;
    }
    const DmaLookupMatch& match = result.outcome.value();
    state.status_message = "DMA suggestion found: " + match.market + ". Confirm it before applying.";
    state.dma_suggestion = DmaSuggestion{result.channel_name, match};
}

// The profile is found again by name, since it may have been removed while the suggestion was
// shown. The suggestion and the dialog are both cleared in either case.
void apply_dma_suggestion(AppState& state, const DmaSuggestion& suggestion) {
    if (ChannelProfile* profile = find_profile(state, suggestion.channel_name)) {
        profile->dma = suggestion.match.market;
        state.status_message = "Market / DMA set to " + suggestion.match.market + ". Review the station, then save.";
        log_operation(state, "DMA SUGGESTION APPLIED — " + suggestion.match.market);
    } else {
        state.status_message = "The station was removed before the DMA / Market suggestion was applied.";
    }
    state.dma_suggestion.reset();
    state.lookup_result_dialog.reset();
}

void poll_lookup_tasks(AppState& state) {
    // The channel name of a job whose worker vanished is not known any more; its failure
    // needs none (a failure touches no profile).
    if (auto message = take_job_message<FccLookupResult>(state.fcc_lookup_task, fcc_failure(""))) {
        apply_fcc_lookup_result(state, std::move(*message));
    }
    // The DMA slot is polled even when the FCC slot produced a message in the same call.
    if (auto message = take_job_message<DmaLookupResult>(state.dma_lookup_task, dma_failure(""))) {
        apply_dma_lookup_result(state, std::move(*message));
    }
}

}  // namespace tolvane
