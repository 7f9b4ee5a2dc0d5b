// Restoring a backup while outputs are on air: every sender is stopped before the
// configuration is replaced, so nothing keeps sending the old station's tables.

#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "config/automatic_backups.h"
#include "config/backup.h"
#include "config/backup_actions.h"
#include "config/backup_record.h"
#include "config/storage_paths.h"
#include "live/station_output.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "station_fixture.h"
#include "udp_receiver.h"

namespace tolvane {
namespace {

// Gives the application state one channel and a single loop route to a local UDP receiver, so a
// started output really sends datagrams the test can wait for.
class RestoreWithOutputsTest : public testing::AppStateTest {
protected:
    testing::UdpReceiver rx;

    void SetUp() override {
        AppStateTest::SetUp();
        state.config.channels = {testing::test_channel()};
        state.config.output_routes = {testing::loop_route(rx.port)};
    }
    void TearDown() override {
        // Drops the canned file dialog so later tests do not get this fixture's backup path.
        platform::set_file_dialog_for_tests(nullptr);
        AppStateTest::TearDown();
    }

    // Starts the loop route and waits until its first datagram has arrived.
    std::shared_ptr<LiveOutputStats> start_and_wait() {
        // Index 0 is the only route set up here.
        start_station_output(state, 0, "operator start");
        EXPECT_EQ(state.running_outputs.size(), 1u) << state.status_message;
        if (state.running_outputs.empty()) return nullptr;
        // A received datagram proves the sender ran before the restore, so a false running flag
        // afterwards means the restore stopped it.
        EXPECT_TRUE(rx.receive(10000).has_value());
        // The stats are shared, so the test can still read them after the restore empties
        // running_outputs.
        return state.running_outputs.at(0).handle.stats;
    }
};

TEST_F(RestoreWithOutputsTest, RestoreFromFileStopsRunningSendersFirst) {
    // The backup is made from the current state before any output starts.
    const TolvaneBackup backup = build_backup_record(state);
    const auto path = root_ / "Tolvane-Backup.json";
    ASSERT_TRUE(platform::write_file_atomically(path, *write_backup_json(backup)).ok());
    // The dialog answers every request with the written path, so the restore needs no operator.
    platform::set_file_dialog_for_tests([path](const platform::FileDialogRequest&) { return path; });

    const auto stats = start_and_wait();
    ASSERT_TRUE(stats);
    restore_configuration_backup(state);

    EXPECT_FALSE(stats->running.load());
    EXPECT_TRUE(state.running_outputs.empty());
    EXPECT_TRUE(state.desired_outputs.empty());
    bool stopped_logged = false;
    // Only the end of each line is matched, leaving room for whatever the log puts in front of it.
    for (const auto& line : state.recent_operations)
        stopped_logged |= line.ends_with("ALL OUTPUTS STOPPED — configuration restore");
    EXPECT_TRUE(stopped_logged);
    EXPECT_EQ(state.status_message,
              "Backup restored from " + path.string() + ". Review settings before restarting output.");
}

TEST_F(RestoreWithOutputsTest, RestoreLatestAutomaticBackupStopsRunningSendersFirst) {
    // The automatic backup has to exist before the output starts so the restore has something to
    // load.
    ASSERT_TRUE(write_automatic_backup(state).ok());
    const auto stats = start_and_wait();
    ASSERT_TRUE(stats);
    restore_latest_automatic_backup(state);

    EXPECT_FALSE(stats->running.load());
    EXPECT_TRUE(state.running_outputs.empty());
    EXPECT_TRUE(state.desired_outputs.empty());
    bool stopped_logged = false;
    for (const auto& line : state.recent_operations)
        stopped_logged |= line.ends_with("ALL OUTPUTS STOPPED — automatic backup restore");
    EXPECT_TRUE(stopped_logged);
}

}  // namespace
}  // namespace tolvane
