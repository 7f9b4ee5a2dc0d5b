// The installer's command line and the test seam of its start (every system).
#include <mutex>

#include "platform/installer_start.h"

namespace tolvane::platform {
namespace {

std::mutex& starter_mutex() {
    static std::mutex m;
    return m;
}
std::function<Status(const InstallerCommand&)>& starter_override() {
    static std::function<Status(const InstallerCommand&)> f;
    return f;
}

}  // namespace

// Each ' is doubled, so "it's" becomes "it''s", which PowerShell reads back as it's inside a
// single-quoted string.
std::string powershell_single_quoted(std::string_view text) {
    // PowerShell reads ' and the typographic quotes U+2018 (‘), U+2019 (’), U+201A (‚) and
    // U+201B (‛) alike as single quotes; each is doubled to stand for itself.
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\'') {
            out += "''";
            continue;
        }
        // A typographic quote is the three UTF-8 bytes E2 80 then 98 to 9B; the i + 2 bound keeps
        // a sequence cut off at the end from being read past, and such bytes are copied unchanged.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const unsigned char last = static_cast<unsigned char>(text[i + 2]);
            if (last >= 0x98 && last <= 0x9B) {
                const std::string_view quote = text.substr(i, 3);
                out += quote;
                out += quote;
                i += 2;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

InstallerCommand installer_command(const std::filesystem::path& installer) {
    // The path's UTF-8 bytes are copied into a plain string so that the quoting sees the
    // multi-byte quotes it looks for.
    const std::u8string utf8 = installer.u8string();
    const std::string path(utf8.begin(), utf8.end());
    InstallerCommand command;
    command.program = "powershell.exe";
    // Inside a single-quoted PowerShell string only the quote characters are special;
    // Start-Process with -Verb RunAs asks for elevation and hands the four fixed switches to the
    // installer.
    command.arguments = {
        "-NoProfile",
        "-NonInteractive",
        "-WindowStyle",
        "Hidden",
        "-ExecutionPolicy",
        "Bypass",
        "-Command",
        "Start-Process -FilePath '" + powershell_single_quoted(path) +
            "' -ArgumentList '/VERYSILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS' -Verb RunAs",
    };
    return command;
}

Status start_installer(const InstallerCommand& command) {
    std::function<Status(const InstallerCommand&)> starter;
    {
        std::lock_guard<std::mutex> lock(starter_mutex());
        // The starter is copied under the lock and called after it is released, so a slow start,
        // or a starter that sets a new starter, neither holds nor re-takes the mutex.
        starter = starter_override();
    }
    // An empty function, the state before any test sets one, falls through to the real process
    // start.
    if (starter) return starter(command);
    return start_installer_process(command);
}

void set_installer_starter_for_tests(std::function<Status(const InstallerCommand&)> starter) {
    std::lock_guard<std::mutex> lock(starter_mutex());
    // Passing an empty function puts the real start back.
    starter_override() = std::move(starter);
}

}  // namespace tolvane::platform
