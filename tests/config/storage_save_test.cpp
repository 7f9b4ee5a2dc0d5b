// Saving settings and guide data, automatic backups and their pruning.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/automatic_backups.h"
#include "config/backup.h"
#include "config/defaults.h"
#include "config/save.h"
#include "config/storage_paths.h"
#include "state/app_state.h"
#include "platform/file_io.h"
#include "storage_test_env.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::StorageTest;

class StorageSaveTest : public StorageTest {
protected:
    // Sorted file names; backup names carry their time, so sorting puts them in time order.
    static std::vector<std::string> names_in(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static ScheduleEvent event(const std::string& title) {
        ScheduleEvent e;
        e.channel = "Guide 1";
        e.weekday = Weekday::Tue;
        e.start = LocalDateTime{2026, 9, 1, 8, 0, 0, 0};
        e.end = LocalDateTime{2026, 9, 1, 9, 0, 0, 0};
        e.title = title;
        return e;
    }
};

TEST_F(StorageSaveTest, SaveWritesSettingsThenBackupAndLogsBoth) {
    AppState state;
    state.config = default_app_config();
    state.config.organization_name = "Tolvane Test Station";
    state.guide_events = {event("News")};
    // save_settings returns success and reports through state.status_message and
    // state.recent_operations.
    ASSERT_TRUE(save_settings(state));

    EXPECT_EQ(state.status_message, "Settings saved and backed up automatically.");
    // Backup names carry milliseconds as well as the second, unlike the names of kept damaged
    // copies.
    const fs::path backup = automatic_backups_dir() / "Tolvane-Auto-2026-09-01_14-03-27_026.json";
    ASSERT_EQ(state.recent_operations.size(), 2u);
    // The backup line comes first in recent_operations, then SETTINGS SAVED, both at the same
    // second.
    EXPECT_EQ(state.recent_operations[0], "2026-09-01 14:03:27  AUTOMATIC BACKUP — " + backup.string());
    EXPECT_EQ(state.recent_operations[1], "2026-09-01 14:03:27  SETTINGS SAVED");

    auto stored = read_app_config_json(read_all(settings_path()));
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(*stored, state.config);

    // The backup holds the config and guide events with version fields and an export time in ISO
    // form with a zone offset, here +00:00.
    auto record = read_backup_json(read_all(backup));
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record->format_version, 2u);
    EXPECT_EQ(record->app_version, "2.2.7");
    EXPECT_EQ(record->build_number, "2207");
    EXPECT_EQ(record->exported_at, "2026-09-01T14:03:27.026+00:00");
    EXPECT_EQ(record->config, state.config);
    EXPECT_EQ(record->events, state.guide_events);
    EXPECT_FALSE(fs::exists(guide_data_path())) << "settings saves never write the guide";
}

TEST_F(StorageSaveTest, BackupNameAndTimeFollowLocalZone) {
    // By the expected values this zone is five hours behind UTC in September: the same instant
    // names the backup 09-03-27 and exports with -05:00.
    setenv("TZ", "CST6CDT,M3.2.0,M11.1.0", 1);
    // tzset makes the C library read TZ again before local time is next computed.
    tzset();
    AppState state;
    state.config = default_app_config();
    ASSERT_TRUE(save_settings(state));
    const fs::path backup = automatic_backups_dir() / "Tolvane-Auto-2026-09-01_09-03-27_026.json";
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(read_backup_json(read_all(backup))->exported_at, "2026-09-01T09:03:27.026-05:00");
}

TEST_F(StorageSaveTest, PruningKeepsNewestTwentyAutomaticBackupsAndOperatorFiles) {
    const fs::path folder = automatic_backups_dir();
    // Twenty-five automatic backups dated 1 to 25 August, all older than the save's own.
    for (int day = 1; day <= 25; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "Tolvane-Auto-2026-08-%02d_10-00-00_000.json", day);
        write_all(folder / name, "{}");
    }
    // Names that do not fit the automatic pattern, by another prefix, an upper-case extension or
    // another type, must never be pruned.
    const std::vector<std::string> operator_files = {"Tolvane-Backup.json", "Aardvark.json",
                                                     "Tolvane-Auto-upper.JSON", "notes.txt"};
    for (const auto& name : operator_files) write_all(folder / name, "mine");

    AppState state;
    state.config = default_app_config();
    ASSERT_TRUE(save_settings(state));

    const auto names = names_in(folder);
    std::vector<std::string> automatic;
    std::copy_if(names.begin(), names.end(), std::back_inserter(automatic),
                 [](const std::string& n) { return is_automatic_backup_name(n); });
    // 25 old plus 1 new makes 26, pruned to the newest 20: 1 to 6 August go, leaving 7 August
    // onward and the new one.
    ASSERT_EQ(automatic.size(), 20u);
    EXPECT_EQ(automatic.front(), "Tolvane-Auto-2026-08-07_10-00-00_000.json");
    EXPECT_EQ(automatic.back(), "Tolvane-Auto-2026-09-01_14-03-27_026.json");
    for (const auto& name : operator_files) {
        EXPECT_EQ(read_all(folder / name), "mine") << name;
    }
}

TEST_F(StorageSaveTest, ExactlyTwentyBeforeSaveLeavesTwenty) {
    for (int day = 1; day <= 20; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "Tolvane-Auto-2026-08-%02d_10-00-00_000.json", day);
        write_all(automatic_backups_dir() / name, "{}");
    }
    AppState state;
    state.config = default_app_config();
    ASSERT_TRUE(save_settings(state));
    const auto names = names_in(automatic_backups_dir());
    ASSERT_EQ(names.size(), 20u);
    // 20 present plus the new one makes 21; only the oldest, 1 August, goes, so 2 August comes
    // first.
    EXPECT_EQ(names.front(), "Tolvane-Auto-2026-08-02_10-00-00_000.json");
}

TEST_F(StorageSaveTest, InterruptedSaveLeavesPreviousSettingsWhole) {
    AppState state;
    state.config = default_app_config();
    ASSERT_TRUE(save_settings(state));
    const std::string before = read_all(settings_path());
    const auto backups_before = names_in(automatic_backups_dir());

    // A different settings text, so a partly written file would differ from before.
    state.config.organization_name = std::string(5000, 'x');
    // A later second, 14:03:28, so the failure's log line differs from the first save's.
    set_clock_ms(1788271408000);
    // The settings write fails part-way; the hook is cleared straight after so later writes
    // succeed.
    platform::set_atomic_write_fault_for_tests(
        [](platform::AtomicWriteStage s) { return s == platform::AtomicWriteStage::TemporaryPartlyWritten; });
    EXPECT_FALSE(save_settings(state));
    platform::set_atomic_write_fault_for_tests(nullptr);

    EXPECT_EQ(state.status_message, "Could not save settings: write interrupted");
    EXPECT_EQ(state.recent_operations.back(), "2026-09-01 14:03:28  SETTINGS SAVE FAILED — write interrupted");
    EXPECT_EQ(read_all(settings_path()), before);
    ASSERT_TRUE(read_app_config_json(read_all(settings_path())).ok());
    std::vector<std::string> after;
    for (const auto& n : names_in(automatic_backups_dir())) after.push_back(n);
    // The backup folder is unchanged: no backup follows a failed settings write.
    EXPECT_EQ(after, backups_before) << "no backup after a failed settings write";
}

TEST_F(StorageSaveTest, UnwritableSettingsFileStopsBeforeAnyBackup) {
    // A folder in place of settings.json makes the write fail with the system's "Is a directory".
    fs::create_directories(settings_path());  // settings.json cannot be written as a file
    AppState state;
    state.config = default_app_config();
    EXPECT_FALSE(save_settings(state));
    EXPECT_EQ(state.status_message, "Could not save settings: Is a directory");
    EXPECT_EQ(state.recent_operations,
              std::vector<std::string>{"2026-09-01 14:03:27  SETTINGS SAVE FAILED — Is a directory"});
    // The backup folder is not even created, so the save stops before the backup step.
    EXPECT_FALSE(fs::exists(automatic_backups_dir())) << "no backup is attempted";
}

TEST_F(StorageSaveTest, UncreatableDataFolderStopsWithoutLogLine) {
    write_all(root() / "file", "not a folder");
    // APPDATA points at a regular file, so the settings folder under it cannot be created.
    setenv("APPDATA", (root() / "file").c_str(), 1);
    AppState state;
    state.config = default_app_config();
    EXPECT_FALSE(save_settings(state));
    EXPECT_EQ(state.status_message.rfind("Could not create settings folder: ", 0), 0u) << state.status_message;
    // This failure comes before any log line is added, so recent_operations stays empty.
    EXPECT_TRUE(state.recent_operations.empty());
}

TEST_F(StorageSaveTest, FailedBackupStillSavesSettings) {
    // A file where the backups folder should be makes the backup fail, but settings are already
    // written, so save_settings still returns true.
    write_all(automatic_backups_dir(), "a file where the folder should be");
    AppState state;
    state.config = default_app_config();
    EXPECT_TRUE(save_settings(state));
    EXPECT_EQ(state.status_message.rfind("Settings saved, but the automatic backup failed: ", 0), 0u)
        << state.status_message;
    ASSERT_EQ(state.recent_operations.size(), 2u);
    EXPECT_NE(state.recent_operations[0].find("  AUTOMATIC BACKUP FAILED — "), std::string::npos);
    EXPECT_EQ(state.recent_operations[1], "2026-09-01 14:03:27  SETTINGS SAVED");
    EXPECT_TRUE(fs::exists(settings_path()));
}

TEST_F(StorageSaveTest, GuideDataIsWrittenSilently) {
    AppState state;
    state.status_message = "before";
    ASSERT_TRUE(save_guide_data(state).ok());
    // An empty guide is written as "[]", not as an empty file.
    EXPECT_EQ(read_all(guide_data_path()), "[]");
    state.guide_events = {event("News"), event("Weather")};
    ASSERT_TRUE(save_guide_data(state).ok());
    auto events = read_schedule_events_json(read_all(guide_data_path()));
    ASSERT_TRUE(events.ok()) << events.error();
    EXPECT_EQ(*events, state.guide_events);
    // The guide save leaves status and recent operations untouched; reporting is left to the
    // caller.
    EXPECT_EQ(state.status_message, "before");
    EXPECT_TRUE(state.recent_operations.empty());
    EXPECT_FALSE(fs::exists(settings_path()));
}


// The clock set back (or the repeated hour of the autumn change): the new backup's
// name sorts before those already there, and it must survive its own save.
TEST_F(StorageSaveTest, ClockSetBackNeverPrunesTheBackupJustWritten) {
    AppState state;
    state.config = default_app_config();
    const std::int64_t year_2030_ms = 1893456000000;  // 2030-01-01 00:00:00 UTC
    // Twenty saves a second apart fill the backups folder to its limit of 20.
    for (int i = 0; i < 20; ++i) {
        set_clock_ms(year_2030_ms + i * 1000);
        ASSERT_TRUE(save_settings(state));
    }
    ASSERT_EQ(names_in(automatic_backups_dir()).size(), 20u);

    set_clock_ms(1788271407026);  // back to 2026-09-01 14:03:27.026
    // Cleared so the next checks see only this save's two lines.
    state.recent_operations.clear();
    ASSERT_TRUE(save_settings(state));
    EXPECT_EQ(state.status_message, "Settings saved and backed up automatically.");

    const fs::path written = automatic_backups_dir() / "Tolvane-Auto-2026-09-01_14-03-27_026.json";
    EXPECT_TRUE(fs::exists(written));
    ASSERT_EQ(state.recent_operations.size(), 2u);
    const std::string logged = state.recent_operations[0];
    const std::string prefix = "2026-09-01 14:03:27  AUTOMATIC BACKUP — ";
    ASSERT_EQ(logged.rfind(prefix, 0), 0u) << logged;
    // The path after the prefix must name a file that still exists after pruning.
    EXPECT_TRUE(fs::exists(logged.substr(prefix.size()))) << "the log names a file that exists";

    const auto names = names_in(automatic_backups_dir());
    // By name the new 2026 backup is the smallest, yet it is kept; the smallest of the others,
    // 00-00-00, goes instead.
    ASSERT_EQ(names.size(), 20u) << "the one just written counts among the 20";
    EXPECT_EQ(names.front(), "Tolvane-Auto-2026-09-01_14-03-27_026.json");
    EXPECT_EQ(names[1], "Tolvane-Auto-2030-01-01_00-00-01_000.json") << "the oldest other one went";
    EXPECT_EQ(names.back(), "Tolvane-Auto-2030-01-01_00-00-19_000.json");

    // A second save in the set-back time: the earlier 2026 backup is now the smallest
    // of the others and goes; the new one stays.
    set_clock_ms(1788271408000);
    // At 14:03:28 the earlier 2026 backup is the smallest of the others and is removed; the count
    // stays 20.
    ASSERT_TRUE(save_settings(state));
    const auto again = names_in(automatic_backups_dir());
    ASSERT_EQ(again.size(), 20u);
    EXPECT_EQ(again.front(), "Tolvane-Auto-2026-09-01_14-03-28_000.json");
    EXPECT_EQ(again[1], "Tolvane-Auto-2030-01-01_00-00-01_000.json");
}

TEST_F(StorageSaveTest, FailedGuideDataSaveGivesItsReasonAndKeepsTheFile) {
    AppState state;
    state.guide_events = {event("News")};
    ASSERT_TRUE(save_guide_data(state).ok());
    const std::string before = read_all(guide_data_path());

    state.guide_events = {event("Weather")};
    platform::set_atomic_write_fault_for_tests(
        [](platform::AtomicWriteStage s) { return s == platform::AtomicWriteStage::BeforeRename; });
    const Status interrupted = save_guide_data(state);
    platform::set_atomic_write_fault_for_tests(nullptr);
    ASSERT_FALSE(interrupted.ok());
    EXPECT_EQ(interrupted.error(), "write interrupted");
    EXPECT_EQ(read_all(guide_data_path()), before) << "the previous guide stays whole";
    // guide_data_not_saved_message turns the error into the text a caller shows.
    EXPECT_EQ(guide_data_not_saved_message(interrupted.error()), "Could not save guide data: write interrupted");

    fs::remove(guide_data_path());
    // With the file removed and a folder in its place, the error is the system's "Is a directory".
    fs::create_directories(guide_data_path());  // a folder where the file should be
    const Status blocked = save_guide_data(state);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(), "Is a directory");
    EXPECT_TRUE(state.recent_operations.empty()) << "the caller reports it, not the save";
}

}  // namespace
}  // namespace tolvane
