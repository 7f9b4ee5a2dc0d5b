// Start-up loading: defaults, normalisation, and damaged files kept aside.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/load.h"
#include "config/save.h"
#include "config/storage_paths.h"
#include "state/app_state.h"
#include "storage_test_env.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::StorageTest;

class StorageLoadTest : public StorageTest {
protected:
    // Builds a one-hour event on "Guide 1"; only the title varies, so tests tell events apart by
    // it.
    static ScheduleEvent event(const std::string& title) {
        ScheduleEvent e;
        e.channel = "Guide 1";
        e.weekday = Weekday::Tue;
        e.start = LocalDateTime{2026, 9, 1, 8, 0, 0, 0};
        e.end = LocalDateTime{2026, 9, 1, 9, 0, 0, 0};
        e.title = title;
        return e;
    }
    // A configuration and guide on disk as a save leaves them.
    void store(const AppConfig& config, const std::vector<ScheduleEvent>& events) {
        // Writes both files directly with the same writers a save uses, so load_app_data reads the
        // stored format without any backup or log line being made.
        write_all(settings_path(), *write_app_config_json(config));
        write_all(guide_data_path(), write_schedule_events_json(events));
    }
};

// With nothing on disk the defaults are used, and they come back already normalised, as the route
// names and channels show.
TEST_F(StorageLoadTest, FirstStartUsesNormalisedDefaultsAndCreatesNothing) {
    const LoadedAppData data = load_app_data();
    ASSERT_EQ(data.config.output_routes.size(), 2u);
    EXPECT_EQ(data.config.output_routes[0].name, "Local Loop Test");
    EXPECT_EQ(data.config.output_routes[0].channel_name, "Guide 1");
    EXPECT_EQ(data.config.output_routes[1].channel_name, "Guide 1");
    EXPECT_TRUE(data.guide_events.empty());
    EXPECT_TRUE(data.recent_operations.empty());
    EXPECT_EQ(data.status_message, "Import a schedule to begin.");
    // Loading must leave root() empty: neither the data folder nor any file is created at first
    // start.
    EXPECT_TRUE(fs::is_empty(root())) << "no file or folder created";
}

TEST_F(StorageLoadTest, StoredDataIsLoadedAndNormalised) {
    AppConfig config = default_app_config();
    // This stored value must be changed on load; the test expects 0x1E00 after normalisation.
    config.psip.ett_start_pid = 0x1FFB;
    config.organization_name = "Station";
    store(config, {event("News"), event("Weather")});
    // The log line is read back without its trailing newline.
    write_all(operations_log_path(), "2026-08-31 10:00:00  SETTINGS SAVED\n");

    const LoadedAppData data = load_app_data();
    EXPECT_EQ(data.config.organization_name, "Station");
    EXPECT_EQ(data.config.psip.ett_start_pid, 0x1E00);
    ASSERT_EQ(data.guide_events.size(), 2u);
    EXPECT_EQ(data.guide_events[1].title, "Weather");
    EXPECT_EQ(data.recent_operations, std::vector<std::string>{"2026-08-31 10:00:00  SETTINGS SAVED"});
    EXPECT_EQ(data.status_message, "Saved guide data loaded automatically.");
}

// An empty but valid guide list gives the same prompt as a first start.
TEST_F(StorageLoadTest, EmptyGuideListAsksForImport) {
    store(default_app_config(), {});
    EXPECT_EQ(load_app_data().status_message, "Import a schedule to begin.");
}

TEST_F(StorageLoadTest, DamagedSettingsAreKeptBesideAndReported) {
    AppConfig config = default_app_config();
    config.organization_name = "Real station";
    const std::string whole = *write_app_config_json(config);
    // The first half of valid JSON text is an unfinished document, so parsing fails.
    const std::string damaged = whole.substr(0, whole.size() / 2);
    write_all(settings_path(), damaged);

    const LoadedAppData data = load_app_data();
    AppConfig defaults = default_app_config();
    // organization_name is empty, not "Real station": nothing from the damaged file is used and
    // all settings fall back to defaults.
    EXPECT_EQ(data.config.organization_name, "");
    EXPECT_EQ(data.config.channels, defaults.channels);

    // The copy's name is the stem, ".unreadable-", the time to the second and ".json"; this name
    // expects the clock at 2026-09-01 14:03:27.
    const fs::path copy = data_dir() / "settings.unreadable-2026-09-01_14-03-27.json";
    EXPECT_EQ(read_all(copy), damaged);
    EXPECT_EQ(read_all(settings_path()), damaged) << "the original stays until a save";
    // Only the opening is fixed; the reason inside the brackets comes from the failed read.
    EXPECT_EQ(data.status_message.rfind("settings.json could not be read (", 0), 0u) << data.status_message;
    EXPECT_NE(data.status_message.find("it was kept as " + copy.string() + ". Default settings are in use."),
              std::string::npos)
        << data.status_message;
    ASSERT_EQ(data.recent_operations.size(), 1u);
    // The log line joins time, event, damaged path, copy path and a reason with " — "; only the
    // part before the reason is checked.
    EXPECT_EQ(data.recent_operations[0].rfind("2026-09-01 14:03:27  SETTINGS UNREADABLE — " +
                                                  settings_path().string() + " — kept as " + copy.string() + " — ",
                                              0),
              0u)
        << data.recent_operations[0];
    // The same line is appended to operations.log, ending with a newline.
    EXPECT_EQ(read_all(operations_log_path()), data.recent_operations[0] + "\n");

    // The operator's next save replaces settings.json but not the kept copy.
    AppState state;
    // The loaded defaults are saved as the operator would save them.
    state.config = data.config;
    ASSERT_TRUE(save_settings(state));
    EXPECT_EQ(read_all(copy), damaged);
}

TEST_F(StorageLoadTest, SecondDamagedStartInSameSecondKeepsBothCopies) {
    // Both loads run in the same clock second, so the second copy gets a "-2" suffix instead of
    // overwriting the first.
    write_all(settings_path(), "{");
    // The result is not needed; only the copy this load keeps matters.
    load_app_data();
    write_all(settings_path(), "[");
    const LoadedAppData data = load_app_data();
    EXPECT_EQ(read_all(data_dir() / "settings.unreadable-2026-09-01_14-03-27.json"), "{");
    EXPECT_EQ(read_all(data_dir() / "settings.unreadable-2026-09-01_14-03-27-2.json"), "[");
    // Two loads that each kept a copy leave two log lines.
    EXPECT_EQ(data.recent_operations.size(), 2u);
}

// A file that stays damaged is kept once, not again at every start; each new damage
// gets its own copy.
TEST_F(StorageLoadTest, DamagedFileIsKeptOncePerDistinctContent) {
    // Lists names in the data folder that start with stem + ".unreadable-", sorted, so copies can
    // be counted per file.
    auto copies = [this](const std::string& stem) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(data_dir())) {
            const std::string name = e.path().filename().string();
            if (name.rfind(stem + ".unreadable-", 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // An object and array opened and never closed, padded with 200000 spaces, so the file cannot
    // parse.
    const std::string first = "{\"sites\": [" + std::string(200000, ' ');  // cut short
    write_all(settings_path(), first);
    write_all(guide_data_path(), "[{");
    for (int start = 0; start < 3; ++start) {
        // Each start moves the clock a minute on, yet the copy name stays at 14:03:27, the first
        // start's time, because later starts find the same content already kept.
        set_clock_ms(1788271407026 + start * 60'000);
        const LoadedAppData data = load_app_data();
        EXPECT_NE(data.status_message.find("it was kept as " +
                                           (data_dir() / "settings.unreadable-2026-09-01_14-03-27.json").string()),
                  std::string::npos)
            << "every start names the copy: " << data.status_message;
    }
    // One copy per damaged file after three starts, for settings and guide data alike.
    EXPECT_EQ(copies("settings"), std::vector<std::string>{"settings.unreadable-2026-09-01_14-03-27.json"});
    EXPECT_EQ(copies("guide-data"), std::vector<std::string>{"guide-data.unreadable-2026-09-01_14-03-27.json"});

    // Other damage of the same length: a copy of its own.
    std::string second = first;
    // One byte differs and the length is the same, so the content itself must be compared to see
    // that this damage is new.
    second[2] = 'S';
    write_all(settings_path(), second);
    // About 200 seconds after the first start, which shows in the new copy's name as 14:06:47.
    set_clock_ms(1788271607000);
    load_app_data();
    EXPECT_EQ(copies("settings"), (std::vector<std::string>{"settings.unreadable-2026-09-01_14-03-27.json",
                                                            "settings.unreadable-2026-09-01_14-06-47.json"}));
    EXPECT_EQ(read_all(data_dir() / "settings.unreadable-2026-09-01_14-06-47.json"), second);

    // The first damage back again: it is already kept.
    write_all(settings_path(), first);
    // The first content again matches the copy from 14:03:27, so no third copy is made.
    set_clock_ms(1788271707000);
    load_app_data();
    EXPECT_EQ(copies("settings").size(), 2u);
}

TEST_F(StorageLoadTest, SettingsNotUtf8AreKeptAside) {
    // A byte that fails the UTF-8 check inside otherwise well-formed JSON; the check's reason
    // appears in brackets in the status.
    write_all(settings_path(), "{\"sites\": \"\xff\"}");
    const LoadedAppData data = load_app_data();
    EXPECT_NE(data.status_message.find("(stream did not contain valid UTF-8)"), std::string::npos)
        << data.status_message;
    EXPECT_TRUE(fs::exists(data_dir() / "settings.unreadable-2026-09-01_14-03-27.json"));
}

TEST_F(StorageLoadTest, OneBadEventEmptiesGuideButKeepsFile) {
    store(default_app_config(), {event("News")});
    std::string text = read_all(guide_data_path());
    // Drops the closing bracket and appends an event whose channel is a number, so the array stays
    // valid JSON but one element is malformed.
    const std::string bad = text.substr(0, text.size() - 1) + ", {\"channel\": 5}]";
    write_all(guide_data_path(), bad);

    const LoadedAppData data = load_app_data();
    // One malformed element discards the whole guide; the good event is not loaded either.
    EXPECT_TRUE(data.guide_events.empty());
    const fs::path copy = data_dir() / "guide-data.unreadable-2026-09-01_14-03-27.json";
    EXPECT_EQ(read_all(copy), bad);
    EXPECT_EQ(data.status_message.rfind("guide-data.json could not be read (", 0), 0u) << data.status_message;
    EXPECT_NE(data.status_message.find("it was kept as " + copy.string() + ". The guide is empty."),
              std::string::npos);
    ASSERT_EQ(data.recent_operations.size(), 1u);
    EXPECT_NE(data.recent_operations[0].find("GUIDE DATA UNREADABLE — " + guide_data_path().string()),
              std::string::npos);
}

TEST_F(StorageLoadTest, BothDamagedFilesAreReportedEvenWhenTheLogCannotBeWritten) {
    write_all(settings_path(), "{");
    write_all(guide_data_path(), "[{");
    // A folder at the log's path makes every append to operations.log fail.
    fs::create_directories(operations_log_path());  // a folder where the log file should be

    const LoadedAppData data = load_app_data();
    const fs::path settings_copy = data_dir() / "settings.unreadable-2026-09-01_14-03-27.json";
    const fs::path guide_copy = data_dir() / "guide-data.unreadable-2026-09-01_14-03-27.json";
    EXPECT_EQ(read_all(settings_copy), "{");
    EXPECT_EQ(read_all(guide_copy), "[{");
    EXPECT_TRUE(data.guide_events.empty());

    // Both reports must appear in the one status message.
    const std::vector<std::string> parts = {
        "settings.json could not be read (",
        "it was kept as " + settings_copy.string() + ". Default settings are in use.",
        "guide-data.json could not be read (",
        "it was kept as " + guide_copy.string() + ". The guide is empty.",
    };
    for (const std::string& part : parts) {
        EXPECT_NE(data.status_message.find(part), std::string::npos) << data.status_message;
    }
    // The lines are shown although operations.log could not take them.
    ASSERT_EQ(data.recent_operations.size(), 2u);
    EXPECT_EQ(data.recent_operations[0].rfind("2026-09-01 14:03:27  SETTINGS UNREADABLE — " +
                                                  settings_path().string() + " — kept as " + settings_copy.string(),
                                              0),
              0u)
        << data.recent_operations[0];
    EXPECT_EQ(data.recent_operations[1].rfind("2026-09-01 14:03:27  GUIDE DATA UNREADABLE — " +
                                                  guide_data_path().string() + " — kept as " + guide_copy.string(),
                                              0),
              0u)
        << data.recent_operations[1];
}

TEST_F(StorageLoadTest, LegacyFolderIsReadAsDataFolder) {
    AppConfig config = default_app_config();
    config.organization_name = "Legacy";
    // The settings exist only under an older folder name below root(), yet load_app_data finds
    // them.
    write_all(root() / "Corvath Media" / "settings.json", *write_app_config_json(config));
    EXPECT_EQ(load_app_data().config.organization_name, "Legacy");
    // After the load a settings file is present at the current settings path.
    EXPECT_TRUE(fs::exists(settings_path()));
}

}  // namespace
}  // namespace tolvane
