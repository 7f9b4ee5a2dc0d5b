// Temporary files left by interrupted saves are removed once their writer is gone,
// and never while it may still be writing.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/load.h"
#include "config/save.h"
#include "config/storage_paths.h"
#include "config/temporary_files.h"
#include "state/app_state.h"
#include "platform/file_io.h"
#include "storage_test_env.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::StorageTest;

// The id of a process that has ended.
#ifdef _WIN32
long ended_process_id() {
    wchar_t command[] = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &child))
        return 0;
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<long>(child.dwProcessId);
}

// A process that stays alive while the object lives (a suspended child, ended at the end).
struct RunningProcess {
    PROCESS_INFORMATION child{};
    RunningProcess() {
        wchar_t command[] = L"cmd.exe /c exit 0";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                       nullptr, &startup, &child);
    }
    ~RunningProcess() {
        if (child.hProcess == nullptr) return;
        TerminateProcess(child.hProcess, 0);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    long id() const { return static_cast<long>(child.dwProcessId); }
};
#else
long ended_process_id() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}
#endif

class TemporaryFilesTest : public StorageTest {
protected:
    std::string tmp_name(const std::string& target, long pid, int n = 0) {
        return "." + target + "." + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
    }
    fs::path put(const fs::path& folder, const std::string& name) {
        write_all(folder / name, "partial");
        return folder / name;
    }
};

TEST(TemporaryFileName, OnlyOurOwnPatternIsRecognised) {
    struct Case {
        const char* name;
        const char* target;  // nullptr: not a temporary file of ours
        long pid;
    } cases[] = {
        {".settings.json.1234-0.tmp", "settings.json", 1234},
        {".guide-data.json.77-12.tmp", "guide-data.json", 77},
        {".Tolvane-Auto-2026-09-01_14-03-27_026.json.4242-3.tmp", "Tolvane-Auto-2026-09-01_14-03-27_026.json",
         4242},
        {"settings.json.1234-0.tmp", nullptr, 0},      // no leading dot
        {".settings.json.1234-0.temp", nullptr, 0},    // other ending
        {".settings.json.1234.tmp", nullptr, 0},       // no counter
        {".settings.json.12a4-0.tmp", nullptr, 0},     // not a number
        {".settings.json.-0.tmp", nullptr, 0},         // no pid
        {".settings.json.0-0.tmp", nullptr, 0},        // no process has id 0
        {".settings.json.99999999999-0.tmp", nullptr, 0},
        {".tmp", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_temporary_file_name(c.name);
        if (c.target == nullptr) {
            EXPECT_FALSE(parsed) << c.name;
            continue;
        }
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->target, c.target);
        EXPECT_EQ(parsed->pid, c.pid);
    }
}

TEST_F(TemporaryFilesTest, StartUpRemovesLeftoversOfEndedWritersOnly) {
    const long gone = ended_process_id();
#ifdef _WIN32
    const RunningProcess alive;
    ASSERT_NE(alive.id(), 0);
    const long running = alive.id();
    const long self = static_cast<long>(GetCurrentProcessId());
#else
    const long running = getppid();  // the test runner's parent is alive
    const long self = getpid();
#endif
    const fs::path data = data_dir();
    const fs::path backups = automatic_backups_dir();
    fs::create_directories(backups);

    const std::vector<fs::path> stale = {
        put(data, tmp_name("settings.json", gone, 3)),
        put(data, tmp_name("guide-data.json", gone)),
        put(backups, tmp_name("Tolvane-Auto-2026-09-01_14-03-27_026.json", gone, 1)),
        put(data, tmp_name("settings.json", self, 9)),  // an earlier process with our id
    };
    const std::vector<fs::path> kept = {
        put(data, tmp_name("settings.json", running)),  // its writer may be at work
        put(backups, tmp_name("Tolvane-Auto-2026-09-01_14-03-27_026.json", running)),
        put(data, tmp_name("notes.txt", gone)),                // not one of our files
        put(backups, tmp_name("Tolvane-Backup.json", gone)),   // the operator's copy
        put(data, tmp_name("Tolvane-Auto-2026-09-01_14-03-27_026.json", gone)),  // wrong folder
        put(data, "settings.json.tmp"),
    };

    load_app_data();
    for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(TemporaryFilesTest, InterruptedSavesAreCleanedAtPruningAndNextStart) {
    AppState state;
    state.config = default_app_config();
    ASSERT_TRUE(save_settings(state));
    // A save cut short while the backup was being written, as a kill would leave it.
    set_clock_ms(1788271408000);
    int writes = 0;
    platform::set_atomic_write_fault_for_tests([&writes](platform::AtomicWriteStage s) {
        return s == platform::AtomicWriteStage::TemporaryPartlyWritten && ++writes == 2;
    });
    save_settings(state);
    platform::set_atomic_write_fault_for_tests(nullptr);
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const fs::path& folder : {data_dir(), automatic_backups_dir()})
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().extension() == ".tmp") names.push_back(e.path().filename().string());
        return names;
    };
    ASSERT_EQ(leftovers().size(), 1u);

    // A leftover of an ended process goes at the next pruning; this process's own
    // one stays while the program runs, since one of its saves could be under way.
    const fs::path dead = put(automatic_backups_dir(),
                              tmp_name("Tolvane-Auto-2026-09-01_14-03-28_000.json", ended_process_id()));
    set_clock_ms(1788271409000);
    ASSERT_TRUE(save_settings(state));
    EXPECT_FALSE(fs::exists(dead));
    ASSERT_EQ(leftovers().size(), 1u);

    load_app_data();  // the next start: nothing of this process is writing yet
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace tolvane
