// The Linux side; the Windows side is in file_dialog_win32.cpp.
#ifndef _WIN32

#include "platform/file_dialog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

// `posix_spawnp` is handed this process's environment, so zenity runs with the same variables.
extern char** environ;

namespace tolvane::platform {
namespace {

// This guards the test replacement; `show_file_dialog` copies the function under the lock and
// calls it after releasing it.
std::mutex replacement_mutex;
FileDialogFunction& replacement() {
    static FileDialogFunction function;
    return function;
}

// Runs zenity with the arguments, no shell; its standard output when it ends
// with status 0, none otherwise.
std::optional<std::string> run_zenity(const std::vector<std::string>& arguments) {
    int pipe_fds[2];
    // The child's standard output goes into `pipe_fds[1]`, and this process reads `pipe_fds[0]`.
    if (pipe(pipe_fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // After the dup2, the child closes both original ends, leaving its stdout as the only writer
    // it holds.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);

    // `argv[0]` is "zenity" and `posix_spawnp` searches PATH. A zenity that cannot be found makes
    // `spawned` nonzero.
    std::vector<std::string> argv_text{"zenity"};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // `data()` gives the non-const `char*` that argv needs; `argv_text` must outlive the spawn
    // call.
    for (auto& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed before reading; otherwise `read` would never see end of
    // file.
    close(pipe_fds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            // Reading continues until end of file or an error; a read interrupted by a signal is
            // retried.
            const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
            if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
            else if (got < 0 && errno == EINTR) continue;
            else break;
        }
    }
    // The read end is closed on both paths before a failed spawn returns none.
    close(pipe_fds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    // The child is always reaped, with EINTR retried, before its exit status is judged.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    // Pressing Cancel in zenity ends with a nonzero status, so any output is dropped and none is
    // returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

}  // namespace

// For example, Save with a filter of name "Excel workbook" and extensions {"xlsx", "xls"} adds
// "--file-filter=Excel workbook | *.xlsx *.xls".
std::vector<std::string> zenity_file_dialog_arguments(const FileDialogRequest& request) {
    std::vector<std::string> arguments{"--file-selection"};
    if (request.kind == FileDialogKind::Save) {
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
        if (!request.suggested_name.empty()) arguments.push_back("--filename=" + request.suggested_name);
    } else if (request.kind == FileDialogKind::Folder) {
        arguments.push_back("--directory");
    }
    if (!request.title.empty()) arguments.push_back("--title=" + request.title);
    if (request.kind == FileDialogKind::Folder) return arguments;  // a folder has no file filter
    for (const auto& filter : request.filters) {
        std::string patterns;
        for (const auto& extension : filter.extensions) {
            if (!patterns.empty()) patterns += ' ';
            patterns += "*." + extension;
        }
        arguments.push_back("--file-filter=" + filter.name + " | " + patterns);
    }
    return arguments;
}

std::optional<std::filesystem::path> show_file_dialog(const FileDialogRequest& request) {
    FileDialogFunction replaced;
    {
        std::lock_guard lock(replacement_mutex);
        replaced = replacement();
    }
    if (replaced) return replaced(request);
    auto output = run_zenity(zenity_file_dialog_arguments(request));
    if (!output) return std::nullopt;
    while (!output->empty() && (output->back() == '\n' || output->back() == '\r')) output->pop_back();
    // Output that is empty after trimming counts as cancelled.
    if (output->empty()) return std::nullopt;
    return std::filesystem::path(*output);
}

void set_file_dialog_for_tests(FileDialogFunction function) {
    std::lock_guard lock(replacement_mutex);
    replacement() = std::move(function);
}

}  // namespace tolvane::platform

#endif  // !_WIN32
