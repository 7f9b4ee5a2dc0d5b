#pragma once
// Building blocks of the operations log, shared by log_operation and start-up
// loading (which logs before the application state exists).

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The message on one line: CR, LF and every other control character become a space;
// invalid UTF-8 becomes U+FFFD.
std::string one_line_log_message(std::string_view message);

// "YYYY-MM-DD HH:MM:SS  MESSAGE" with the current local time.
std::string format_log_line(std::string_view message);

// Appends the line and a line feed to operations.log, creating the data folder and
// the file when missing. False when the line could not be written.
bool append_log_file_line(const std::string& line);

// Appends to an in-memory list of recent lines, keeping the newest 100.
void push_recent_operation(std::vector<std::string>& recent, std::string line);

}  // namespace tolvane
