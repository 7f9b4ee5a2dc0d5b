#pragma once
// File-system paths and UTF-8 text. Every text of this program is UTF-8; a path made
// from a text or shown as one goes through these two, on every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane::platform {

// The path a UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view text);
// The path as UTF-8 text, for messages, logs, settings and names.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace tolvane::platform
