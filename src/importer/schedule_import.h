#pragma once
// Importing one channel's schedule from a file: the request, the result, the raw
// row that the event-list readers build, and the dispatch on the format name.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/schedule_event.h"
#include "platform/result.h"

namespace tolvane {

// The format names the import window offers.
inline constexpr const char* kFormatWeeklyGrid = "Excel weekly grid";
inline constexpr const char* kFormatCsv = "CSV event list";
inline constexpr const char* kFormatJson = "JSON event list";
inline constexpr const char* kFormatXmltv = "XMLTV";

struct ImportRequest {
    std::filesystem::path path;
    std::string format;
    std::int32_t year = 1970;   // weekly grid only
    std::uint32_t month = 1;    // weekly grid only, 1..12
    std::string channel;        // name of the destination channel profile
};

struct ImportResult {
    // The file name for event lists; the worksheet name for a weekly grid.
    std::string source;
    // All with `channel` equal to the request's channel, ascending by start.
    std::vector<ScheduleEvent> events;
    // One sentence per row or slot left out, in reading order.
    std::vector<std::string> warnings;
};

// One raw schedule row of four texts, not yet trimmed or parsed.
struct EventRecord {
    std::string start;
    std::string end;
    std::string title;
    std::string description;

    bool operator==(const EventRecord&) const = default;
};

// Reads the file named by the request in the chosen format. Touches no stored
// state; a failure is one operator-facing sentence.
Result<ImportResult> import_schedule(const ImportRequest& request);

}  // namespace tolvane
