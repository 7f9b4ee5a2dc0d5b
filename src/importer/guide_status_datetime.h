#pragma once
// English, locale-free text of a local date-time for the guide reports and alerts.

#include <string>
#include <string_view>

#include "config/local_datetime.h"

namespace tolvane {

// Understands %A (Monday..Sunday), %B (January..December), %b (Jan..Dec), %d (two-digit day), %Y (year), %I (two-digit 12-hour clock),
// %M (two-digit minutes), %p (AM or PM) and %%; other characters are copied.
std::string format_local_datetime_english(const LocalDateTime& dt, std::string_view pattern);

}  // namespace tolvane
