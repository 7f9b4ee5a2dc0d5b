// The installer's private folder and file, and its start (Linux).
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/file_io.h"
#include "platform/installer_start.h"

namespace tolvane::platform {
namespace {

// Owns one descriptor and closes it when it goes out of scope, unless release_and_close already
// closed it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and returns close's own result so a failed close can be reported; fd_ becomes -1
    // either way, so the destructor does not close a second time.
    int release_and_close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

}  // namespace

Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return fail(error.message());
    // mkdtemp replaces the six trailing X's with random characters: a prefix "upd-" gives a folder
    // such as upd-k3ZqP0 in the temp directory.
    std::string name = (base / std::string(prefix)).string() + "XXXXXX";
    // mkdtemp makes the folder with mode 0700, failing rather than reusing any name.
    if (::mkdtemp(name.data()) == nullptr) return fail(error_text(errno));
    return std::filesystem::path(name);
}

Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_CREAT with O_EXCL fails when the name exists, a symbolic link included; mode 0600, less
    // the umask, leaves the file to this user.
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return fail(error_text(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        // A write interrupted by a signal is retried; a zero-byte write counts as EIO so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int cause = n < 0 ? errno : EIO;
            ::unlink(path.c_str());
            return fail(error_text(cause));
        }
        written += static_cast<std::size_t>(n);
    }
    // fsync puts the bytes on storage before success is reported; when it fails, the explicit
    // close is skipped and the destructor closes the descriptor.
    if (::fsync(fd.get()) != 0 || fd.release_and_close() != 0) {
        const int cause = errno;
        ::unlink(path.c_str());
        return fail(error_text(cause));
    }
    return success();
}

Result<std::string> read_private_file(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; the file
    // is read to its end with no size limit.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return fail(error_text(errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(error_text(errno));
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

Status start_installer_process(const InstallerCommand& /*command*/) {
    // The installer is a Windows program started through the Windows PowerShell; this
    // system has neither, and nothing is run in their place.
    return fail("PowerShell is not available on this system");
}

}  // namespace tolvane::platform
#endif
