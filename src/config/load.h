#pragma once
// Start-up loading: what the application state starts from.

#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/schedule_event.h"

namespace tolvane {

struct LoadedAppData {
    AppConfig config;                            // after normalize_config
    std::vector<ScheduleEvent> guide_events;     // in file order
    std::vector<std::string> recent_operations;  // last 100 log lines, oldest first
    std::string status_message;
};

// The settings file's configuration, or the default configuration. unreadable_reason
// is set when the file exists but cannot be read or parsed (a missing file is normal).
struct LoadedSettings {
    AppConfig config;
    std::optional<std::string> unreadable_reason;
};
LoadedSettings load_settings();

// The guide data file's events, or none. One bad event rejects the whole file.
struct LoadedGuideData {
    std::vector<ScheduleEvent> events;
    std::optional<std::string> unreadable_reason;
};
LoadedGuideData load_guide_data();

// Moves the legacy data folder, removes temporary files of interrupted saves, loads
// and normalises the settings, loads the guide data and the log tail. Never fails. A
// settings or guide file that exists but cannot be read is copied aside
// (settings.unreadable-{time}.json beside it, flushed to disk) before anything could
// overwrite it, once per distinct content: a file that stays damaged is not copied
// again. The copy is logged and named in the status.
LoadedAppData load_app_data();

}  // namespace tolvane
