#pragma once
// Running the smoke scripts of the real program under Xvfb (tests/main/*.sh,
// tests/windows/wine_window.sh) from a test: their key=value report, and the steps of
// drive_program.sh read off headless frames of the same window size.

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "main/item_recorder.h"

namespace tolvane::testing {

// The text as one shell word.
inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The command running `bash SCRIPT ARGS...`, SCRIPT a path inside the source tree, each
// part one shell word.
inline std::string script_command(const std::string& script, const std::vector<std::string>& args) {
    std::string command = "bash " + shell_quoted(std::string(TOLVANE_SOURCE_DIR) + "/" + script);
    for (const std::string& arg : args) command += " " + shell_quoted(arg);
    return command;
}

// Runs the command and hands each line of its output (without the line feed) to the
// callback as it arrives, so a test can check what a step did while the program still runs.
inline void run_script_lines(const std::string& command, const std::function<void(const std::string&)>& line_read) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return;
    char buffer[4096];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        line += buffer;
        if (line.empty() || line.back() != '\n') continue;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        line_read(line);
        line.clear();
    }
    if (!line.empty()) line_read(line);
    pclose(pipe);
}

// The key=value lines a script printed (the last value of a key wins), with "report" holding
// the whole output for failure messages.
inline std::map<std::string, std::string> script_values(const std::string& command) {
    std::map<std::string, std::string> values;
    std::string report;
    run_script_lines(command, [&](const std::string& line) {
        report += line + "\n";
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    });
    values["report"] = report;
    return values;
}

// One step of drive_program.sh: at the point X,Y, once the item TARGET is drawn there, the
// action ("click", "click>TEXT" to wait for what the click shows, "scroll", "type=TEXT").
struct DriveStep {
    std::string name;
    int x = -1;
    int y = -1;
    std::string target = "-";
    std::string action = "click";
};

// The step on a drawn item: its centre, targeted by its label (by its id when it has none).
inline DriveStep step_on(const std::string& name, const std::optional<DrawnItem>& item,
                         const std::string& action = "click") {
    if (!item) return {name, -1, -1, "-", action};
    return {name, static_cast<int>((item->min.x + item->max.x) * 0.5f),
            static_cast<int>((item->min.y + item->max.y) * 0.5f), item->label.empty() ? item->id : item->label, action};
}

// The command running drive_program.sh with the probe build on the data folder parent.
inline std::string drive_command(const std::string& appdata, const std::vector<std::string>& options,
                                 const std::vector<DriveStep>& steps) {
    std::vector<std::string> args = {TOLVANE_PROBE_PROGRAM, TOLVANE_CLOSE_WINDOW_TOOL, appdata};
    args.insert(args.end(), options.begin(), options.end());
    for (const DriveStep& step : steps) {
        args.insert(args.end(), {step.name, std::to_string(step.x), std::to_string(step.y), step.target, step.action});
    }
    return script_command("tests/main/drive_program.sh", args);
}

}  // namespace tolvane::testing
