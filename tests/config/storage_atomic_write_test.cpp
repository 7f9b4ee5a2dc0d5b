// Stored files are replaced whole or not at all.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/storage_paths.h"
#include "platform/file_io.h"
#include "storage_test_env.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::StorageTest;

class StorageAtomicWriteTest : public StorageTest {};

TEST_F(StorageAtomicWriteTest, CreatesFolderAndReplacesFile) {
    // The file sits two levels below data_dir() in a folder that does not exist yet, so the first
    // write must create "deep" itself.
    const fs::path file = data_dir() / "deep" / "settings.json";
    ASSERT_TRUE(write_stored_file(file, "first text").ok());
    ASSERT_TRUE(write_stored_file(file, "second").ok());
    EXPECT_EQ(read_all(file), "second");
    // Exactly one entry after two writes means the temporary file used for each replacement was
    // renamed or removed, not left beside settings.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(StorageAtomicWriteTest, InterruptedWriteLeavesPreviousFileWhole) {
    const fs::path file = settings_path();
    // The new text is 20000 bytes and the old 10000, so any part of a failed write that reached
    // the target would show as a changed length or content.
    const std::string old_text(10000, 'o');
    ASSERT_TRUE(write_stored_file(file, old_text).ok());
    for (auto stage : {platform::AtomicWriteStage::TemporaryPartlyWritten,
                       platform::AtomicWriteStage::BeforeRename}) {
        // The hook fails only at the chosen stage: one pass fails part-way through the temporary
        // file, the other after it is complete but before it replaces the target.
        platform::set_atomic_write_fault_for_tests([stage](platform::AtomicWriteStage s) { return s == stage; });
        const Status written = write_stored_file(file, std::string(20000, 'n'));
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(read_all(file), old_text);
    }
}

TEST_F(StorageAtomicWriteTest, ReadOnlyTargetIsNotReplaced) {
    // Root can write a file with only the owner-read bit, so the write would succeed and prove
    // nothing.
    if (running_as_root()) GTEST_SKIP() << "root may write read-only files";
    const fs::path file = settings_path();
    ASSERT_TRUE(write_stored_file(file, "kept").ok());
    fs::permissions(file, fs::perms::owner_read);
    const Status written = write_stored_file(file, "new");
    ASSERT_FALSE(written.ok());
    // The expected text is the operating system's wording for the failure.
    EXPECT_EQ(written.error(), "Permission denied");
    EXPECT_EQ(read_all(file), "kept");
}

#ifndef _WIN32  // POSIX permission bits
TEST_F(StorageAtomicWriteTest, PermissionsOfReplacedFileAreKept) {
    const fs::path file = settings_path();
    ASSERT_TRUE(write_stored_file(file, "a").ok());
    ::chmod(file.c_str(), 0640);
    // The mode was changed to 0640 after the first write, so the replacement must carry it over
    // rather than take a fresh file's default mode.
    ASSERT_TRUE(write_stored_file(file, "b").ok());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps only the permission bits, because st_mode also holds the file-type bits.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}
#endif

TEST_F(StorageAtomicWriteTest, ReadReportsSystemErrorAndInvalidUtf8) {
    // A missing file gives the system's error text, not a UTF-8 error.
    EXPECT_EQ(read_utf8_file(data_dir() / "missing.json").error(), "No such file or directory");
    // The bytes between the quotes fail the UTF-8 check, so reading must fail although the file
    // exists and opens.
    write_all(data_dir() / "bad.json", "\"\xc3\x28\"");
    EXPECT_EQ(read_utf8_file(data_dir() / "bad.json").error(), "stream did not contain valid UTF-8");
    write_all(data_dir() / "good.json", "\"caf\xc3\xa9\"");
    // Valid multi-byte text comes back byte for byte.
    EXPECT_EQ(*read_utf8_file(data_dir() / "good.json"), "\"caf\xc3\xa9\"");
}

}  // namespace
}  // namespace tolvane
