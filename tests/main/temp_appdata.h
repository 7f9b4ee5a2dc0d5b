#pragma once
// Points APPDATA at a fresh temporary folder for one test, and back afterwards.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvane {

class TempAppData {
public:
    TempAppData() {
        if (const char* old = std::getenv("APPDATA")) previous_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-shell-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        setenv("APPDATA", dir_.c_str(), 1);
    }
    ~TempAppData() {
        if (previous_) {
            setenv("APPDATA", previous_->c_str(), 1);
        } else {
            unsetenv("APPDATA");
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempAppData(const TempAppData&) = delete;
    TempAppData& operator=(const TempAppData&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::optional<std::string> previous_;
};

}  // namespace tolvane
