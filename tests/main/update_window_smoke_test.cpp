// The update window in the real program under Xvfb: a release offered with 1 MiB of release
// notes opens a window whose buttons are on screen, and "Not now" can be clicked.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "temp_appdata.h"

namespace tolvane {
namespace {

#ifdef TOLVANE_LARGE_UPDATE_PROGRAM
std::map<std::string, std::string> run_script(const std::string& command) {
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto eq = text.find('=');
        if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
    }
    pclose(pipe);
    return values;
}

TEST(UpdateWindowSmoke, NotNowCanBeClickedWithAMebibyteOfReleaseNotes) {
    TempAppData work;
    const std::filesystem::path data = work.dir() / "appdata";
    std::filesystem::create_directories(data);
    auto v = run_script(std::string("bash '") + TOLVANE_SOURCE_DIR + "/tests/main/update_window_smoke.sh' '" +
                        TOLVANE_LARGE_UPDATE_PROGRAM + "' '" + TOLVANE_CLOSE_WINDOW_TOOL + "' '" + data.string() +
                        "'");
    if (v["xvfb"] == "missing") GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    std::string report;
    for (const auto& [key, value] : v) report += key + "=" + value + "\n";
    SCOPED_TRACE(report);
    ASSERT_EQ(v["window"], "found");
    ASSERT_EQ(v["update_window"], "shown");
    EXPECT_EQ(v["buttons_on_screen"], "yes");
    EXPECT_EQ(v["postponed"], "yes");
    EXPECT_EQ(v["settings_status"], "Update v2.2.8 postponed. Use Settings to check again.");
    EXPECT_EQ(v["exit_status"], "0");
}
#endif

}  // namespace
}  // namespace tolvane
