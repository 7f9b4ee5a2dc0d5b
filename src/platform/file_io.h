#pragma once
// Whole-file reading and crash-safe whole-file writing.
//
// write_file_atomically never leaves a short target behind: the text goes to a
// temporary file in the target's folder, is flushed to the disk and then renamed
// over the target, so the target holds either its old or its new content.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"

namespace tolvane::platform {

// The whole file as bytes; failure is the operating system's description.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// A file opened for reading from start to end in pieces, for readers that never
// need the whole file at once. Closed when it goes out of scope.
struct InputFile {
    std::intptr_t handle = -1;  // a file descriptor, or a Windows file handle

    InputFile() = default;
    explicit InputFile(std::intptr_t h) : handle(h) {}
    InputFile(InputFile&& other) noexcept : handle(std::exchange(other.handle, -1)) {}
    InputFile& operator=(InputFile&& other) noexcept {
        std::swap(handle, other.handle);
        return *this;
    }
    ~InputFile();
};

// Opens an existing file for reading; failure is the operating system's
// description, the same as read_file_bytes gives (a folder: "Is a directory").
Result<InputFile> open_input_file(const std::filesystem::path& path);

// Reads the next bytes of the file into the buffer: how many were read, 0 at
// the end of the file; failure is the operating system's description.
Result<std::size_t> read_input_file(InputFile& file, char* buffer, std::size_t size);

// Replaces the file with the text through a temporary file and a rename. An existing
// target that this user may not write is refused like a direct write would be.
// The target's folder must exist. Failure is the operating system's description.
Status write_file_atomically(const std::filesystem::path& path, std::string_view text);

// Copies a file to a new path (an existing target is refused with "File exists") and
// flushes the copy and its folder entry to the disk before returning, so that the copy
// is safe before anything replaces the original.
Status copy_file_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// True when both files hold the same bytes; failure is the operating system's
// description. Reads both in pieces, never whole.
Result<bool> files_have_same_bytes(const std::filesystem::path& a, const std::filesystem::path& b);

// Test seam: stages of an atomic write at which a test may cut the write short, as a
// crash or power cut would. Returning true from the hook stops the write there,
// leaving everything on disk as it is (the temporary file included), and the write
// fails with "write interrupted".
enum class AtomicWriteStage {
    TemporaryPartlyWritten,  // half of the text is in the temporary file
    BeforeRename,            // the whole text is in the temporary file
};
void set_atomic_write_fault_for_tests(std::function<bool(AtomicWriteStage)> hook);

// The operating system's description of an error number ("Permission denied").
std::string error_text(int error_number);

// std::fopen for a path of any name (the mode as for std::fopen); null with errno set
// when the file cannot be opened.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Creates a new empty file with a name of its own in the system's temporary folder, the
// name beginning with the prefix; the caller removes it. Failure is the system's text.
Result<std::filesystem::path> create_temporary_file(std::string_view prefix);

}  // namespace tolvane::platform
