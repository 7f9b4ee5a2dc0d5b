// The file dialog seam: zenity's arguments, and a missing zenity counting as cancelled.

#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace tolvane::platform {
namespace {

// A save request adds --save and --confirm-overwrite and passes the suggested name in --filename.
// Each filter becomes "Name | *.ext". An empty title adds no --title.
TEST(FileDialog, ZenityArgumentsCarryFilterAndSuggestedName) {
    const FileDialogRequest save{FileDialogKind::Save, {{"Excel workbook", {"xlsx"}}},
                                 "Tolvane-Demo-Schedule.xlsx", {}};
    EXPECT_EQ(zenity_file_dialog_arguments(save),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=Tolvane-Demo-Schedule.xlsx",
                                        "--file-filter=Excel workbook | *.xlsx"}));
    // Names with shell characters stay one argument each: no shell runs them.
    const FileDialogRequest open{FileDialogKind::Open, {{"Schedules", {"xlsx", "csv"}}}, {}, "Pick; rm -rf"};
    // With no suggested name there is no --filename. Several extensions share one filter argument,
    // separated by spaces.
    EXPECT_EQ(zenity_file_dialog_arguments(open),
              (std::vector<std::string>{"--file-selection", "--title=Pick; rm -rf",
                                        "--file-filter=Schedules | *.xlsx *.csv"}));
}

// Points PATH at a folder for the duration of a test.
struct PathGuard {
    // The PATH seen at construction; it stays empty if PATH was unset, and the destructor then
    // sets PATH to an empty string.
    std::string saved;
    explicit PathGuard(const std::string& value) {
        if (const char* old = std::getenv("PATH")) saved = old;
        setenv("PATH", value.c_str(), 1);
    }
    // Restoring on destruction lets each braced block below end its own PATH override before the
    // next begins.
    ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
};

TEST(FileDialog, MissingOrCancelledZenityCountsAsCancelled) {
    // The process id in the name keeps concurrent test runs from sharing one folder and its
    // scripts.
    const auto folder = std::filesystem::temp_directory_path() / ("tolvane-dialog-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        // PATH holds only the empty folder, so no zenity can be found and the save dialog returns
        // nullopt, as for a cancel.
        PathGuard path(folder.string());  // no zenity here
        EXPECT_EQ(save_file_dialog({{"Excel workbook", {"xlsx"}}}, "a.xlsx"), std::nullopt);
    }
    // A stand-in zenity that answers with a path, and one that is cancelled (status 1).
    const auto fake = folder / "zenity";
    {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // script is made executable and run.
        std::ofstream(fake) << "#!/bin/sh\necho /tmp/chosen.xlsx\n";
        // owner_all gives the owner read, write and execute, which is enough to run the script.
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
        // The folder comes first on PATH, so its zenity is found before any other.
        PathGuard path(folder.string() + ":/bin:/usr/bin");
        // The line the script prints comes back as the chosen path, without echo's trailing
        // newline.
        EXPECT_EQ(save_file_dialog({{"Excel workbook", {"xlsx"}}}, "a.xlsx"), std::filesystem::path("/tmp/chosen.xlsx"));
    }
    {
        // Truncating rewrites the script so it exits with status 1, which open_file_dialog also
        // reports as nullopt.
        std::ofstream(fake, std::ios::trunc) << "#!/bin/sh\nexit 1\n";
        PathGuard path(folder.string() + ":/bin:/usr/bin");
        EXPECT_EQ(open_file_dialog({{"Excel workbook", {"xlsx"}}}), std::nullopt);
    }
    std::filesystem::remove_all(folder);
}

TEST(FileDialog, FolderPickerAsksZenityForADirectoryWithoutShell) {
    // A folder request drops the filters and the suggested name. Only --directory and the title
    // follow --file-selection.
    const FileDialogRequest folder_request{FileDialogKind::Folder, {{"ignored", {"x"}}}, "ignored.txt",
                                           "Choose a folder for the ATSC 3.0 lab package"};
    EXPECT_EQ(zenity_file_dialog_arguments(folder_request),
              (std::vector<std::string>{"--file-selection", "--directory",
                                        "--title=Choose a folder for the ATSC 3.0 lab package"}));

    const auto folder = std::filesystem::temp_directory_path() / ("tolvane-folder-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        PathGuard path(folder.string());  // no zenity: cancelled
        // With zenity missing, the folder picker returns nullopt too.
        EXPECT_EQ(choose_folder_dialog("Pick"), std::nullopt);
    }
    // The stand-in notes each argument on a line of its own and answers with a folder
    // whose name holds shell characters; it comes back unchanged.
    const auto fake = folder / "zenity";
    // The script appends each argument it receives to this file.
    const auto noted = folder / "arguments.txt";
    {
        // Quoting "$@" writes each argument on a line of its own exactly as received. The script
        // then answers with a name holding $(), a semicolon and spaces.
        std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << noted.string()
                            << "'; done\necho '/tmp/lab $(x); y'\n";
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
        PathGuard path(folder.string() + ":/bin:/usr/bin");
        EXPECT_EQ(choose_folder_dialog("Choose a folder for the ATSC 3.0 lab package"),
                  std::filesystem::path("/tmp/lab $(x); y"));
    }
    std::ifstream in(noted);
    std::string line;
    std::vector<std::string> arguments;
    while (std::getline(in, line)) arguments.push_back(line);
    // The arguments that reached the program equal the list zenity_file_dialog_arguments built,
    // none split or joined.
    EXPECT_EQ(arguments, (std::vector<std::string>{"--file-selection", "--directory",
                                                   "--title=Choose a folder for the ATSC 3.0 lab package"}));
    {
        // Status 1 from zenity ends the folder picker with nullopt as well.
        std::ofstream(fake, std::ios::trunc) << "#!/bin/sh\nexit 1\n";
        PathGuard path(folder.string() + ":/bin:/usr/bin");
        EXPECT_EQ(choose_folder_dialog("Pick"), std::nullopt);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tolvane::platform
