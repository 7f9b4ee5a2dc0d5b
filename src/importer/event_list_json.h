#pragma once
// The JSON event list: one array of EventRecord objects (or arrays of three or
// four strings), read by the stored-record rules.

#include <string_view>
#include <vector>

#include "importer/schedule_import.h"
#include "platform/result.h"

namespace tolvane {

// The failure is the reader's text with " at line {} column {}".
Result<std::vector<EventRecord>> read_event_records_json(std::string_view text);

}  // namespace tolvane
