#pragma once
// Temporary: the import request and result records until the schedule import
// dispatch lands; replaced by importer/schedule_import.h on merge.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/schedule_event.h"
#include "platform/result.h"

namespace tolvane {

struct ImportRequest {
    std::filesystem::path path;
    std::string format;
    std::int32_t year = 1970;
    std::uint32_t month = 1;
    std::string channel;
};

struct ImportResult {
    std::string source;
    std::vector<ScheduleEvent> events;
    std::vector<std::string> warnings;
};

}  // namespace tolvane
