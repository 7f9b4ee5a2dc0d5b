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
    std::int64_t last_watchdog_restart_ns = 0;  // monotonic instant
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

    // Station lookup and update services: the background-job slots and dialogs are
    // added with the web services.
    std::string update_status = "Updates are checked automatically at startup.";
    bool check_updates_on_start = true;
};

}  // namespace tolvane
