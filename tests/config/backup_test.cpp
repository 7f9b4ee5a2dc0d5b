/*
 * Checks the backup record: format_exported_at turns a local date-time and an offset in seconds
 * into RFC 3339 text, and write_backup_json and read_backup_json round-trip a sample record. The
 * read tests pin exact error messages, including the column where parsing stopped, so changes to
 * the reader's wording or positions show up here.
 */
#include <gtest/gtest.h>

#include "config/backup.h"

namespace tolvane {
namespace {

TEST(BackupRecord, ExportedAtIsRfc3339WithTheLocalOffset) {
    // The fraction keeps as many digits as it needs in groups of three: 26'000'000 ns gives
    // ".026", 1'000 ns gives ".000001", zero gives no fraction, and the offset -(9*3600+30*60) =
    // -34200 s gives "-09:30".
    struct Case {
        LocalDateTime local;
        int offset;
        const char* text;
    } cases[] = {
        {{2026, 9, 1, 14, 3, 27, 26'000'000}, -5 * 3600, "2026-09-01T14:03:27.026-05:00"},
        {{2026, 9, 1, 14, 3, 27, 0}, 0, "2026-09-01T14:03:27+00:00"},
        {{2026, 1, 2, 3, 4, 5, 1'000}, 5 * 3600 + 1800, "2026-01-02T03:04:05.000001+05:30"},
        {{2026, 1, 2, 3, 4, 5, 123'456'789}, -(9 * 3600 + 30 * 60), "2026-01-02T03:04:05.123456789-09:30"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_exported_at(c.local, c.offset), c.text);
}

// A small record that fills each top-level part: one named channel, an organization name and one
// event.
TolvaneBackup sample_backup() {
    TolvaneBackup b;
    b.exported_at = "2026-09-01T14:03:27.026-05:00";
    b.config.channels.resize(1);
    b.config.channels[0].name = "Guide 1";
    b.config.organization_name = "Ops";
    b.events.push_back(ScheduleEvent{"Guide 1", Weekday::Tue, {2026, 9, 1, 8, 0, 0, 0}, {2026, 9, 1, 9, 0, 0, 0},
                                     "News", ""});
    return b;
}

TEST(BackupRecord, WriteThenReadGivesAnEqualRecord) {
    const TolvaneBackup b = sample_backup();
    const Result<std::string> text = write_backup_json(b);
    ASSERT_TRUE(text.ok());
    // rfind(prefix, 0) == 0 is a starts-with check: the written text must open with format_version
    // 2, the app and build numbers, the exported time, then config with sites first, in that order
    // and with two-space indentation.
    EXPECT_EQ(text->rfind("{\n  \"format_version\": 2,\n  \"app_version\": \"2.2.7\",\n  \"build_number\": \"2207\",\n"
                          "  \"exported_at\": \"2026-09-01T14:03:27.026-05:00\",\n  \"config\": {\n    \"sites\": [],\n",
                          0),
              0u);
    EXPECT_EQ(text->back(), '}');
    const Result<TolvaneBackup> back = read_backup_json(*text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, b);
}

TEST(BackupRecord, ReadRules) {
    const std::string config =
        R"({"sites": [], "channels": [], "psip": {"tsid": 1, "stt_interval_ms": 1000, "eit_start_pid": 7424,)"
        R"( "eit_count": 4, "ett_enabled": true, "ett_start_pid": 7680}})";
    // head is a version-1 record that lacks only events and its closing brace, so each case
    // appends its own tail.
    const std::string head = R"({"format_version": 1, "app_version": "2.2.6", "build_number": "2206", )"
                             R"("exported_at": "x", "config": )" + config;
    // An unknown key such as "note" is skipped whatever it holds, and format_version 1 is read
    // back as given.
    const Result<TolvaneBackup> extra = read_backup_json(head + R"(, "note": {"any": [1]}, "events": []})");
    ASSERT_TRUE(extra.ok()) << extra.error();
    EXPECT_EQ(extra->format_version, 1u);

    const Result<TolvaneBackup> no_events = read_backup_json(head + "}");
    ASSERT_FALSE(no_events.ok());
    // The column is one past head, at the closing brace just appended.
    EXPECT_EQ(no_events.error(), "missing field `events` at line 1 column " + std::to_string(head.size() + 1));

    // The array form is accepted, but three elements where six are expected fail at the closing
    // bracket, column 20.
    const Result<TolvaneBackup> short_array = read_backup_json(R"([2, "2.2.7", "2207"])");
    ASSERT_FALSE(short_array.ok());
    EXPECT_EQ(short_array.error(), "invalid length 3, expected struct TolvaneBackup with 6 elements at line 1 column 20");

    const Result<TolvaneBackup> bad_event = read_backup_json(
        head + R"(, "events": [{"channel": "C", "weekday": "Funday"}]})");
    ASSERT_FALSE(bad_event.ok());
    EXPECT_EQ(bad_event.error().rfind("short or long weekday names expected at line 1 column ", 0), 0u);
}

}  // namespace
}  // namespace tolvane
