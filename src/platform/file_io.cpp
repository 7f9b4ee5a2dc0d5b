// The Linux side; the Windows side is in file_io_win32.cpp.
#ifndef _WIN32

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tolvane::platform {
namespace {

// The mutex and the hook live in function-local statics, built on first use; every replacement and
// every call of the hook goes through this mutex.
std::mutex& fault_mutex() {
    static std::mutex m;
    return m;
}
std::function<bool(AtomicWriteStage)>& fault_hook() {
    static std::function<bool(AtomicWriteStage)> hook;
    return hook;
}

// True only when a hook is installed and it asks to stop at this stage. The hook runs with the
// mutex held, so it must not call set_atomic_write_fault_for_tests.
bool fault_at(AtomicWriteStage stage) {
    std::lock_guard<std::mutex> lock(fault_mutex());
    return fault_hook() && fault_hook()(stage);
}

// Writes all bytes, retrying short writes; false with errno set on failure.
bool write_all(int fd, const char* data, std::size_t size) {
    // One write may store fewer bytes than asked, so data and size advance by what was stored (100
    // bytes may go as 60 then 40); a call cut short by a signal (EINTR) is retried, not reported.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes the folder entry of a rename to the disk; failures are not fatal.
void sync_folder(const std::filesystem::path& folder) {
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped without error, because the rename has already
    // taken effect by the time this runs.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r returns the text, possibly not in the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return text;
}

InputFile::~InputFile() {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

// The descriptor is wrapped in InputFile before the folder check, so returning the EISDIR failure
// closes it; if fstat itself fails, the file is returned unchecked.
Result<InputFile> open_input_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error_text(errno));
    InputFile file(fd);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) return fail(error_text(EISDIR));
    return file;
}

Result<std::size_t> read_input_file(InputFile& file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file.handle), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return fail(error_text(errno));
    }
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
    auto file = open_input_file(path);
    if (!file) return fail(file.error());
    std::string bytes;
    struct stat info {};
    // The size only sizes the reserve. The loop reads until read reports 0, so a file whose size
    // changes meanwhile is still read to its end.
    if (::fstat(static_cast<int>(file->handle), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const auto n = read_input_file(*file, chunk, sizeof chunk);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        bytes.append(chunk, *n);
    }
    return bytes;
}

// The steps run in a fixed order: permission probe, unique temporary file, copied permissions,
// write, fsync, close, rename, folder flush. A failure before the rename removes the temporary
// file and leaves the target as it was.
Status write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    // An existing target the user may not write (for example a read-only settings
    // file) stays protected: replacing it through a rename would get around that.
    {
        // Opening the target for writing and closing it again does not change its content;
        // O_NONBLOCK keeps the probe from waiting, and ENOENT only means there is no target yet.
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
        } else if (errno != ENOENT) {
            return fail(error_text(errno));
        }
    }

    // The temporary file lies in the same folder, so the rename never crosses a file
    // system. Its name ends in ".tmp": it is never taken for a settings, guide or
    // backup file.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path temp;
    int fd = -1;
    // Each name holds the target's name, the process id and a counter, e.g.
    // ".settings.ini.4242-0.tmp". O_EXCL fails on a name that is taken, which only moves on to the
    // next counter, for up to 100 tries; any other open error ends the write.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / ("." + path.filename().string() + "." + std::to_string(::getpid()) +
                         "-" + std::to_string(counter.fetch_add(1)) + ".tmp");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(error_text(errno));
    }
    if (fd < 0) return fail(error_text(EEXIST));

    // Keep the permissions of the file being replaced.
    struct stat old_info {};
    // When the target exists, its permission bits (07777 also keeps the set-id and sticky bits)
    // replace the 0666-less-umask default; a failed stat or fchmod leaves the default.
    if (::stat(path.c_str(), &old_info) == 0) ::fchmod(fd, old_info.st_mode & 07777);

    // Closes and deletes the temporary file. The caller passes errno as the argument, so it is
    // read before close or unlink can change it.
    auto abandon = [&](int err) -> Status {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(error_text(err));
    };

    // The text goes in two halves so that the TemporaryPartlyWritten stage falls between them: 11
    // bytes go as 5 then 6, and an empty text writes nothing in either half.
    const std::size_t half = text.size() / 2;
    if (!write_all(fd, text.data(), half)) return abandon(errno);
    if (fault_at(AtomicWriteStage::TemporaryPartlyWritten)) {
        ::close(fd);
        return fail("write interrupted");
    }
    if (!write_all(fd, text.data() + half, text.size() - half)) return abandon(errno);
    if (::fsync(fd) != 0) return abandon(errno);
    if (fault_at(AtomicWriteStage::BeforeRename)) {
        ::close(fd);
        return fail("write interrupted");
    }
    // A close error can report a write that failed late, so it fails the whole write; errno is
    // saved before unlink runs.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(error_text(err));
    }
    // rename replaces the target in one step within one file system. When it fails, the target
    // keeps its old content and only the temporary file is removed.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(error_text(err));
    }
    sync_folder(folder);
    return success();
}

// The source descriptor is closed by hand on every path: after a failed target open, inside
// abandon, and before the target is closed.
Status copy_file_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(error_text(errno));
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return fail(error_text(err));
    }
    auto abandon = [&](int err) -> Status {
        ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        return fail(error_text(err));
    };
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        if (n == 0) break;
        if (!write_all(out, chunk, static_cast<std::size_t>(n))) return abandon(errno);
    }
    if (::fsync(out) != 0) return abandon(errno);
    ::close(in);
    if (::close(out) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return fail(error_text(err));
    }
    sync_folder(to.parent_path());
    return success();
}

// Different sizes give false without opening either file. Otherwise both files are read in step
// and compared piece by piece, stopping at the first difference.
Result<bool> files_have_same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat info_a {}, info_b {};
    if (::stat(a.c_str(), &info_a) != 0) return fail(error_text(errno));
    if (::stat(b.c_str(), &info_b) != 0) return fail(error_text(errno));
    if (info_a.st_size != info_b.st_size) return false;
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (fa < 0) return fail(error_text(errno));
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    if (fb < 0) {
        const int err = errno;
        ::close(fa);
        return fail(error_text(err));
    }
    // Fills the buffer unless the file ends first; -1 on a read error.
    auto read_full = [](int fd, char* buffer, std::size_t size) -> ssize_t {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, buffer + got, size - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(got);
    };
    static constexpr std::size_t kChunk = 65536;
    std::string buffer_a(kChunk, '\0'), buffer_b(kChunk, '\0');
    Result<bool> result = true;
    for (;;) {
        const ssize_t na = read_full(fa, buffer_a.data(), kChunk);
        // File b is not read once the read of a has failed, so errno still holds the error from a
        // when the failure text is built.
        const ssize_t nb = na < 0 ? 0 : read_full(fb, buffer_b.data(), kChunk);
        if (na < 0 || nb < 0) {
            result = fail(error_text(errno));
            break;
        }
        if (na != nb || std::memcmp(buffer_a.data(), buffer_b.data(), static_cast<std::size_t>(na)) != 0) {
            result = false;
            break;
        }
        if (na == 0) break;
    }
    ::close(fa);
    ::close(fb);
    return result;

}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

// mkstemp replaces the six X characters with a unique suffix and creates the file; the descriptor
// is closed at once, and only the path is returned.
Result<std::filesystem::path> create_temporary_file(std::string_view prefix) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return fail(error.message());
    std::string name = (folder / (std::string(prefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return fail(error_text(errno));
    ::close(fd);
    return std::filesystem::path(name);
}

void set_atomic_write_fault_for_tests(std::function<bool(AtomicWriteStage)> hook) {
    std::lock_guard<std::mutex> lock(fault_mutex());
    fault_hook() = std::move(hook);
}

}  // namespace tolvane::platform

#endif  // !_WIN32
