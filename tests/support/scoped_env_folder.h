#pragma once
// Points an environment variable that names a folder (TMPDIR, APPDATA) at a fresh
// temporary folder for one test, and back afterwards; the folder is removed with the object.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tolvane::testing {

class ScopedEnvFolder {
public:
    // `prefix` starts the new folder's name, e.g. "tolvane-tmp-".
    ScopedEnvFolder(const char* variable, const char* prefix) : variable_(variable) {
        if (const char* old = std::getenv(variable)) previous_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        dir_ = mkdtemp(pattern.data());
        setenv(variable, dir_.c_str(), 1);
    }
    ~ScopedEnvFolder() {
        if (previous_) {
            setenv(variable_.c_str(), previous_->c_str(), 1);
        } else {
            unsetenv(variable_.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScopedEnvFolder(const ScopedEnvFolder&) = delete;
    ScopedEnvFolder& operator=(const ScopedEnvFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // Entries left in the folder, apart from the test HTTPS server's certificates.
    std::size_t entries() const {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            if (entry.path().filename().string().rfind("tolvane-https-", 0) != 0) ++n;
        }
        return n;
    }

private:
    std::string variable_;
    std::filesystem::path dir_;
    std::optional<std::string> previous_;
};

// The system's temporary folder (TMPDIR), so what a test's code leaves there can be counted.
class ScopedTmpDir : public ScopedEnvFolder {
public:
    ScopedTmpDir() : ScopedEnvFolder("TMPDIR", "tolvane-tmp-") {}
};

}  // namespace tolvane::testing
