// Data folder paths and the move of the legacy data folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "config/storage_paths.h"
#include "storage_test_env.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::StorageTest;

class PathsTest : public StorageTest {};

// All files lie in one app folder under root(), with the legacy folder beside it, and computing
// these paths creates nothing on disk.
TEST_F(PathsTest, FilesLieInTheTolvaneFolderOfAppdata) {
    EXPECT_EQ(app_data_dir(), root() / "Tolvane");
    EXPECT_EQ(settings_path(), root() / "Tolvane" / "settings.json");
    EXPECT_EQ(guide_data_path(), root() / "Tolvane" / "guide-data.json");
    EXPECT_EQ(operations_log_path(), root() / "Tolvane" / "operations.log");
    EXPECT_EQ(automatic_backups_dir(), root() / "Tolvane" / "Automatic Backups");
    EXPECT_EQ(legacy_data_dir(), root() / "Corvath Media");
    EXPECT_FALSE(fs::exists(data_dir())) << "building a path touches no file";
}

// APPDATA is read on every call. When it is unset, paths start at the current directory (.); when
// it is empty, they stay relative with no prefix.
TEST_F(PathsTest, AppdataIsReadAgainForEveryPath) {
    setenv("APPDATA", "/somewhere/else", 1);
    EXPECT_EQ(settings_path(), fs::path("/somewhere/else/Tolvane/settings.json"));
    unsetenv("APPDATA");
    EXPECT_EQ(settings_path(), fs::path("./Tolvane/settings.json"));
    EXPECT_EQ(legacy_data_dir(), fs::path("./Corvath Media"));
    setenv("APPDATA", "", 1);
    EXPECT_EQ(app_data_dir(), fs::path("Tolvane"));
}

// The whole legacy folder is moved, files the app does not know included, and it no longer exists
// afterwards.
TEST_F(PathsTest, LegacyFolderIsMovedIntoPlace) {
    write_all(root() / "Corvath Media" / "settings.json", "{\"old\":1}");
    write_all(root() / "Corvath Media" / "operations.log", "a line\n");
    write_all(root() / "Corvath Media" / "notes.txt", "kept");
    migrate_legacy_data_folder();
    EXPECT_FALSE(fs::exists(root() / "Corvath Media"));
    EXPECT_EQ(read_all(settings_path()), "{\"old\":1}");
    EXPECT_EQ(read_all(operations_log_path()), "a line\n");
    EXPECT_EQ(read_all(data_dir() / "notes.txt"), "kept");
}

// An existing data folder stops the move, so the legacy files stay where they are and nothing is
// copied over.
TEST_F(PathsTest, ExistingDataFolderLeavesLegacyFolderAlone) {
    write_all(root() / "Corvath Media" / "settings.json", "legacy");
    fs::create_directories(data_dir());
    migrate_legacy_data_folder();
    EXPECT_TRUE(fs::exists(root() / "Corvath Media" / "settings.json"));
    EXPECT_FALSE(fs::exists(settings_path()));
}

// Without a legacy folder the root stays empty; not even the data folder is made.
TEST_F(PathsTest, NoLegacyFolderCreatesNothing) {
    migrate_legacy_data_folder();
    EXPECT_TRUE(fs::is_empty(root()));
}

}  // namespace
}  // namespace tolvane
