#include "config/operations_log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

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

namespace {

// The end of the log holding at least its last `lines` lines (the whole file when it
// is shorter), read backwards in pieces from the end: a log that has grown for years
// costs only its tail. Nothing when the file cannot be read.
std::optional<std::string> read_log_tail(const std::filesystem::path& path, std::size_t lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;

    constexpr std::streamoff kPiece = 64 * 1024;
    std::vector<std::string> pieces;  // from the end backwards
    std::streamoff begin = size;
    std::size_t breaks = 0;  // line feeds found, not counting one that ends the file
    std::optional<std::streamoff> tail_start;
    while (begin > 0 && !tail_start) {
        const std::streamoff length = std::min(kPiece, begin);
        begin -= length;
        std::string piece(static_cast<std::size_t>(length), '\0');
        in.seekg(begin);
        if (!in.read(piece.data(), length)) return std::nullopt;
        for (std::streamoff i = length; i-- > 0;) {
            if (piece[static_cast<std::size_t>(i)] != '\n' || begin + i == size - 1) continue;
            // The line after this break is one of the last `lines` lines.
            if (++breaks == lines) {
                tail_start = begin + i + 1;
                break;
            }
        }
        pieces.push_back(std::move(piece));
    }
    std::string tail;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) tail += *it;
    if (tail_start) tail.erase(0, static_cast<std::size_t>(*tail_start - begin));
    return tail;
}

}  // namespace

std::vector<std::string> load_operation_log() {
    const auto tail = read_log_tail(operations_log_path(), kRecentOperations);
    if (!tail || !is_valid_utf8(*tail)) return {};
    std::vector<std::string> lines;
    std::size_t begin = 0;
    const std::string& t = *tail;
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
