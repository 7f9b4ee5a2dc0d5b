// The shell on the real storage: start-up reads without writing, the footer Save writes.

#include <gtest/gtest.h>

#include <filesystem>

#include "config/load.h"
#include "config/storage_paths.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "state/app_state.h"
#include "main/shell_services.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

// Counts every file and folder below dir at any depth; if dir cannot be opened, the iterator's
// constructor throws.
std::size_t entries(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator(); ++it) ++n;
    return n;
}

TEST(ShellStorage, FirstStartWritesNothingAndFooterSaveStoresSettingsWithABackup) {
    TempAppData appdata;
    reset_shell_services();
    HeadlessUi ui;
    auto state = app_state_from(load_app_data(), 0);
    // Several frames are drawn before the check, so start-up and ordinary drawing must both leave
    // the data folder empty.
    ui.frame(*state);
    ui.frame(*state);
    EXPECT_EQ(entries(appdata.dir()), 0u);
    EXPECT_TRUE(ui.find("Import a schedule to begin."));

    // The footer Save is the first write: it creates the settings file and exactly one entry in
    // the automatic backups folder.
    ASSERT_TRUE(ui.click(*state, "Save"));
    EXPECT_EQ(state->status_message, "Settings saved and backed up automatically.");
    EXPECT_TRUE(std::filesystem::exists(settings_path()));
    ASSERT_TRUE(std::filesystem::is_directory(automatic_backups_dir()));
    EXPECT_EQ(entries(automatic_backups_dir()), 1u);
    // A further frame is needed for the status message set by the click to be drawn.
    ui.frame(*state);
    EXPECT_TRUE(ui.find("Settings saved and backed up automatically."));
}

}  // namespace
}  // namespace tolvane
