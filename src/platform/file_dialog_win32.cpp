// The Windows side of the open and save dialogs: the common item dialogs
// (IFileOpenDialog, IFileSaveDialog), owned by the program's active window.
#ifdef _WIN32

#include "platform/file_dialog.h"

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <mutex>

#include "platform/win32_text.h"

namespace tolvane::platform {
namespace {

// This guards the test replacement, which `show_file_dialog` copies under the lock and calls
// outside it.
std::mutex replacement_mutex;
FileDialogFunction& replacement() {
    static FileDialogFunction function;
    return function;
}

// Releases a COM interface when it goes out of scope.
template <class T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p != nullptr) p->Release();
    }
    // `out()` hands the slot to an out-parameter; whatever pointer is stored there is released
    // when the `ComRef` is destroyed.
    T** out() { return &p; }
    T* operator->() const { return p; }
};

std::optional<std::filesystem::path> native_dialog(const FileDialogRequest& request) {
    // The dialog needs a single-threaded apartment on this thread; a thread already in
    // another apartment still shows it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Only a successful `CoInitializeEx` (S_OK or S_FALSE) is balanced by `CoUninitialize`. The
    // scope is declared before the `ComRef` objects, so they release their interfaces first.
    struct ComScope {
        HRESULT hr;
        ~ComScope() {
            if (SUCCEEDED(hr)) CoUninitialize();
        }
    } scope{com};

    const bool save = request.kind == FileDialogKind::Save;
    const bool folder = request.kind == FileDialogKind::Folder;
    ComRef<IFileDialog> dialog;
    // A folder uses the open dialog with FOS_PICKFOLDERS. Either object is requested through its
    // own IID and held as its base `IFileDialog`.
    if (FAILED(CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                CLSCTX_INPROC_SERVER, save ? IID_IFileSaveDialog : IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.out()))))
        return std::nullopt;

    // The strings are kept in these vectors, and `specs` is built only afterwards. Growing the
    // vectors could move the strings and leave earlier `c_str()` pointers dangling.
    std::vector<std::wstring> names;
    std::vector<std::wstring> patterns;
    // A folder has no file filter.
    for (const auto& filter : folder ? std::vector<FileFilter>{} : request.filters) {
        std::wstring pattern;
        for (const auto& extension : filter.extensions) {
            if (!pattern.empty()) pattern += L';';
            pattern += L"*." + win32::wide(extension);
        }
        names.push_back(win32::wide(filter.name));
        // A filter with no extensions matches every file. For example, {"xlsx", "xls"} gives
        // "*.xlsx;*.xls".
        patterns.push_back(pattern.empty() ? L"*.*" : pattern);
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (std::size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
    if (!specs.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        // The file-type index is 1-based, so this selects the first filter.
        dialog->SetFileTypeIndex(1);
    }

    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
    if (folder) options |= FOS_PICKFOLDERS | FOS_FILEMUSTEXIST;
    else options |= save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
    dialog->SetOptions(options);
    // The temporary wide string lives until the end of the full expression, which covers the
    // `SetTitle` call.
    if (!request.title.empty()) dialog->SetTitle(win32::wide(request.title).c_str());
    if (save) {
        if (!request.suggested_name.empty()) dialog->SetFileName(win32::wide(request.suggested_name).c_str());
        // The first filter's first extension becomes the default, which the dialog appends when
        // the typed name has none.
        if (!request.filters.empty() && !request.filters.front().extensions.empty())
            dialog->SetDefaultExtension(win32::wide(request.filters.front().extensions.front()).c_str());
    }

    // The dialog is owned by the calling thread's active window; Cancel returns a failing HRESULT.
    if (FAILED(dialog->Show(GetActiveWindow()))) return std::nullopt;  // cancelled or failed
    ComRef<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out())) || item.p == nullptr) return std::nullopt;
    wchar_t* chosen = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen)) || chosen == nullptr) return std::nullopt;
    std::filesystem::path path(chosen);
    // The path has already copied the text, so the shell's buffer is freed here.
    CoTaskMemFree(chosen);
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace

// The replacement is copied under the lock and called after releasing it, so a long-running test
// dialog does not block `set_file_dialog_for_tests`.
std::optional<std::filesystem::path> show_file_dialog(const FileDialogRequest& request) {
    FileDialogFunction replaced;
    {
        std::lock_guard lock(replacement_mutex);
        replaced = replacement();
    }
    if (replaced) return replaced(request);
    return native_dialog(request);
}

void set_file_dialog_for_tests(FileDialogFunction function) {
    std::lock_guard lock(replacement_mutex);
    replacement() = std::move(function);
}

}  // namespace tolvane::platform

#endif  // _WIN32
