#pragma once
// Test seam of the Windows side: the time zone the clock functions use, named by its
// Windows key ("Eastern Standard Time", "UTC"). An empty name restores the computer's
// own zone. False when the system knows no zone of that name. (The Linux side takes its
// zone from TZ; tests set TZ and call tzset there.)

#include <string>

namespace tolvane::platform {

bool select_time_zone_for_tests(const std::string& windows_zone_key);

}  // namespace tolvane::platform
