// The Windows program, tolvane.exe, under Wine and Xvfb, driven from the Linux side:
// its window ("Tolvane", 1280 by 820) appears, a screenshot is kept, closing it writes
// nothing; and a route set to start automatically goes on air: a receiver here gets its
// datagrams, whose sections libdvbpsi decodes with valid CRCs, the STT among them.
// TOLVANE_WINDOWS_PROGRAM names the program (scripts/windows/test.sh sets it); without it
// the tests are skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "config/app_config.h"
#include "live/station_fixture.h"
#include "live/ts_checks.h"
#include "live/udp_receiver.h"
#include "main/smoke_run.h"
#include "main/temp_appdata.h"
#include "support/dvbpsi_decode.h"

namespace tolvane {
namespace {

std::string program() {
    const char* p = std::getenv("TOLVANE_WINDOWS_PROGRAM");
    return p != nullptr ? p : "";
}

std::map<std::string, std::string> run_under_wine(const std::filesystem::path& appdata, int seconds,
                                                  const std::string& screenshot, const std::string& wait_file = "") {
    return testing::script_values(
        testing::script_command("tests/windows/wine_window.sh", {program(), TOLVANE_CLOSE_WINDOW_TOOL, appdata.string(),
                                                                 std::to_string(seconds), screenshot, wait_file}));
}

TEST(WindowsProgram, WindowAppearsAndClosingWritesNothing) {
    if (program().empty()) GTEST_SKIP() << "TOLVANE_WINDOWS_PROGRAM is not set";
    TempAppData appdata;
    const std::string screenshot =
        (std::filesystem::path(TOLVANE_ARTEFACT_DIR) / "tolvane-windows-first-start.png").string();
    std::filesystem::remove(screenshot);
    auto v = run_under_wine(appdata.dir(), 1, screenshot);
    SCOPED_TRACE(v["report"]);
    ASSERT_NE(v["wine"], "missing");
    ASSERT_NE(v["xvfb"], "missing");
    ASSERT_EQ(v["window"], "found");
    EXPECT_EQ(v["name"], "Tolvane");
    EXPECT_EQ(v["geometry"], "1280x820");
    EXPECT_EQ(v["screenshot"], screenshot);
    EXPECT_TRUE(std::filesystem::exists(screenshot));
    EXPECT_EQ(v["exit_status"], "0");
    EXPECT_EQ(v["appdata_entries"], "0");
}

TEST(WindowsProgram, AutomaticRouteGoesOnAirWithValidSections) {
    if (program().empty()) GTEST_SKIP() << "TOLVANE_WINDOWS_PROGRAM is not set";
    TempAppData appdata;
    testing::UdpReceiver receiver;
    ASSERT_GE(receiver.fd, 0);
    AppConfig config = testing::station_config();
    config.psip.send_stt = true;
    OutputRoute route = testing::loop_route(receiver.port, kProtocolUdpUnicast);
    route.psip.send_stt = true;
    route.auto_start = true;
    config.output_routes = {route};
    const auto json = write_app_config_json(config);
    ASSERT_TRUE(json.ok()) << json.error();
    std::filesystem::create_directories(appdata.dir() / "Tolvane");
    std::ofstream(appdata.dir() / "Tolvane" / "settings.json") << json.value();

    const std::filesystem::path log_path = appdata.dir() / "Tolvane" / "operations.log";
    const std::string screenshot =
        (std::filesystem::path(TOLVANE_ARTEFACT_DIR) / "tolvane-windows-on-air.png").string();
    auto v = run_under_wine(appdata.dir(), 3, screenshot, log_path.string());
    SCOPED_TRACE(v["report"]);
    ASSERT_EQ(v["window"], "found");
    EXPECT_EQ(v["waited"], "yes") << "no operations-log line from the Windows program";
    EXPECT_EQ(v["exit_status"], "0");

    std::vector<std::uint8_t> stream;
    std::size_t datagrams = 0;
    while (auto d = receiver.receive(0)) {
        ++datagrams;
        ASSERT_EQ(d->size() % 188, 0u);
        stream.insert(stream.end(), d->begin(), d->end());
    }
    ASSERT_GT(datagrams, 0u) << "the route set to start automatically sent nothing";
    // The capture ends where the program was closed, often inside a section several
    // datagrams long: decoded as a capture, one decoder per PID, that last piece is left out.
    const testing::DecodedCapture capture = testing::decode_capture_with_dvbpsi(stream);
    EXPECT_TRUE(capture.tables.errors.empty()) << ::testing::PrintToString(capture.tables.errors);
    EXPECT_TRUE(capture.cut_sections.empty()) << ::testing::PrintToString(capture.cut_sections);
    EXPECT_TRUE(capture.continuity_errors.empty()) << ::testing::PrintToString(capture.continuity_errors);
    const testing::DecodedStream& decoded = capture.tables;
    ASSERT_FALSE(decoded.stts.empty()) << "no System Time Table on the wire";
    // The STT carries the time of sending (GPS seconds since 1980-01-06, less the
    // leap-second offset it states): the program's clock, which is this computer's.
    const long long stt_unix = static_cast<long long>(decoded.stts.back().system_time) + 315964800LL -
                               decoded.stts.back().gps_utc_offset;
    EXPECT_NEAR(static_cast<double>(stt_unix), static_cast<double>(std::time(nullptr)), 300.0);
    EXPECT_FALSE(decoded.mgts.empty());
    EXPECT_FALSE(decoded.tvcts.empty());

    std::ifstream log(log_path);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("automatic startup"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tolvane
