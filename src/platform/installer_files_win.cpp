// The installer's private folder and file, and its start (Windows).
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/installer_start.h"

namespace tolvane::platform {

// The elevated installer may run as another administrator: it must be able to open its file.
std::wstring installer_folder_sddl(const std::wstring& user_sid) {
    // D:P protects the list from entries inherited from the parent; OICI passes each entry to
    // files and folders made inside; the user gets full access, SYSTEM and built-in Administrators
    // read and execute, and no one else has an entry.
    return L"D:P(A;OICI;FA;;;" + user_sid + L")(A;OICI;FRFX;;;SY)(A;OICI;FRFX;;;BA)";
}

namespace {

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    // The first call, with no buffer, only measures; the second fills a string of exactly that
    // size. Empty or unconvertible text gives an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    // The same two-pass conversion in the other direction, UTF-8 to UTF-16.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// The system's own words for an error code.
std::string windows_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    // The trailing line break, spaces and full stop are trimmed so the text fits inside a longer
    // message; a code with no text gives "system error " and its number.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) return "system error " + std::to_string(code);
    return narrow(text);
}

// Skips both null and INVALID_HANDLE_VALUE, the two failure values Windows calls hand back.
struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Frees memory the system allocated for the caller, here the security descriptor.
struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};

Result<std::unique_ptr<void, LocalFreer>> installer_folder_descriptor() {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        return fail(windows_error_text(::GetLastError()));
    }
    UniqueHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(raw_token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    // A size of 0 means the first call failed for another reason, and its error is still the last
    // error.
    if (size == 0 || !::GetTokenInformation(raw_token, TokenUser, buffer.data(), size, &size)) {
        return fail(windows_error_text(::GetLastError()));
    }
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t* sid_text = nullptr;
    if (!::ConvertSidToStringSidW(user->User.Sid, &sid_text)) return fail(windows_error_text(::GetLastError()));
    // The SID text is copied into the SDDL before it is freed on the next line.
    const std::wstring sddl = installer_folder_sddl(sid_text);
    ::LocalFree(sid_text);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr)) {
        return fail(windows_error_text(::GetLastError()));
    }
    return std::unique_ptr<void, LocalFreer>(descriptor);
}

// One argument as CommandLineToArgvW reads it back unchanged.
std::wstring quoted_argument(const std::wstring& argument) {
    // Text with no space, tab, newline, vertical tab or quote goes through as it is; an empty
    // argument becomes "" so it is not dropped.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes matter only before a quote: there they are doubled and one more escapes the
        // quote, so a\"b becomes "a\\\"b".
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// The full path of the system's PowerShell, so that no program of that name in the
// current or the program's folder is started in its place.
Result<std::wstring> system_powershell_path(const std::string& program) {
    wchar_t system_dir[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system_dir, MAX_PATH);
    // A length of MAX_PATH or more is the size the call would need, not a path, and is refused.
    if (length == 0 || length >= MAX_PATH) return fail(windows_error_text(::GetLastError()));
    // The program name goes after the system folder's fixed PowerShell path, so the search order
    // of CreateProcessW plays no part.
    return std::wstring(system_dir, length) + L"\\WindowsPowerShell\\v1.0\\" + widen(program);
}

}  // namespace

Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return fail(error.message());
    // This result keeps the descriptor alive for every CreateDirectoryW call below.
    Result<std::unique_ptr<void, LocalFreer>> descriptor = installer_folder_descriptor();
    if (!descriptor.ok()) return fail(descriptor.error());
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor.value().get();
    attributes.bInheritHandle = FALSE;
    static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // Up to 16 random names are tried; only a name that already exists leads to another try, any
    // other error ends at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[12];
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return fail("no random name could be made for the update folder");
        }
        std::wstring name = widen(prefix);
        // Each byte picks one of 36 letters and digits by its remainder: 40 gives 40 % 36 = 4,
        // 'e'. Twelve such characters follow the prefix.
        for (unsigned char r : random) name.push_back(kLetters[r % 36]);
        const std::filesystem::path folder = base / name;
        // CreateDirectoryW never reuses an existing name or link: a planted entry makes it fail.
        if (::CreateDirectoryW(folder.c_str(), &attributes)) return folder;
        const DWORD cause = ::GetLastError();
        if (cause != ERROR_ALREADY_EXISTS) return fail(windows_error_text(cause));
    }
    return fail(windows_error_text(ERROR_ALREADY_EXISTS));
}

Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // CREATE_NEW fails when anything, a link included, already has the name; the file
    // inherits its folder's access: only this user may change it, SYSTEM and Administrators
    // may read and run it.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // On failure the handle is INVALID_HANDLE_VALUE; release() drops it without any close call.
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return fail(windows_error_text(::GetLastError()));
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        // WriteFile takes a DWORD count, so the bytes go in pieces of at most 1 GiB (1 << 30).
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD done = 0;
        // A write that succeeds with zero bytes is taken as a failure; when no last error is set
        // it is reported as ERROR_WRITE_FAULT.
        if (!::WriteFile(file.get(), bytes.data() + written, chunk, &done, nullptr) || done == 0) {
            const DWORD cause = ::GetLastError();
            // The handle is closed before the delete: opened with no sharing, the file cannot be
            // deleted while it stays open.
            file.reset();
            ::DeleteFileW(path.c_str());
            return fail(windows_error_text(cause ? cause : ERROR_WRITE_FAULT));
        }
        written += done;
    }
    if (!::FlushFileBuffers(file.get())) {
        const DWORD cause = ::GetLastError();
        file.reset();
        ::DeleteFileW(path.c_str());
        return fail(windows_error_text(cause));
    }
    // The handle is taken out of the closer so that CloseHandle's own result can be checked.
    HANDLE raw = file.release();
    if (!::CloseHandle(raw)) {
        const DWORD cause = ::GetLastError();
        ::DeleteFileW(path.c_str());
        return fail(windows_error_text(cause));
    }
    return success();
}

Result<std::string> read_private_file(const std::filesystem::path& path) {
    // FILE_SHARE_READ lets others read but not write or delete the file during the read;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return fail(windows_error_text(::GetLastError()));
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD done = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &done, nullptr)) {
            return fail(windows_error_text(::GetLastError()));
        }
        // A successful read of zero bytes is the end of the file.
        if (done == 0) break;
        bytes.append(buffer, done);
    }
    return bytes;
}

Status start_installer_process(const InstallerCommand& command) {
    Result<std::wstring> program = system_powershell_path(command.program);
    if (!program.ok()) return fail(program.error());
    // The program's own path is argument zero of the command line, quoted like the rest.
    std::wstring line = quoted_argument(program.value());
    for (const std::string& argument : command.arguments) {
        line += L' ';
        line += quoted_argument(widen(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The full path as the program keeps CreateProcessW from searching for it; the line buffer is
    // passed writable because CreateProcessW may change it; no handles are inherited and no
    // console window is made.
    if (!::CreateProcessW(program.value().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process)) {
        return fail(windows_error_text(::GetLastError()));
    }
    // Not waited for: the handles are released at once.
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Success means only that PowerShell started; the installer's outcome is not seen here.
    return success();
}

}  // namespace tolvane::platform
#endif
