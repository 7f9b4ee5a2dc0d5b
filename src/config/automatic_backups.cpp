/*
 * Keeps a rotating set of automatic backups in one folder. write_automatic_backup builds a backup
 * record from the app state, writes it under a name made from the local time and then prunes older
 * files. The date and time fields in each name have a fixed width, so sorting names by byte gives
 * their time order: pruning removes names from the front of the sorted list, and
 * latest_automatic_backup takes the last one.
 */
#include "config/automatic_backups.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "config/backup_record.h"
#include "config/storage_paths.h"
#include "config/temporary_files.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace tolvane {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "Tolvane-Auto-";
constexpr std::string_view kSuffix = ".json";

// Names of the automatic backups in the folder, in ascending byte order.
Result<std::vector<std::string>> list_automatic_backups() {
    std::error_code ec;
    fs::directory_iterator it(automatic_backups_dir(), ec);
    if (ec) return fail(ec.message());
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;  // an entry that cannot be read ends the listing
        std::string name = platform::path_to_utf8(it->path().filename());
        if (is_automatic_backup_name(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The length check must come first: on a name shorter than the suffix, name.size() -
// kSuffix.size() would wrap around and substr would throw.
bool is_automatic_backup_name(std::string_view name) {
    return name.size() >= kPrefix.size() + kSuffix.size() && name.substr(0, kPrefix.size()) == kPrefix &&
           name.substr(name.size() - kSuffix.size()) == kSuffix;
}

std::string automatic_backup_file_name() {
    const platform::CivilTime t = platform::local_now();
    char name[64];
    // Milliseconds come from nanoseconds: 26,500,000 ns becomes 26, printed "026"; zero padding
    // keeps all fields the same width so byte order follows time.
    std::snprintf(name, sizeof name, "Tolvane-Auto-%04d-%02d-%02d_%02d-%02d-%02d_%03u.json", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, t.nanosecond / 1'000'000u);
    return name;
}

Status prune_automatic_backups(const std::string& just_written) {
    auto names = list_automatic_backups();
    if (!names) return fail(names.error());
    remove_stale_temporary_files(OwnTemporaryFiles::Keep);
    // The one just written stays whatever its name; the others compete for the rest.
    std::vector<std::string>& others = *names;
    const auto self = std::find(others.begin(), others.end(), just_written);
    std::size_t kept = kAutomaticBackupsKept;
    // One slot is reserved only when the new file is found in the listing; an empty or absent name
    // leaves all kAutomaticBackupsKept slots to the older files.
    if (!just_written.empty() && self != others.end()) {
        others.erase(self);
        --kept;
    }
    if (others.size() <= kept) return success();
    // The list is ascending, so the first surplus names are the oldest: with 3 slots left and 5
    // others, the two earliest are removed.
    const std::size_t surplus = others.size() - kept;
    for (std::size_t i = 0; i < surplus; ++i) {
        std::error_code ec;
        fs::remove(automatic_backups_dir() / others[i], ec);  // retried at the next save
    }
    return success();
}

Result<fs::path> write_automatic_backup(const AppState& state) {
    const fs::path folder = automatic_backups_dir();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    const TolvaneBackup record = build_backup_record(state);
    const fs::path path = folder / automatic_backup_file_name();
    auto text = write_backup_json(record);
    if (!text) return fail(text.error());
    // The file is written before pruning, so a failed write never removes an existing backup; a
    // prune failure is reported even though the new file exists.
    const Status written = write_stored_file(path, *text);
    if (!written) return fail(written.error());
    // The listing holds bare file names, so the new file is matched by its name alone.
    const Status pruned = prune_automatic_backups(path.filename().string());
    if (!pruned) return fail(pruned.error());
    return path;
}

std::optional<fs::path> latest_automatic_backup() {
    auto names = list_automatic_backups();
    if (!names || names->empty()) return std::nullopt;
    // The greatest name is the newest; an unreadable or empty folder gives no path.
    return automatic_backups_dir() / names->back();
}

}  // namespace tolvane
