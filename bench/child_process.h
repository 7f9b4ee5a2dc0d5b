#pragma once
// What the benches measure is always a whole, fresh process: this runs one
// and reports its wall-clock time, its processor time (user and system), its
// peak resident memory, the pages it touched first and what it printed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tolvane::bench {

struct ChildRun {
    bool ok = false;  // ended by returning 0
    int status = 0;   // as waitpid gives it
    double wall = 0;
    double cpu = 0;
    double peak_mib = 0;
    long minor_faults = 0;  // first touches of memory pages
    std::string output;
};

// Runs args[0] (looked up on PATH) with the arguments that follow. The child
// is forked, not spawned: a spawned child shares its parent's memory until it
// starts the program, and its peak would be the parent's.
inline ChildRun run_child(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) std::exit(1);
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        _exit(127);
    }
    close(out[1]);
    ChildRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    rusage usage{};
    wait4(child, &run.status, 0, &usage);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.minor_faults = usage.ru_minflt;
    run.ok = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    return run;
}

}  // namespace tolvane::bench
