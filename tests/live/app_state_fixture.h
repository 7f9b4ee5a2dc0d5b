#pragma once
// An application state with its own data folder (APPDATA), UTC as the time zone and a
// fixed wall clock, for the operations that log and start outputs.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "state/app_state.h"
#include "platform/clock.h"
#include "support/tz_and_clock.h"

namespace tolvane::testing {

class AppStateTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kNow = 1'788'264'600;  // 2026-09-01 12:10:00 UTC, a Tuesday

    void SetUp() override {
        char pattern[] = "/tmp/tolvane-live-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        if (const char* old = getenv("APPDATA")) old_appdata_ = old;
        setenv("APPDATA", root_.c_str(), 1);
    }
    void TearDown() override {
        state.running_outputs.clear();  // stops every sender before the folder goes
        if (old_appdata_) setenv("APPDATA", old_appdata_->c_str(), 1);
        else unsetenv("APPDATA");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // The message of the newest operations-log line (after the time and two spaces).
    std::string last_log() const {
        if (state.recent_operations.empty()) return {};
        const std::string& line = state.recent_operations.back();
        const auto at = line.find("  ");
        return at == std::string::npos ? line : line.substr(at + 2);
    }

    ScopedTimeZone utc_{"UTC"};
    ScopedWallClock wall_{kNow};
    std::filesystem::path root_;
    std::optional<std::string> old_appdata_;
    AppState state;
};

}  // namespace tolvane::testing
