#pragma once
// The single application-state object, owned by the GUI thread. GUI-free: the core
// subsystems take it, the shell and the pages draw from it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/local_datetime.h"
#include "config/schedule_event.h"
#include "live/live_output.h"
#include "platform/one_shot.h"
#include "services/web_records.h"

namespace tolvane {

enum class Page : std::uint8_t {
    Home,
    ScheduleBuilder,
    ChannelSchedule,
    Subchannels,
    GoLive,
    Settings,
    GuidedSetup,
    Atsc3Lab,
};

struct AppState {
    // Shell, navigation and stored data.
    AppConfig config;
    std::vector<ScheduleEvent> guide_events;
    std::vector<std::string> recent_operations;  // oldest first, at most 100
    std::string status_message;
    Page current_page = Page::Home;
    float ui_scale = 1.0f;

    // Live output and watchdog.
    std::map<std::uint64_t, RunningOutput> running_outputs;
    std::set<std::uint64_t> desired_outputs;
    bool auto_start_pending = true;
    // Monotonic instant (platform::monotonic_ns) of the last watchdog restart pass;
    // create_app_state puts it 10 seconds before start-up so the first pass is not held back.
    std::int64_t last_watchdog_restart_ns = 0;
    // Outputs reset by the watchdog and not yet considered by a restart pass (a reset within
    // 5 seconds of the last pass waits here for the next one, while it stays wanted).
    std::vector<std::uint64_t> watchdog_restart_candidates;
    std::uint64_t go_live_route_index = 0;
    bool go_live_confirmed = false;

    // Station setup and schedule.
    std::uint64_t selected_channel_index = 0;
    std::uint64_t guided_route_index = 0;
    std::uint8_t guided_setup_step = 0;
    std::optional<std::uint64_t> pending_station_removal;
    bool import_dialog_open = false;
    std::string import_format = "Excel weekly grid";
    std::optional<std::string> import_file;
    std::int32_t import_year = 2026;
    std::uint32_t import_month = 9;
    std::vector<std::string> import_warnings;
    std::optional<LocalDate> schedule_day = LocalDate{2026, 9, 1};
    std::optional<ScheduleEvent> program_details_event;
    std::optional<std::uint64_t> pending_output_stop;

    // PSIP analyzer.
    std::vector<std::string> analyzer_report;
    std::optional<std::uint64_t> analyzer_route;
    bool analyzer_passed = false;

    // Station lookup and update services. Each slot holds the receiving end of the one
    // running job of its kind; a job of a kind starts only while its slot is empty. The
    // update check and the update download share update_task.
    std::optional<OneShotReceiver<FccLookupResult>> fcc_lookup_task;
    std::optional<OneShotReceiver<DmaLookupResult>> dma_lookup_task;
    std::optional<OneShotReceiver<UpdateMessage>> update_task;
    bool update_task_is_download = false;  // which update job update_task belongs to
    std::string update_status = "Updates are checked automatically at startup.";
    bool check_updates_on_start = true;
    std::optional<LookupResultDialog> lookup_result_dialog;
    std::optional<DmaSuggestion> dma_suggestion;
    std::optional<UpdateManifest> pending_update;

    // Set by an operation that ends the program (the update installer start); the window
    // runner closes the main window after the frame. Nothing is saved on the way out.
    bool close_requested = false;

    // The timed redraw asked for by the current frame, in milliseconds (nothing: redraw only
    // on input). Reset at the start of every frame; the window runner reads it afterwards.
    std::optional<std::uint32_t> repaint_after_ms;
};

// Asks for a redraw within ms milliseconds even without input (the earliest request wins).
inline void request_repaint_after(AppState& state, std::uint32_t ms) {
    if (!state.repaint_after_ms || ms < *state.repaint_after_ms) state.repaint_after_ms = ms;
}

}  // namespace tolvane
