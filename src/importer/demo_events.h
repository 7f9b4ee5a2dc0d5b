#pragma once
// Temporary guide data for testing a station's output on the local loop.

#include <string>
#include <vector>

#include "config/schedule_event.h"

namespace tolvane {

// 24 half-hour programs "Tolvane Demo Program 1".."24" covering twelve hours from
// the current local half hour. Reads the clock and the time zone; never saved.
std::vector<ScheduleEvent> local_loop_demo_events(const std::string& channel);

}  // namespace tolvane
