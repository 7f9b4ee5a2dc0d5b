#pragma once
// Page requests: a section never adds or removes list records, opens a window or starts a
// lookup, analysis or file dialog while it is drawn. It fills a slot of its page's request
// record instead, and the page applies the filled slots after its last section, in the
// fixed order of the record's fields. A record lives for one drawing of one page.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolvane {

struct AppState;

struct SubchannelsRequests {
    std::optional<std::uint64_t> remove_subchannel;  // 1: the subchannel's channel index
    std::optional<std::uint64_t> open_schedule;      // 2: channel index
};

// The station card actions, each with the station's route index (add subchannel: the
// linked channel index).
struct HomeRequests {
    std::optional<std::uint64_t> add_subchannel;      // 1
    std::optional<std::uint64_t> manage_subchannels;  // 2
    std::optional<std::uint64_t> set_up_station;      // 3
    std::optional<std::uint64_t> go_live;             // 4
    std::optional<std::uint64_t> remove_station;      // 5
};

// The FCC search row's request: the channel's name and the call sign as typed.
struct FccSearchRequest {
    std::string channel_name;
    std::string call_sign;  // as typed
};

struct GuidedSetupRequests {
    std::optional<FccSearchRequest> fcc_lookup;  // 1
    bool analyzer_run = false;                   // 2
    bool template_workbook = false;              // 3
    bool demo_workbook = false;                  // 4
    bool import_window = false;                  // 5
    bool go_live = false;                        // 6
    bool finish_setup_and_go_live = false;       // 7
};

struct Atsc3LabRequests {
    bool export_package = false;  // 1
};

// The effects that belong to the pages' own features; an empty handler skips its request.
struct SubchannelsRequestHandlers {
    std::function<void(AppState&, std::uint64_t)> remove_subchannel;
};
struct HomeRequestHandlers {
    std::function<void(AppState&, std::uint64_t)> add_subchannel, manage_subchannels, set_up_station, go_live,
        remove_station;
};
// The FCC lookup for a search row's request.
void start_fcc_search(AppState& state, const FccSearchRequest& request);

struct GuidedSetupRequestHandlers {
    // Starts the FCC lookup (start_fcc_lookup) unless replaced.
    std::function<void(AppState&, const FccSearchRequest&)> fcc_lookup = start_fcc_search;
    // Runs after the analyzer with whether that run passed for the wizard's route.
    std::function<void(AppState&, bool passed)> analyzer_finished;
};
struct Atsc3LabRequestHandlers {
    std::function<void(AppState&, std::uint64_t guided_route_index)> export_package;
};

// Each applies the filled slots in order.
void apply_subchannels_requests(AppState& state, const SubchannelsRequests& requests,
                                const SubchannelsRequestHandlers& handlers);
void apply_home_requests(AppState& state, const HomeRequests& requests, const HomeRequestHandlers& handlers);
void apply_guided_setup_requests(AppState& state, const GuidedSetupRequests& requests,
                                 const GuidedSetupRequestHandlers& handlers);
void apply_atsc3_lab_requests(AppState& state, const Atsc3LabRequests& requests,
                              const Atsc3LabRequestHandlers& handlers);

// The route the guided setup edits: guided_route_index limited to the last route (0 when
// there is none).
std::uint64_t guided_setup_route_index(const AppState& state);
// The wizard station's channel: the first profile named by that route's channel_name,
// else the first profile; nothing when there are no profiles.
std::optional<std::uint64_t> guided_setup_channel_index(const AppState& state);

}  // namespace tolvane
