#pragma once
// The configuration backup record (exported and automatic backups).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "config/schedule_event.h"
#include "platform/result.h"

namespace tolvane {

inline constexpr const char* kAppVersion = "2.2.7";
inline constexpr const char* kBuildNumber = "2207";
inline constexpr std::uint32_t kBackupFormatVersion = 2;

struct TolvaneBackup {
    std::uint32_t format_version = kBackupFormatVersion;
    std::string app_version = kAppVersion;
    std::string build_number = kBuildNumber;
    std::string exported_at;
    AppConfig config;
    std::vector<ScheduleEvent> events;

    bool operator==(const TolvaneBackup&) const = default;
};

Result<std::string> write_backup_json(const TolvaneBackup& backup);
Result<TolvaneBackup> read_backup_json(std::string_view text);

// RFC 3339 local time with its offset ("+00:00", never "Z"); the fraction only when
// not zero, with 3, 6 or 9 digits.
std::string format_exported_at(const LocalDateTime& local, int utc_offset_seconds);

}  // namespace tolvane
