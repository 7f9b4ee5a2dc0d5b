// The Windows side of whole-file reading and crash-safe writing: wide-character file
// calls, FlushFileBuffers, and MoveFileExW with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH for the replace.
#ifdef _WIN32

#include "platform/file_io.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/win32_text.h"

namespace tolvane::platform {
namespace {

// The hook is shared through function-local statics and is read or replaced only under this mutex.
std::mutex& fault_mutex() {
    static std::mutex m;
    return m;
}
std::function<bool(AtomicWriteStage)>& fault_hook() {
    static std::function<bool(AtomicWriteStage)> hook;
    return hook;
}

// True only when a hook is installed and it asks to stop here; the hook runs with the mutex held.
bool fault_at(AtomicWriteStage stage) {
    std::lock_guard<std::mutex> lock(fault_mutex());
    return fault_hook() && fault_hook()(stage);
}

// Must be called right after the call that failed, before any other call can reset the thread's
// last error.
std::string last_error_text() { return win32::error_message(GetLastError()); }

// Closes the handle when it goes out of scope.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
    // Returns the CloseHandle result so a late write failure can be reported, and marks the handle
    // invalid so the destructor or a second close does nothing.
    BOOL close() {
        BOOL ok = TRUE;
        if (valid()) ok = CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        return ok;
    }
};

// Writes all bytes; false with the error in GetLastError on failure.
bool write_all(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit DWORD count, so larger buffers go in pieces of at most 2^30
        // bytes, each advanced by the count actually written.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

std::string error_text(int error_number) {
    char buffer[256];
    // If strerror_s fails, the number itself is shown instead, e.g. "error 5".
    if (strerror_s(buffer, sizeof buffer, error_number) != 0) return "error " + std::to_string(error_number);
    return buffer;
}

InputFile::~InputFile() {
    // INVALID_HANDLE_VALUE is the handle value -1, so an InputFile that was never opened or was
    // moved from closes nothing.
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

Result<InputFile> open_input_file(const std::filesystem::path& path) {
    // A folder is refused before opening, with the C runtime's EISDIR text, so both platforms fail
    // the same way; an attribute lookup error is left for CreateFileW to report.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(error_text(EISDIR));
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(last_error_text());
    return InputFile(reinterpret_cast<std::intptr_t>(file));
}

Result<std::size_t> read_input_file(InputFile& file, char* buffer, std::size_t size) {
    // Each request is capped at 2^30 bytes to fit a DWORD; a short count goes back to the caller
    // as is, and 0 means end of file.
    const DWORD wanted = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer, wanted, &got, nullptr)) return fail(last_error_text());
    return static_cast<std::size_t>(got);
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
    auto file = open_input_file(path);
    if (!file) return fail(file.error());
    std::string bytes;
    LARGE_INTEGER size;
    if (GetFileSizeEx(reinterpret_cast<HANDLE>(file->handle), &size) && size.QuadPart > 0)
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[65536];
    for (;;) {
        const auto n = read_input_file(*file, chunk, sizeof chunk);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        bytes.append(chunk, *n);
    }
    return bytes;
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    // An existing target the user may not write (a read-only settings file) stays
    // protected: replacing it through a rename would get around that.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder where the file should be: the same text as the Linux side.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(error_text(EISDIR));
    // A target marked read-only is refused with the access-denied text before any temporary file
    // is created.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return fail(win32::error_message(ERROR_ACCESS_DENIED));
    {
        Handle probe(CreateFileW(path.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // A missing file or folder means there is no target yet. A sharing violation means another
        // program has the target open, which shows no lack of permission, so the write goes on.
        if (!probe.valid()) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_SHARING_VIOLATION)
                return fail(win32::error_message(error));
        }
    }

    // The temporary file lies in the same folder, so the move never crosses a volume.
    // Its name ends in ".tmp": it is never taken for a settings, guide or backup file.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path temp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    // CREATE_NEW fails on a name that is taken, which only moves on to the next counter, for up to
    // 100 tries; any other error ends the write.
    for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder / (L"." + path.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
                         L"-" + std::to_wstring(counter.fetch_add(1)) + L".tmp");
        raw = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return fail(last_error_text());
    }
    if (raw == INVALID_HANDLE_VALUE) return fail(win32::error_message(ERROR_FILE_EXISTS));
    Handle file(raw);

    // Closes and deletes the temporary file; the caller reads GetLastError as the argument, before
    // these calls can change it.
    auto abandon = [&](DWORD error) -> Status {
        file.close();
        DeleteFileW(temp.c_str());
        return fail(win32::error_message(error));
    };

    // Two halves so that the TemporaryPartlyWritten stage falls between them; 7 bytes go as 3 then
    // 4.
    const std::size_t half = text.size() / 2;
    if (!write_all(file.h, text.data(), half)) return abandon(GetLastError());
    if (fault_at(AtomicWriteStage::TemporaryPartlyWritten)) {
        file.close();
        return fail("write interrupted");
    }
    if (!write_all(file.h, text.data() + half, text.size() - half)) return abandon(GetLastError());
    // Flushing before the move puts the content on disk before its name replaces the target.
    if (!FlushFileBuffers(file.h)) return abandon(GetLastError());
    if (fault_at(AtomicWriteStage::BeforeRename)) {
        file.close();
        return fail("write interrupted");
    }
    // A failed close fails the write like a failed write would. abandon's own close then does
    // nothing, because close has already marked the handle invalid.
    if (!file.close()) return abandon(GetLastError());
    // MOVEFILE_WRITE_THROUGH returns only once the move has been flushed, so no separate folder
    // flush follows, unlike the Linux side.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        return fail(win32::error_message(error));
    }
    return success();
}

Status copy_file_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    Handle in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.valid()) return fail(last_error_text());
    // CREATE_NEW refuses an existing target, and share mode 0 keeps other programs out of the copy
    // while it is written.
    Handle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        const DWORD error = GetLastError();
        // The same text as the Linux side for a target that is already there.
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return fail(error_text(EEXIST));
        return fail(win32::error_message(error));
    }
    auto abandon = [&](DWORD error) -> Status {
        out.close();
        DeleteFileW(to.c_str());
        return fail(win32::error_message(error));
    };
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.h, chunk, sizeof chunk, &got, nullptr)) return abandon(GetLastError());
        // A successful ReadFile that returns 0 bytes marks the end of the source.
        if (got == 0) break;
        if (!write_all(out.h, chunk, got)) return abandon(GetLastError());
    }
    // FlushFileBuffers writes the data and the file's metadata (its folder entry with it).
    if (!FlushFileBuffers(out.h)) return abandon(GetLastError());
    if (!out.close()) return abandon(GetLastError());
    return success();
}

// Both files are opened before their sizes are compared, so a missing file fails even when the
// sizes could have answered false.
Result<bool> files_have_same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    Handle fa(CreateFileW(a.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!fa.valid()) return fail(last_error_text());
    Handle fb(CreateFileW(b.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!fb.valid()) return fail(last_error_text());
    LARGE_INTEGER size_a, size_b;
    if (!GetFileSizeEx(fa.h, &size_a) || !GetFileSizeEx(fb.h, &size_b)) return fail(last_error_text());
    if (size_a.QuadPart != size_b.QuadPart) return false;
    // Fills the buffer unless the file ends first; false on a read error.
    auto read_full = [](HANDLE file, char* buffer, DWORD size, DWORD& got) -> bool {
        got = 0;
        // One ReadFile may return fewer bytes than asked, so the loop goes on; a total below size
        // means the file has ended.
        while (got < size) {
            DWORD n = 0;
            if (!ReadFile(file, buffer + got, size - got, &n, nullptr)) return false;
            if (n == 0) break;
            got += n;
        }
        return true;
    };
    static constexpr DWORD kChunk = 65536;
    std::string buffer_a(kChunk, '\0'), buffer_b(kChunk, '\0');
    for (;;) {
        DWORD na = 0, nb = 0;
        // The || skips reading b when the read of a fails, so the last error still belongs to a.
        if (!read_full(fa.h, buffer_a.data(), kChunk, na) || !read_full(fb.h, buffer_b.data(), kChunk, nb))
            return fail(last_error_text());
        // Different piece lengths also count as different, since a file can change after its size
        // was read; both reaching 0 with every piece equal means the same bytes.
        if (na != nb || std::memcmp(buffer_a.data(), buffer_b.data(), na) != 0) return false;
        if (na == 0) return true;
    }
}

void set_atomic_write_fault_for_tests(std::function<bool(AtomicWriteStage)> hook) {
    std::lock_guard<std::mutex> lock(fault_mutex());
    fault_hook() = std::move(hook);
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    return _wfopen(path.c_str(), win32::wide(mode).c_str());
}

Result<std::filesystem::path> create_temporary_file(std::string_view prefix) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return fail(error.message());
    // The name joins the prefix, the process id, a tick count and a counter, and CREATE_NEW fails
    // on a name that is taken, for up to 100 tries.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            folder / (win32::wide(prefix) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter.fetch_add(1)));
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // The handle is closed at once because only the path is returned; the caller removes the
        // file.
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return candidate;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return fail(last_error_text());
    }
    return fail(win32::error_message(ERROR_FILE_EXISTS));
}

}  // namespace tolvane::platform

#endif  // _WIN32
