// Exporting and restoring configuration backups.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/automatic_backups.h"
#include "config/backup.h"
#include "config/backup_actions.h"
#include "config/defaults.h"
#include "config/storage_paths.h"
#include "state/app_state.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "storage_test_env.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::StorageTest;

// Fixture over StorageTest that stubs the platform file dialog and supplies sample backups and
// application states. The expected timestamps in these tests are fixed strings, so they rely on
// the fixed time the test environment gives.
class BackupActionsTest : public StorageTest {
protected:
    void TearDown() override {
        // The dialog stub is global, so it is removed before the base teardown, or a later test
        // would get this fixture's answers.
        platform::set_file_dialog_for_tests(nullptr);
        StorageTest::TearDown();
    }

    // The dialog answers with this path (none: the operator cancels) and records
    // what it was asked.
    void answer_dialog(std::optional<fs::path> path) {
        // The stub captures the path by value, so each call to answer_dialog replaces the earlier
        // answer, and it logs every request into requests_ for inspection.
        platform::set_file_dialog_for_tests([this, path](const platform::FileDialogRequest& request) {
            requests_.push_back(request);
            return path;
        });
    }

    // Only the name and destination differ from local_loop_route, so a restored route list can be
    // checked by name.
    static OutputRoute route(const std::string& name) {
        OutputRoute r = local_loop_route();
        r.name = name;
        r.destination = "239.1.1.1";
        return r;
    }

    // A backup of a recognisable configuration with three routes.
    static TolvaneBackup sample_backup(std::uint32_t version = 2) {
        // The version parameter builds backups of formats 1 and 2 and of the refused 3.
        // startup_route_index 7 lies past the three routes, so restores show how the selected
        // route is bounded.
        TolvaneBackup backup;
        backup.format_version = version;
        backup.exported_at = "2026-08-01T10:00:00-05:00";
        backup.config = default_app_config();
        backup.config.organization_name = "Restored Org";
        backup.config.output_routes = {route("A"), route("B"), route("C")};
        backup.config.startup_route_index = 7;
        ScheduleEvent e;
        e.channel = "Guide 1";
        e.title = "Restored show";
        e.start = LocalDateTime{2026, 8, 1, 8, 0, 0, 0};
        e.end = LocalDateTime{2026, 8, 1, 9, 0, 0, 0};
        backup.events = {e};
        return backup;
    }

    // Writes the backup's JSON and returns the path, so the call can feed answer_dialog directly.
    fs::path put_backup(const fs::path& path, const TolvaneBackup& backup) {
        write_all(path, *write_backup_json(backup));
        return path;
    }

    // A recognisable state: a refusal must leave the status "before", the wanted outputs {1} and
    // route 1 selected.
    static AppState current_state() {
        AppState state;
        state.config = default_app_config();
        state.config.organization_name = "Current Org";
        state.desired_outputs = {1};
        state.go_live_route_index = 1;
        state.status_message = "before";
        return state;
    }

    // Drops the first 21 characters of each recent-operations line, the part before the message,
    // so tests compare only the message text.
    static std::vector<std::string> messages(const AppState& state) {
        std::vector<std::string> out;
        for (const auto& line : state.recent_operations) out.push_back(line.substr(21));
        return out;
    }

    std::vector<platform::FileDialogRequest> requests_;
};

TEST_F(BackupActionsTest, ExportWritesBackupToChosenFile) {
    // The target already holds other content, so the test also shows that export overwrites an
    // existing file.
    const fs::path target = root() / "exports" / "mine.json";
    fs::create_directories(target.parent_path());
    write_all(target, "old content");
    answer_dialog(target);
    AppState state = current_state();
    export_configuration_backup(state);

    // Export opens exactly one Save dialog with a suggested name and a single JSON filter.
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].kind, platform::FileDialogKind::Save);
    EXPECT_EQ(requests_[0].suggested_name, "Tolvane-Backup.json");
    ASSERT_EQ(requests_[0].filters.size(), 1u);
    EXPECT_EQ(requests_[0].filters[0].name, "Tolvane backup");
    EXPECT_EQ(requests_[0].filters[0].extensions, std::vector<std::string>{"json"});

    EXPECT_EQ(state.status_message, "Backup saved to " + target.string() + ".");
    EXPECT_EQ(messages(state), std::vector<std::string>{"BACKUP EXPORTED — " + target.string()});
    auto written = read_backup_json(read_all(target));
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->format_version, 2u);
    // The stored stamp carries milliseconds and an offset and matches the test environment's fixed
    // time. The saved configuration equals the state's own.
    EXPECT_EQ(written->exported_at, "2026-09-01T14:03:27.026+00:00");
    EXPECT_EQ(written->config, state.config);
}

TEST_F(BackupActionsTest, ExportCancelledOrFailing) {
    AppState state = current_state();
    // A cancelled dialog is silent, leaving both status and log unchanged.
    answer_dialog(std::nullopt);
    export_configuration_backup(state);
    EXPECT_EQ(state.status_message, "before");
    EXPECT_TRUE(state.recent_operations.empty());

    // A path inside a missing folder makes the write fail, and the status and the log both carry
    // the system's error text.
    answer_dialog(root() / "no such folder" / "b.json");
    export_configuration_backup(state);
    EXPECT_EQ(state.status_message, "Could not save backup: No such file or directory");
    EXPECT_EQ(messages(state), std::vector<std::string>{"BACKUP FAILED — No such file or directory"});
}

TEST_F(BackupActionsTest, RestoreReplacesStateAndSavesIt) {
    // Formats 1 and 2 are both restored. Each round removes the data folder at its end, so the
    // next round starts without saved files.
    for (std::uint32_t version : {1u, 2u}) {
        const fs::path file = put_backup(root() / "in.json", sample_backup(version));
        answer_dialog(file);
        AppState state = current_state();
        restore_configuration_backup(state);

        EXPECT_EQ(requests_.back().kind, platform::FileDialogKind::Open);
        EXPECT_EQ(state.config.organization_name, "Restored Org");
        // Restored routes keep their names and order, with no normalising pass over them.
        EXPECT_EQ(state.config.output_routes[0].name, "A") << "not normalised again";
        ASSERT_EQ(state.guide_events.size(), 1u);
        // startup_route_index 7 with three routes selects route 2, the last one. Wanted outputs
        // are cleared, so nothing restarts by itself.
        EXPECT_EQ(state.go_live_route_index, 2u);
        EXPECT_TRUE(state.desired_outputs.empty());
        EXPECT_EQ(state.status_message,
                  "Backup restored from " + file.string() + ". Review settings before restarting output.");
        const auto lines = messages(state);
        // A restore logs three lines in order: the automatic backup taken, the settings save, then
        // the restore itself. The settings and guide files on disk then hold the restored data.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("AUTOMATIC BACKUP — ", 0), 0u);
        EXPECT_EQ(lines[1], "SETTINGS SAVED");
        EXPECT_EQ(lines[2], "BACKUP RESTORED — " + file.string());
        EXPECT_EQ(read_app_config_json(read_all(settings_path()))->organization_name, "Restored Org");
        EXPECT_EQ(*read_schedule_events_json(read_all(guide_data_path())), state.guide_events);
        fs::remove_all(data_dir());
    }
}

TEST_F(BackupActionsTest, RestoreLeavesAnAutomaticBackupOfTheRestoredState) {
    const TolvaneBackup backup = sample_backup();
    answer_dialog(put_backup(root() / "in.json", backup));
    AppState state = current_state();
    restore_configuration_backup(state);

    // The automatic backup's name carries the fixed test time, and its content is the restored
    // backup, not the state that was replaced.
    const fs::path automatic = automatic_backups_dir() / "Tolvane-Auto-2026-09-01_14-03-27_026.json";
    EXPECT_EQ(messages(state)[0], "AUTOMATIC BACKUP — " + automatic.string());
    auto written = read_backup_json(read_all(automatic));
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->config, backup.config);
    EXPECT_EQ(written->events, backup.events);
}

// With no routes, the selected route falls back to 0 instead of pointing past the end.
TEST_F(BackupActionsTest, RestoreWithoutRoutesSelectsRouteZero) {
    TolvaneBackup backup = sample_backup();
    backup.config.output_routes.clear();
    answer_dialog(put_backup(root() / "in.json", backup));
    AppState state = current_state();
    restore_configuration_backup(state);
    EXPECT_EQ(state.go_live_route_index, 0u);
}

TEST_F(BackupActionsTest, RestoreRefusalsChangeNothing) {
    struct Case {
        std::string file;
        std::string status;
        std::string log;
    };
    // Version 3 is well-formed but unsupported, while the second case fails in the reader on a
    // byte that is not UTF-8.
    std::string v3 = *write_backup_json(sample_backup(3));
    const std::vector<Case> cases = {
        {v3, "Unsupported Tolvane backup version.", "RESTORE FAILED — unsupported backup version"},
        {"{\"format_version\": 2, \xff}", "Could not restore backup: stream did not contain valid UTF-8",
         "RESTORE FAILED — stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        write_all(root() / "in.json", c.file);
        answer_dialog(root() / "in.json");
        AppState state = current_state();
        const AppConfig before = state.config;
        restore_configuration_backup(state);
        EXPECT_EQ(state.status_message, c.status);
        EXPECT_EQ(messages(state), std::vector<std::string>{c.log});
        EXPECT_EQ(state.config, before);
        EXPECT_EQ(state.desired_outputs, std::set<std::uint64_t>{1});
        EXPECT_EQ(state.go_live_route_index, 1u);
        // No settings file appears, so a refusal writes nothing to disk, and only the status and
        // one log line change.
        EXPECT_FALSE(fs::exists(settings_path()));
    }

    // Not a backup record: the reader's message names the missing key.
    TolvaneBackup backup = sample_backup();
    std::string text = *write_backup_json(backup);
    // Cuts the text at the events key and closes the object with an unknown key instead. The
    // record then lacks events, and the reader's message must name that key.
    const auto at = text.find("\"events\"");
    ASSERT_NE(at, std::string::npos);
    text = text.substr(0, at) + "\"other\": []\n}";
    write_all(root() / "in.json", text);
    answer_dialog(root() / "in.json");
    AppState state = current_state();
    restore_configuration_backup(state);
    EXPECT_EQ(state.status_message.rfind("Could not restore backup: ", 0), 0u);
    EXPECT_NE(state.status_message.find("events"), std::string::npos) << state.status_message;
    EXPECT_EQ(state.config.organization_name, "Current Org");

    // Cancelling the open dialog changes nothing.
    answer_dialog(std::nullopt);
    AppState untouched = current_state();
    restore_configuration_backup(untouched);
    EXPECT_EQ(untouched.status_message, "before");
    EXPECT_TRUE(untouched.recent_operations.empty());
}

// Running outputs are stopped before anything else. The stop is the first of four log lines, ahead
// of the automatic backup, the settings save and the restore.
TEST_F(BackupActionsTest, RestoreStopsRunningOutputsFirst) {
    answer_dialog(put_backup(root() / "in.json", sample_backup()));
    AppState state = current_state();
    state.running_outputs[0] = RunningOutput{};
    state.running_outputs[1] = RunningOutput{};
    restore_configuration_backup(state);
    EXPECT_TRUE(state.running_outputs.empty());
    EXPECT_TRUE(state.desired_outputs.empty());
    const auto lines = messages(state);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ALL OUTPUTS STOPPED — configuration restore");
    EXPECT_EQ(lines[3], "BACKUP RESTORED — " + (root() / "in.json").string());
}

TEST_F(BackupActionsTest, FailedSaveDuringRestoreShowsInStatus) {
    const fs::path file = put_backup(root() / "in.json", sample_backup());
    answer_dialog(file);
    AppState state = current_state();
    // The fault hook answers true for every stage, so every atomic write fails. It is cleared
    // right after the call so later tests write normally.
    platform::set_atomic_write_fault_for_tests([](platform::AtomicWriteStage) { return true; });
    restore_configuration_backup(state);
    platform::set_atomic_write_fault_for_tests(nullptr);

    // The restore still takes effect in memory. The status names the failed settings save, says
    // the backup is held in memory only and adds the guide data failure, and only two lines are
    // logged.
    EXPECT_EQ(state.config.organization_name, "Restored Org");
    EXPECT_EQ(state.status_message, "Could not save settings: write interrupted. The backup from " +
                                        file.string() +
                                        " is restored in memory only, not saved. Could not save guide data: "
                                        "write interrupted");
    const auto lines = messages(state);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SETTINGS SAVE FAILED — write interrupted");
    EXPECT_EQ(lines[1], "BACKUP RESTORED — " + file.string());
}

// The folder holds two automatic backups and an operator copy without the automatic name pattern.
// The name that sorts greatest wins, which is the 2026-09-02 file with organisation "Restored
// Org".
TEST_F(BackupActionsTest, RestoreLatestTakesGreatestAutomaticName) {
    const fs::path folder = automatic_backups_dir();
    TolvaneBackup older = sample_backup();
    older.config.organization_name = "Older";
    put_backup(folder / "Tolvane-Auto-2026-09-01_14-03-27_026.json", older);
    put_backup(folder / "Tolvane-Auto-2026-09-02_08-00-00_000.json", sample_backup());
    TolvaneBackup operator_copy = sample_backup();
    operator_copy.config.organization_name = "Operator copy";
    put_backup(folder / "Tolvane-Backup.json", operator_copy);

    // A second round gives the same result and the folder still holds three files, so restoring
    // the latest automatic backup creates no new automatic backup.
    for (int round = 0; round < 2; ++round) {
        AppState state = current_state();
        state.running_outputs[0] = RunningOutput{};
        restore_latest_automatic_backup(state);
        const fs::path chosen = folder / "Tolvane-Auto-2026-09-02_08-00-00_000.json";
        EXPECT_EQ(state.config.organization_name, "Restored Org");
        EXPECT_EQ(state.go_live_route_index, 2u);
        EXPECT_TRUE(state.desired_outputs.empty());
        EXPECT_TRUE(state.running_outputs.empty());
        EXPECT_EQ(state.status_message, "Restored the latest automatic backup from " + chosen.string() + ".");
        EXPECT_EQ(messages(state), (std::vector<std::string>{"ALL OUTPUTS STOPPED — automatic backup restore",
                                                             "AUTOMATIC BACKUP RESTORED — " + chosen.string()}));
        EXPECT_EQ(read_app_config_json(read_all(settings_path()))->organization_name, "Restored Org");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3)
            << "no new automatic backup";
    }
}

// Each refusal changes only the status. The cases are an empty folder, a folder with only a
// non-automatic name, a latest backup of version 3, and a later-named file holding "{" that now
// sorts greatest and fails to read.
TEST_F(BackupActionsTest, RestoreLatestRefusalsSetStatusOnly) {
    AppState state = current_state();
    restore_latest_automatic_backup(state);
    EXPECT_EQ(state.status_message, "No automatic backups are available yet.");

    put_backup(automatic_backups_dir() / "Tolvane-Backup.json", sample_backup());
    restore_latest_automatic_backup(state);
    EXPECT_EQ(state.status_message, "No automatic backups are available yet.");

    put_backup(automatic_backups_dir() / "Tolvane-Auto-2026-09-02_08-00-00_000.json", sample_backup(3));
    restore_latest_automatic_backup(state);
    EXPECT_EQ(state.status_message, "The latest automatic backup uses an unsupported format.");

    write_all(automatic_backups_dir() / "Tolvane-Auto-2026-09-03_08-00-00_000.json", "{");
    restore_latest_automatic_backup(state);
    EXPECT_EQ(state.status_message.rfind("Could not restore the latest automatic backup: ", 0), 0u);

    // None of the refusals logged a line or touched the configuration or the wanted outputs.
    EXPECT_TRUE(state.recent_operations.empty());
    EXPECT_EQ(state.config.organization_name, "Current Org");
    EXPECT_EQ(state.desired_outputs, std::set<std::uint64_t>{1});
}

// With every atomic write failing, the restored configuration still applies in memory and the
// status contains the save failure.
TEST_F(BackupActionsTest, RestoreLatestReportsFailedSettingsWrite) {
    put_backup(automatic_backups_dir() / "Tolvane-Auto-2026-09-02_08-00-00_000.json", sample_backup());
    AppState state = current_state();
    platform::set_atomic_write_fault_for_tests([](platform::AtomicWriteStage) { return true; });
    restore_latest_automatic_backup(state);
    platform::set_atomic_write_fault_for_tests(nullptr);
    EXPECT_EQ(state.config.organization_name, "Restored Org");
    EXPECT_NE(state.status_message.find("Could not save settings: write interrupted"), std::string::npos)
        << state.status_message;
    const auto lines = messages(state);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SETTINGS SAVE FAILED — write interrupted");
}

// guide-data.json that cannot be written: the restore says so, whichever restore.
TEST_F(BackupActionsTest, UnsavedGuideDataStaysVisibleAfterRestore) {
    const fs::path file = put_backup(root() / "in.json", sample_backup());
    put_backup(automatic_backups_dir() / "Tolvane-Auto-2026-09-02_08-00-00_000.json", sample_backup());
    // Both restore paths must append the guide data write failure, with the system's text, to
    // their own status message.
    fs::create_directories(guide_data_path());  // a folder where the file should be

    answer_dialog(file);
    AppState state = current_state();
    restore_configuration_backup(state);
    EXPECT_EQ(state.status_message, "Backup restored from " + file.string() +
                                        ". Review settings before restarting output. "
                                        "Could not save guide data: Is a directory");

    AppState latest = current_state();
    restore_latest_automatic_backup(latest);
    EXPECT_EQ(latest.status_message, "Restored the latest automatic backup from " +
                                         (automatic_backups_dir() / "Tolvane-Auto-2026-09-02_08-00-00_000.json").string() +
                                         ". Could not save guide data: Is a directory");
}

TEST_F(BackupActionsTest, ReadOnlyGuideDataDuringRestoreIsReported) {
    // Skipped for root, whose writes can ignore a read-only mode.
    if (running_as_root()) GTEST_SKIP() << "root may write read-only files";
    write_all(guide_data_path(), "[]");
    // The read-only guide file must keep its old "[]" content while the status reports the denied
    // write.
    fs::permissions(guide_data_path(), fs::perms::owner_read);
    const fs::path file = put_backup(root() / "in.json", sample_backup());
    answer_dialog(file);
    AppState state = current_state();
    restore_configuration_backup(state);
    EXPECT_NE(state.status_message.find("Could not save guide data: Permission denied"), std::string::npos)
        << state.status_message;
    EXPECT_EQ(read_all(guide_data_path()), "[]");
}

}  // namespace
}  // namespace tolvane
