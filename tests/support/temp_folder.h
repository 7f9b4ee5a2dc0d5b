#pragma once
// Points the system's temporary folder (TMPDIR) at a fresh folder for one test, and back
// afterwards, so what a test's code leaves there can be counted.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::testing {

class TempFolder {
public:
    TempFolder() {
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-tmp-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        setenv("TMPDIR", dir_.c_str(), 1);
    }
    ~TempFolder() {
        if (previous_) {
            setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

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
    std::filesystem::path dir_;
    std::optional<std::string> previous_;
};

}  // namespace tolvane::testing
