#include "config/load.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "config/defaults.h"
#include "config/normalize.h"
#include "config/operations_log.h"
#include "config/operations_log_line.h"
#include "config/storage_paths.h"
#include "config/temporary_files.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tolvane {
namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Reads a stored file; nothing when it is missing, else its text or the reason it
// cannot be used.
std::optional<Result<std::string>> read_if_present(const fs::path& path) {
    if (!entry_exists(path)) return std::nullopt;
    return read_utf8_file(path);
}

// The copies already kept of `path`: "{stem}.unreadable-*{extension}" beside it.
std::vector<fs::path> kept_copies_of(const fs::path& path) {
    const std::string prefix = path.stem().string() + ".unreadable-";
    const std::string extension = path.extension().string();
    std::vector<fs::path> copies;
    std::error_code ec;
    fs::directory_iterator it(path.parent_path(), ec);
    if (ec) return copies;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() + extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            copies.push_back(it->path());
        }
    }
    return copies;
}

// A copy already kept with the same bytes as `path`, so that a file that stays
// damaged is kept once, not again at every start.
std::optional<fs::path> identical_kept_copy(const fs::path& path) {
    for (const fs::path& copy : kept_copies_of(path)) {
        const auto same = platform::files_have_same_bytes(path, copy);
        if (same && *same) return copy;
    }
    return std::nullopt;
}

// "{stem}.unreadable-{%Y-%m-%d_%H-%M-%S}.json" beside the file; a name already taken
// gets "-2", "-3", ... so an earlier copy is never replaced. The copy is on the disk
// before this returns, so a later save that replaces the original cannot lose it.
// A copy of the same bytes kept earlier is used instead of a new one.
Result<fs::path> keep_copy_beside(const fs::path& path) {
    if (auto existing = identical_kept_copy(path)) return *existing;
    const platform::CivilTime t = platform::local_now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    const std::string base = platform::path_to_utf8(path.stem()) + ".unreadable-" + stamp;
    std::string error = "no free name for a copy";
    for (int n = 1; n <= 100; ++n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        const fs::path copy = path.parent_path() / platform::path_from_utf8(base + suffix + platform::path_to_utf8(path.extension()));
        if (entry_exists(copy)) continue;
        const Status copied = platform::copy_file_durably(path, copy);
        if (copied) return copy;
        error = copied.error();
        if (entry_exists(copy)) continue;  // taken meanwhile
        break;
    }
    return fail(error);
}

// Keeps a copy of an unreadable file, logs it, and returns the status sentence.
std::string report_unreadable(const fs::path& path, const std::string& reason, const char* topic,
                              const char* in_use, std::vector<std::string>& unwritten_lines) {
    const std::string name = platform::path_to_utf8(path.filename());
    const auto copy = keep_copy_beside(path);
    std::string message = std::string(topic) + " — " + platform::path_to_utf8(path);
    std::string status = name + " could not be read (" + reason + ")";
    if (copy) {
        message += " — kept as " + platform::path_to_utf8(*copy) + " — " + reason;
        status += "; it was kept as " + platform::path_to_utf8(*copy) + ". " + in_use;
    } else {
        message += " — no copy kept: " + copy.error() + " — " + reason;
        status += " and could not be copied aside (" + copy.error() + "). " + in_use +
                  " Saving will replace the file.";
    }
    const std::string line = format_log_line(message);
    if (!append_log_file_line(line)) unwritten_lines.push_back(line);
    return status;
}

}  // namespace

LoadedSettings load_settings() {
    LoadedSettings loaded{default_app_config(), std::nullopt};
    auto text = read_if_present(settings_path());
    if (!text) return loaded;
    if (!*text) {
        loaded.unreadable_reason = text->error();
        return loaded;
    }
    auto config = read_app_config_json(**text);
    if (!config) {
        loaded.unreadable_reason = config.error();
        return loaded;
    }
    loaded.config = std::move(*config);
    return loaded;
}

LoadedGuideData load_guide_data() {
    LoadedGuideData loaded;
    auto text = read_if_present(guide_data_path());
    if (!text) return loaded;
    if (!*text) {
        loaded.unreadable_reason = text->error();
        return loaded;
    }
    auto events = read_schedule_events_json(**text);
    if (!events) {
        loaded.unreadable_reason = events.error();
        return loaded;
    }
    loaded.events = std::move(*events);
    return loaded;
}

LoadedAppData load_app_data() {
    migrate_legacy_data_folder();
    // Nothing of this process writes yet: every temporary file of a save whose writer
    // is gone is a leftover of an interrupted save.
    remove_stale_temporary_files(OwnTemporaryFiles::Remove);

    std::vector<std::string> problems;
    std::vector<std::string> unwritten_lines;

    LoadedSettings settings = load_settings();
    if (settings.unreadable_reason) {
        problems.push_back(report_unreadable(settings_path(), *settings.unreadable_reason,
                                             "SETTINGS UNREADABLE", "Default settings are in use.",
                                             unwritten_lines));
    }
    LoadedAppData data;
    data.config = std::move(settings.config);
    normalize_config(data.config);

    LoadedGuideData guide = load_guide_data();
    if (guide.unreadable_reason) {
        problems.push_back(report_unreadable(guide_data_path(), *guide.unreadable_reason,
                                             "GUIDE DATA UNREADABLE", "The guide is empty.",
                                             unwritten_lines));
    }
    data.guide_events = std::move(guide.events);

    data.recent_operations = load_operation_log();
    for (std::string& line : unwritten_lines) push_recent_operation(data.recent_operations, std::move(line));

    if (problems.empty()) {
        data.status_message = data.guide_events.empty() ? "Import a schedule to begin."
                                                        : "Saved guide data loaded automatically.";
    } else {
        data.status_is_problem = true;
        for (const std::string& sentence : problems) {
            if (!data.status_message.empty()) data.status_message += " ";
            data.status_message += sentence;
        }
    }
    return data;
}

}  // namespace tolvane
