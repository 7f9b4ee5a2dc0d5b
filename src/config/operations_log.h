#pragma once
// The operations log: operations.log in the data folder and the recent lines in memory.

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct AppState;

// Appends "YYYY-MM-DD HH:MM:SS  MESSAGE" to recent_operations (at most 100 kept) and,
// with a line feed, to operations.log. Write failures are ignored.
void log_operation(AppState& state, std::string_view message);

// The last 100 lines of operations.log in file order; empty when missing or unreadable.
std::vector<std::string> load_operation_log();

}  // namespace tolvane
