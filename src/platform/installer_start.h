#pragma once
// Saving and starting a downloaded update installer.
//
// The installer is written into a folder made for this one download in the system's
// temporary folder, writable by this user only, and the file is created there new (never
// opened through an existing file or link), so nothing another user planted can take its
// place before the elevated start.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tolvane::platform {

// Makes a new, empty folder inside the system's temporary folder, with a name that starts
// with `prefix` and ends in random characters, that only this user may change. On Linux
// only this user may use it at all; on Windows SYSTEM and the Administrators group may
// also read and run what it holds, so that an installer elevated as another administrator
// can open its file. Returns its full path; failure is the cause in words.
Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix);

#ifdef _WIN32
// The access list the folder is made with, for the user with this SID (text form), in the
// system's descriptor language: the user may do anything, SYSTEM and Administrators may
// read and run, nothing is inherited from above, and what is made inside inherits it all.
std::wstring installer_folder_sddl(const std::wstring& user_sid);
#endif

// Creates `path` as a new file (failing when anything, a link included, already has that
// name) that only this user may change, writes the bytes and flushes them to the disk. On
// Linux only this user may read it; on Windows it inherits the access of its folder (see
// make_private_temp_folder), so SYSTEM and Administrators may also read and run it. A
// failed write removes the part written. Failure is the cause in words.
Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file as bytes, read without following a link at its name.
Result<std::string> read_private_file(const std::filesystem::path& path);

// The program and its arguments that start the installer at `installer`: the system's
// PowerShell, which starts the installer elevated and silently.
struct InstallerCommand {
    std::string program;
    std::vector<std::string> arguments;
};
InstallerCommand installer_command(const std::filesystem::path& installer);

// Text for a single-quoted PowerShell string: every quote mark that PowerShell reads as a
// single quote (' and U+2018 to U+201B) is doubled.
std::string powershell_single_quoted(std::string_view text);

// Starts the command without a console window and without waiting, releasing every handle
// at once; the program is the system folder's own PowerShell, never one found on the search
// path. Failure is the cause in words. Where no PowerShell exists (this is a Windows
// program) the start fails.
Status start_installer(const InstallerCommand& command);

// Test seam, code only: replaces the process start (nullptr restores it).
void set_installer_starter_for_tests(std::function<Status(const InstallerCommand&)> starter);

// The system's own process start behind start_installer (no test seam).
Status start_installer_process(const InstallerCommand& command);

}  // namespace tolvane::platform
