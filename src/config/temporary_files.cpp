/*
 * Finds and deletes temporary files left by interrupted saves, in the data folder and the
 * automatic-backups folder. parse_temporary_file_name splits a name into the stored file's name
 * and the writer's process id. remove_in walks one folder, keeps names whose target a filter
 * accepts, and deletes the regular files whose writer is gone, or is this process when the caller
 * allows it. remove_stale_temporary_files runs remove_in over both folders and adds up the counts.
 */
#include "config/temporary_files.h"

#include <charconv>
#include <system_error>

#include "config/automatic_backups.h"
#include "config/storage_paths.h"
#include "platform/process.h"

namespace tolvane {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".tmp";

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Removes the temporary files in `folder` whose target `wanted` accepts.
std::size_t remove_in(const fs::path& folder, bool (*wanted)(std::string_view target), OwnTemporaryFiles own) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    const long self = platform::current_process_id();
    std::size_t removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        const auto parsed = parse_temporary_file_name(name);
        if (!parsed || !wanted(parsed->target)) continue;
        // A file written by this process is kept under Keep and removed under Remove; a file of
        // another process is kept while that process still runs.
        if (parsed->pid == self ? own == OwnTemporaryFiles::Keep : platform::process_is_running(parsed->pid))
            continue;
        std::error_code type_error;
        // Only regular files are deleted; a directory with a matching name, or an entry whose type
        // cannot be read, is left.
        if (!it->is_regular_file(type_error) || type_error) continue;
        std::error_code remove_error;
        if (fs::remove(it->path(), remove_error)) ++removed;
    }
    return removed;
}

}  // namespace

std::optional<TemporaryFileName> parse_temporary_file_name(std::string_view name) {
    // ".{target}.{pid}-{n}.tmp"
    if (name.size() < 1 + kSuffix.size() || name.front() != '.') return std::nullopt;
    if (name.substr(name.size() - kSuffix.size()) != kSuffix) return std::nullopt;
    // Example: ".settings.json.1234-5.tmp" gives the body "settings.json.1234-5". The last dot
    // splits off "1234-5", so a target may itself hold dots. The returned target views into
    // `name`, which must outlive it.
    std::string_view body = name.substr(1, name.size() - 1 - kSuffix.size());
    const std::size_t dot = body.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view writer = body.substr(dot + 1);
    const std::size_t dash = writer.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view pid_text = writer.substr(0, dash);
    if (!all_digits(pid_text) || !all_digits(writer.substr(dash + 1))) return std::nullopt;
    long pid = 0;
    const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    if (error != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0 || pid > 0x7FFFFFFF)
        return std::nullopt;
    return TemporaryFileName{body.substr(0, dot), pid};
}

std::size_t remove_stale_temporary_files(OwnTemporaryFiles own) {
    std::size_t removed = remove_in(
        app_data_dir(),
        [](std::string_view target) { return target == "settings.json" || target == "guide-data.json"; }, own);
    removed += remove_in(automatic_backups_dir(), is_automatic_backup_name, own);
    return removed;
}

}  // namespace tolvane
