#include "config/operations_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/operations_log_line.h"
#include "config/storage_paths.h"
#include "config/text.h"
#include "state/app_state.h"
#include "platform/clock.h"
#include "platform/file_io.h"

namespace tolvane {

namespace {
constexpr std::size_t kRecentOperations = 100;
}

std::string one_line_log_message(std::string_view message) {
    // The log is UTF-8 text with one entry per line: a message (a web-service error,
    // a file name) must neither break the line nor make the file unreadable.
    const std::string text = sanitize_utf8(message);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out.push_back(' ');
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out.push_back(' ');  // C1 control (U+0080..U+009F), NEXT LINE among them
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string format_log_line(std::string_view message) {
    const platform::CivilTime t = platform::local_now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return std::string(stamp) + "  " + one_line_log_message(message);
}

bool append_log_file_line(const std::string& line) {
    const std::filesystem::path path = operations_log_path();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* file = platform::open_file(path, "ab");
    if (file == nullptr) return false;
    const std::string with_break = line + "\n";
    const bool written = std::fwrite(with_break.data(), 1, with_break.size(), file) ==
                         with_break.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

void push_recent_operation(std::vector<std::string>& recent, std::string line) {
    recent.push_back(std::move(line));
    while (recent.size() > kRecentOperations) recent.erase(recent.begin());
}

void log_operation(AppState& state, std::string_view message) {
    std::string line = format_log_line(message);
    // The list first: the line is shown even when the file cannot be written.
    push_recent_operation(state.recent_operations, line);
    append_log_file_line(line);
}

std::vector<std::string> load_operation_log() {
    auto text = read_utf8_file(operations_log_path());
    if (!text) return {};
    std::vector<std::string> lines;
    std::size_t begin = 0;
    const std::string& t = *text;
    while (begin < t.size()) {
        std::size_t end = t.find('\n', begin);
        const bool has_break = end != std::string::npos;
        if (!has_break) end = t.size();
        std::size_t stop = end;
        if (has_break && stop > begin && t[stop - 1] == '\r') --stop;
        lines.emplace_back(t.substr(begin, stop - begin));
        begin = has_break ? end + 1 : t.size();
    }
    if (lines.size() > kRecentOperations) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(kRecentOperations));
    }
    return lines;
}

}  // namespace tolvane
