// The Windows side of the platform seam, run under Wine: time-zone rules of a named
// Windows zone, UTF-8 names through the wide-character file calls, the crash-safe replace,
// and the process environment.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/net_interfaces.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/time_zone_for_tests.h"

namespace tolvane::platform {
namespace {

// Seconds since 1970 of a wall-clock reading, counted as if it were UTC.
constexpr std::int64_t wall(int y, unsigned m, unsigned d, int hh, int mm) {
    // days_from_civil (proleptic Gregorian)
    y -= m <= 2;
    // The days_from_civil steps shift January and February to the end of the previous year, so a
    // leap day falls last. Worked for 2026-01-01: y becomes 2025, era 5, yoe 25, doy (153*10+2)/5
    // = 306, doe 25*365+6+306 = 9437. Days are then 5*146097+9437-719468 = 20454, and 20454*86400
    // = 1767225600, the UTC midnight the psip tests use.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return days * 86400 + hh * 3600 + mm * 60;
}

// Every test selects its own zone. TearDown calls the selector again after each test, including
// one that stopped on a failed ASSERT.
class NamedZone : public ::testing::Test {
protected:
    void TearDown() override { select_time_zone_for_tests(""); }
};

TEST_F(NamedZone, UnknownZoneNameIsRefused) {
    // A name the system does not know makes the selector return false rather than fall back to
    // some zone.
    EXPECT_FALSE(select_time_zone_for_tests("Nowhere Standard Time"));
}

TEST_F(NamedZone, EasternLocalTimesAreUniqueRepeatedOrSkipped) {
    ASSERT_TRUE(select_time_zone_for_tests("Eastern Standard Time"));
    struct Case {
        const char* what;
        std::int64_t local;
        LocalTimeKind kind;
        std::int64_t earliest;
        std::int64_t latest;
    };
    // In a Unique case earliest equals latest. In the autumn case 01:30 EDT (-4 h) is 05:30 UTC
    // and 01:30 EST (-5 h) is 06:30 UTC, so earliest and latest are an hour apart. The two minutes
    // around the gap check its edges: 01:59 is still EST and 03:00 is already EDT.
    const Case cases[] = {
        {"summer noon", wall(2026, 7, 1, 12, 0), LocalTimeKind::Unique, wall(2026, 7, 1, 16, 0),
         wall(2026, 7, 1, 16, 0)},
        {"winter noon", wall(2026, 1, 15, 12, 0), LocalTimeKind::Unique, wall(2026, 1, 15, 17, 0),
         wall(2026, 1, 15, 17, 0)},
        // Skipped: read with the offset before the change (EST, -5 h).
        {"spring gap", wall(2026, 3, 8, 2, 30), LocalTimeKind::Nonexistent, wall(2026, 3, 8, 7, 30),
         wall(2026, 3, 8, 7, 30)},
        {"autumn repeat", wall(2026, 11, 1, 1, 30), LocalTimeKind::Ambiguous, wall(2026, 11, 1, 5, 30),
         wall(2026, 11, 1, 6, 30)},
        {"just before the gap", wall(2026, 3, 8, 1, 59), LocalTimeKind::Unique, wall(2026, 3, 8, 6, 59),
         wall(2026, 3, 8, 6, 59)},
        {"first minute after the gap", wall(2026, 3, 8, 3, 0), LocalTimeKind::Unique, wall(2026, 3, 8, 7, 0),
         wall(2026, 3, 8, 7, 0)},
    };
    // The case's text goes into every failure message so a failing row can be told apart.
    for (const Case& c : cases) {
        const LocalToUtc r = local_to_utc(c.local);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.earliest, c.earliest) << c.what;
        EXPECT_EQ(r.latest, c.latest) << c.what;
    }
}

TEST_F(NamedZone, LocalTimeOfAnInstantCarriesItsOffset) {
    ASSERT_TRUE(select_time_zone_for_tests("Central Standard Time"));
    // 17:30 UTC less the 5 hours of summer time is 12:30 on the same day. The second argument
    // comes back unchanged as the nanosecond field.
    const CivilTime summer = local_time_of(wall(2026, 7, 1, 17, 30), 250);
    EXPECT_EQ(summer.year, 2026);
    EXPECT_EQ(summer.month, 7);
    EXPECT_EQ(summer.day, 1);
    EXPECT_EQ(summer.hour, 12);
    EXPECT_EQ(summer.minute, 30);
    EXPECT_EQ(summer.nanosecond, 250u);
    EXPECT_EQ(summer.utc_offset_seconds, -5 * 3600);
    // 23:59:59 UTC on the last day of the year less 6 hours of winter time is 17:59:59, still the
    // 31st.
    const CivilTime winter = local_time_of(wall(2026, 12, 31, 23, 59) + 59);
    EXPECT_EQ(winter.day, 31);
    EXPECT_EQ(winter.hour, 17);
    EXPECT_EQ(winter.second, 59);
    EXPECT_EQ(winter.utc_offset_seconds, -6 * 3600);

    // UTC has no clock change, so the time that is skipped in Eastern is Unique here.
    ASSERT_TRUE(select_time_zone_for_tests("UTC"));
    EXPECT_EQ(local_time_of(wall(2026, 7, 1, 17, 30)).hour, 17);
    EXPECT_EQ(local_to_utc(wall(2026, 3, 8, 2, 30)).kind, LocalTimeKind::Unique);
}

// Each of 1000 back-to-back readings may equal the one before it but must not be smaller.
TEST(WindowsClocks, MonotonicClockNeverGoesBack) {
    std::int64_t last = monotonic_ns();
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t now = monotonic_ns();
        ASSERT_GE(now, last);
        last = now;
    }
}

// A fresh folder with a name outside every ANSI code page.
class WideNames : public ::testing::Test {
protected:
    // The process id in the name keeps two test processes running at once out of each other's
    // folder. remove_all clears a folder left by an earlier run with the same id.
    // create_directories must then report that it created the folder.
    void SetUp() override {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        root_ = base / path_from_utf8("tolvane-\xC3\x85\xC3\x98-\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF-" +
                                      std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(root_);
        ASSERT_TRUE(std::filesystem::create_directories(root_));
    }
    // Attributes are reset to normal first because ReadOnlyTargetIsNotReplaced leaves a read-only
    // file behind. The error_code overloads keep teardown from throwing. The write-fault hook is
    // cleared here as well, in case a test stopped before clearing it.
    void TearDown() override {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ec))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(root_, ec);
        set_atomic_write_fault_for_tests(nullptr);
    }
    std::filesystem::path root_;
};

// The name goes from UTF-8 to a path, through the write and the read, and back from both the path
// and a directory listing. open_file is then tried on the same path.
TEST_F(WideNames, Utf8NamesSurviveTheRoundTrip) {
    const std::string name = "Sch\xC3\xA9ma \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC.json";
    const std::filesystem::path file = root_ / path_from_utf8(name);
    ASSERT_TRUE(write_file_atomically(file, "{}").ok());
    EXPECT_EQ(*read_file_bytes(file), "{}");
    EXPECT_EQ(path_to_utf8(file.filename()), name);
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        EXPECT_EQ(path_to_utf8(entry.path().filename()), name);
        ++seen;
    }
    EXPECT_EQ(seen, 1);  // no temporary file left behind
    std::FILE* f = open_file(file, "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// The second write replaces the file with longer contents. The hook then fails the write at
// BeforeRename, which must report "write interrupted" and leave the last complete contents in
// place.
TEST_F(WideNames, ReplaceIsWholeOrNothing) {
    const std::filesystem::path file = root_ / "settings.json";
    ASSERT_TRUE(write_file_atomically(file, "old").ok());
    ASSERT_TRUE(write_file_atomically(file, "new and longer").ok());
    EXPECT_EQ(*read_file_bytes(file), "new and longer");

    set_atomic_write_fault_for_tests([](AtomicWriteStage stage) { return stage == AtomicWriteStage::BeforeRename; });
    const Status cut = write_file_atomically(file, "never");
    // The hook is cleared before the read-back checks so they run without the fault.
    set_atomic_write_fault_for_tests(nullptr);
    EXPECT_EQ(cut.error(), "write interrupted");
    EXPECT_EQ(*read_file_bytes(file), "new and longer");
}

// Replacing a read-only file must fail with some error text and keep the old bytes. The single
// directory entry shows no temporary file was left.
TEST_F(WideNames, ReadOnlyTargetIsNotReplaced) {
    const std::filesystem::path file = root_ / "settings.json";
    ASSERT_TRUE(write_file_atomically(file, "kept").ok());
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const Status written = write_file_atomically(file, "new");
    EXPECT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(*read_file_bytes(file), "kept");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(WideNames, ReadingFailuresCarryTheSystemsText) {
    // A missing file only has to give some text. A directory must give exactly the text error_text
    // produces for EISDIR.
    EXPECT_FALSE(read_file_bytes(root_ / "missing.json").error().empty());
    EXPECT_EQ(read_file_bytes(root_).error(), error_text(EISDIR));
}

// Two calls with the same prefix must give different paths. Only the first is checked to exist,
// and both are removed afterwards.
TEST_F(WideNames, TemporaryFilesAreNewAndDistinct) {
    auto a = create_temporary_file("tolvane-test-");
    auto b = create_temporary_file("tolvane-test-");
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(std::filesystem::exists(*a));
    std::filesystem::remove(*a);
    std::filesystem::remove(*b);
}

TEST(WindowsDigest, Sha256OfKnownTexts) {
    // FIPS 180-4 examples.
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WindowsProcesses, OwnProcessRunsAndNoProcessIsRefused) {
    // The platform's id for the own process must match the Windows call's id, widened to long. Id
    // 0 and a negative id must both count as not running.
    EXPECT_TRUE(process_is_running(current_process_id()));
    EXPECT_EQ(current_process_id(), static_cast<long>(GetCurrentProcessId()));
    EXPECT_FALSE(process_is_running(0));
    EXPECT_FALSE(process_is_running(-4));
}

// A copy onto an existing target must fail with "File exists" rather than overwrite it. After the
// target is rewritten the comparison turns false. A missing file makes the comparison itself fail
// rather than return false.
TEST_F(WideNames, DurableCopyRefusesAnExistingTargetAndComparesBytes) {
    const std::filesystem::path from = root_ / path_from_utf8("Sendeplan-\xC3\xA4.json");
    const std::filesystem::path to = root_ / "copy.json";
    ASSERT_TRUE(write_file_atomically(from, "{\"a\":1}").ok());
    ASSERT_TRUE(copy_file_durably(from, to).ok());
    EXPECT_EQ(files_have_same_bytes(from, to).value(), true);
    const Status again = copy_file_durably(from, to);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "File exists");
    ASSERT_TRUE(write_file_atomically(to, "{\"a\":2}").ok());
    EXPECT_EQ(files_have_same_bytes(from, to).value(), false);
    EXPECT_FALSE(files_have_same_bytes(from, root_ / "missing.json").ok());
}

TEST(WindowsEnvironment, ValuesAreUtf8AndEmptyIsAValue) {
    const wchar_t* key = L"TOLVANE_ENV_TEST";
    // The value is set through the wide call and must come back as its UTF-8 bytes.
    ASSERT_TRUE(SetEnvironmentVariableW(key, L"C:\\Users\\J\u00F6rg\\AppData\\Roaming"));
    EXPECT_EQ(environment_variable("TOLVANE_ENV_TEST"), std::string("C:\\Users\\J\xC3\xB6rg\\AppData\\Roaming"));
    // An empty value is set but empty, so it gives an empty string, not nullopt.
    ASSERT_TRUE(SetEnvironmentVariableW(key, L""));
    EXPECT_EQ(environment_variable("TOLVANE_ENV_TEST"), std::string());
    // A null value removes the variable, and only then does the lookup give nullopt.
    ASSERT_TRUE(SetEnvironmentVariableW(key, nullptr));
    EXPECT_EQ(environment_variable("TOLVANE_ENV_TEST"), std::nullopt);
}

TEST(WindowsAdapters, TheSystemListIsReadable) {
    // With nullptr passed to the enumeration hook, the listing must succeed and every address must
    // carry an adapter name. An empty list also passes.
    net_set_adapter_enumeration_for_tests(nullptr);
    const auto adapters = net_enumerate_adapters();
    ASSERT_TRUE(adapters.ok()) << adapters.error();
    for (const auto& address : *adapters) EXPECT_FALSE(address.adapter_name.empty());
}

}  // namespace
}  // namespace tolvane::platform

#endif  // _WIN32
