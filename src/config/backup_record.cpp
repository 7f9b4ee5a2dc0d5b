/*
 * Fills a backup record from the state; one reading of the local clock gives both the time and its
 * UTC offset for exported_at, alongside the state's configuration and guide events.
 */
#include "config/backup_record.h"

#include "state/app_state.h"
#include "platform/clock.h"

namespace tolvane {

TolvaneBackup build_backup_record(const AppState& state) {
    const platform::CivilTime now = platform::local_now();
    const LocalDateTime local = local_datetime_of(now);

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
