#include "config/backup_record.h"

#include "main/app_state.h"
#include "platform/clock.h"

namespace tolvane {

TolvaneBackup build_backup_record(const AppState& state) {
    const platform::CivilTime now = platform::local_now();
    LocalDateTime local;
    local.year = now.year;
    local.month = static_cast<std::uint8_t>(now.month);
    local.day = static_cast<std::uint8_t>(now.day);
    local.hour = static_cast<std::uint8_t>(now.hour);
    local.minute = static_cast<std::uint8_t>(now.minute);
    local.second = static_cast<std::uint8_t>(now.second);
    local.nanosecond = now.nanosecond;

    TolvaneBackup backup;
    backup.format_version = kBackupFormatVersion;
    backup.app_version = kAppVersion;
    backup.build_number = kBuildNumber;
    backup.exported_at = format_exported_at(local, now.utc_offset_seconds);
    backup.config = copy_app_config(state.config);
    backup.events = state.guide_events;
    return backup;
}

}  // namespace tolvane
