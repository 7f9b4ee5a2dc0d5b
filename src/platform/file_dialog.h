#pragma once
// Native open/save file dialogs and the folder picker. On Linux they are zenity,
// started without a shell; a missing zenity, a failure to start it or a cancelled
// dialog all count as cancelled. Tests replace the dialog with set_file_dialog_for_tests.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::platform {

struct FileFilter {
    std::string name;                     // "Excel workbook"
    std::vector<std::string> extensions;  // without the dot: {"xlsx"}
};

// Folder: picks an existing folder (filters and suggested name are not used).
enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::vector<FileFilter> filters;
    std::string suggested_name;  // save dialogs: the file name offered
    std::string title;           // empty: the dialog's own title
};

// The chosen path, or none when the operator cancelled.
std::optional<std::filesystem::path> show_file_dialog(const FileDialogRequest& request);

inline std::optional<std::filesystem::path> save_file_dialog(std::vector<FileFilter> filters,
                                                             std::string suggested_name) {
    return show_file_dialog({FileDialogKind::Save, std::move(filters), std::move(suggested_name), {}});
}

inline std::optional<std::filesystem::path> open_file_dialog(std::vector<FileFilter> filters) {
    return show_file_dialog({FileDialogKind::Open, std::move(filters), {}, {}});
}

// The folder picker: no start folder, no filter.
inline std::optional<std::filesystem::path> choose_folder_dialog(std::string title) {
    return show_file_dialog({FileDialogKind::Folder, {}, {}, std::move(title)});
}

// Replaces the dialog (tests); an empty function restores the native one.
using FileDialogFunction = std::function<std::optional<std::filesystem::path>(const FileDialogRequest&)>;
void set_file_dialog_for_tests(FileDialogFunction function);

// The zenity arguments for a request (argv without the program path).
std::vector<std::string> zenity_file_dialog_arguments(const FileDialogRequest& request);

}  // namespace tolvane::platform
