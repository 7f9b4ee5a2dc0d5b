// The update window in the real program under Xvfb: a release offered with 1 MiB of release
// notes opens a window whose buttons are on screen, and "Not now" can be clicked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "smoke_run.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

#ifdef TOLVANE_LARGE_UPDATE_PROGRAM
TEST(UpdateWindowSmoke, NotNowCanBeClickedWithAMebibyteOfReleaseNotes) {
    TempAppData work;
    const std::filesystem::path data = work.dir() / "appdata";
    std::filesystem::create_directories(data);
    auto v = testing::script_values(testing::script_command(
        "tests/main/update_window_smoke.sh", {TOLVANE_LARGE_UPDATE_PROGRAM, TOLVANE_CLOSE_WINDOW_TOOL, data.string()}));
    if (v["xvfb"] == "missing") GTEST_SKIP() << "Xvfb is not installed (xvfb-run or Xvfb not found)";
    SCOPED_TRACE(v["report"]);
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
