// What a receiver relies on across rebuilds and within one build: table versions that
// step when content changes, MGT entries that follow them, event ids and ETT extensions
// that never repeat, and the STT's daylight saving field.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "psip/event_tables.h"
#include "psip/psip_tables.h"
#include "psip/system_tables.h"
#include "psip/table_versions.h"
#include "psip_fixtures.h"
#include "support/dvbpsi_decode.h"
#include "support/tz_and_clock.h"

namespace tolvane::psip {
namespace {

using test::at;
using test::default_channel;
using test::event;
using testing::decode_with_dvbpsi;
using testing::DecodedStream;

constexpr std::int64_t k2026 = 1767225600;  // 2026-01-01 00:00:00 UTC

AppConfig guide_station() {
    AppConfig config;
    config.psip = test::guide_injection_settings();  // MGT, EIT from 0x1D00, ETT from 0x1E00
    config.psip.send_stt = true;
    config.psip.send_tvct = true;
    config.psip.eit_count = 2;
    config.channels = {default_channel()};
    return config;
}

// The static empty EIT gives callers a valid reference after a missing PID has already been
// recorded as a failure.
const testing::DecodedEit& eit_on(const DecodedStream& d, std::uint16_t pid) {
    static const testing::DecodedEit none;
    for (const auto& e : d.eits)
        if (e.pid == pid) return e;
    ADD_FAILURE() << "no EIT on " << pid;
    return none;
}

// mgts.at(0) throws when no MGT was decoded.
std::uint8_t mgt_version_of(const DecodedStream& d, std::uint16_t table_type) {
    for (const auto& t : d.mgts.at(0).tables)
        if (t.table_type == table_type) return t.version;
    ADD_FAILURE() << "no MGT entry " << table_type;
    // 0xFF lies outside the 5-bit version range 0..31, so it never matches an expected version.
    return 0xFF;
}

// (PID, ETM_id) -> version of every ETT in the stream.
std::map<std::pair<std::uint16_t, std::uint32_t>, int> ett_versions(const DecodedStream& d) {
    std::map<std::pair<std::uint16_t, std::uint32_t>, int> out;
    // A later ETT with the same PID and ETM_id overwrites an earlier one.
    for (const auto& e : d.etts) out[{e.pid, e.etm_id}] = e.version;
    return out;
}

class Versions : public ::testing::Test {
protected:
    testing::ScopedTimeZone zone_{"UTC"};
    testing::ScopedWallClock clock_{k2026 + 5400};  // 01:30, blocks 00:00-03:00 and 03:00-06:00
    TableVersions versions;
    AppConfig config = guide_station();
    // At 01:30, "Early" and "Across" fall in EIT-0 (00:00-03:00), and "Across" and "Late" in EIT-1
    // (03:00-06:00); "Across" spans the boundary.
    std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 2, 0), "Early"),
        event("Guide 1", at(2026, 1, 1, 2, 0), at(2026, 1, 1, 4, 0), "Across"),
        event("Guide 1", at(2026, 1, 1, 4, 0), at(2026, 1, 1, 7, 0), "Late"),
    };

    PsipBuildResult rebuild() {
        // The shared versions record carries table versions and contents from one call to the
        // next.
        PsipBuildResult r = build_psip_tables(config, events, false, &versions);
        EXPECT_TRUE(r.problems.empty());
        return r;
    }
};

TEST_F(Versions, AFirstBuildIsTheStatelessStreamAndARebuildWithoutChangeChangesNoByte) {
    // Without a version record every table is at version 0, so the first recorded build must match
    // it byte for byte.
    const PsipBuildResult stateless = build_psip_tables(config, events, false);
    const PsipBuildResult first = rebuild();
    EXPECT_EQ(first.transport_stream, stateless.transport_stream);
    const PsipBuildResult second = rebuild();
    EXPECT_EQ(second.transport_stream, first.transport_stream);
    const DecodedStream d = decode_with_dvbpsi(second.transport_stream);
    EXPECT_TRUE(d.errors.empty()) << ::testing::PrintToString(d.errors);
    EXPECT_EQ(d.mgts.at(0).version, 0);
    for (const auto& t : d.mgts.at(0).tables) EXPECT_EQ(t.version, 0);
}

TEST_F(Versions, CrossingABlockBoundaryStepsTheChangedTablesAndTheirMgtEntries) {
    const DecodedStream before = decode_with_dvbpsi(rebuild().transport_stream);
    clock_.set(k2026 + 3 * 3600 + 60);  // 03:01: blocks 03:00-06:00 and 06:00-09:00
    const PsipBuildResult r = rebuild();
    const DecodedStream after = decode_with_dvbpsi(r.transport_stream);
    ASSERT_TRUE(after.errors.empty()) << ::testing::PrintToString(after.errors);

    // EIT-0 and EIT-1 carry other events: both step, and so do their MGT entries.
    EXPECT_EQ(eit_on(before, 0x1D00).version, 0);
    EXPECT_EQ(eit_on(after, 0x1D00).version, 1);
    EXPECT_EQ(eit_on(after, 0x1D01).version, 1);
    // Types 0x0100/0x0101 are EIT-0/1 and 0x0200/0x0201 are ETT-0/1. The ETT entries step because
    // the set of ETTs on each PID changed, even though every ETT stays at 0.
    EXPECT_EQ(mgt_version_of(after, 0x0100), 1);
    EXPECT_EQ(mgt_version_of(after, 0x0101), 1);
    EXPECT_EQ(mgt_version_of(after, 0x0200), 1);
    EXPECT_EQ(mgt_version_of(after, 0x0201), 1);
    // The TVCT did not change; the MGT itself did.
    EXPECT_EQ(after.tvcts.at(0).version, 0);
    // Type 0x0000 is the TVCT entry.
    EXPECT_EQ(mgt_version_of(after, 0x0000), 0);
    EXPECT_EQ(after.mgts.at(0).version, 1);
    // "Across" stays on ETT-0 with its extension and text: unchanged, version 0; "Late" is
    // new on that PID and starts at 0.
    for (const auto& [key, version] : ett_versions(after)) EXPECT_EQ(version, 0) << key.first;

    // The same second again: nothing changes, not a byte.
    EXPECT_EQ(rebuild().transport_stream, r.transport_stream);
}

TEST_F(Versions, AnEttWhoseTextChangesStepsAloneAndVersionsWrapAfter31) {
    const DecodedStream first = decode_with_dvbpsi(rebuild().transport_stream);
    const auto before = ett_versions(first);
    // 33 changes run the 5-bit version through 31, back to 0 at change 32, then to 1.
    for (int change = 1; change <= 33; ++change) {
        events[0].description = "Episode " + std::to_string(change);
        const DecodedStream d = decode_with_dvbpsi(rebuild().transport_stream);
        ASSERT_TRUE(d.errors.empty());
        const auto now = ett_versions(d);
        ASSERT_EQ(now.size(), before.size());
        for (const auto& [key, version] : now) {
            // Only the ETT carrying the changed description of "Early" has text starting with
            // "Episode"; every other ETT must stay at 0.
            const bool early = std::find_if(d.etts.begin(), d.etts.end(), [&](const auto& e) {
                                   return e.pid == key.first && e.etm_id == key.second && e.text.rfind("Episode", 0) == 0;
                               }) != d.etts.end();
            EXPECT_EQ(version, early ? change % 32 : 0) << change;
        }
        // The EITs stay; the ETT-0 entry of the MGT steps with the changed ETT.
        EXPECT_EQ(eit_on(d, 0x1D00).version, 0);
        EXPECT_EQ(mgt_version_of(d, 0x0200), change % 32);
        EXPECT_EQ(mgt_version_of(d, 0x0201), 0);
        // The MGT steps with each change because one of its entries did.
        EXPECT_EQ(d.mgts.at(0).version, change % 32);
    }
}

TEST(MgtFacts, NumberBytesAndVersionsAreWrittenIntoTheEntries) {
    PsipSettings s = test::guide_injection_settings();
    s.send_tvct = true;
    s.eit_count = 1;
    s.ett_enabled = false;
    // Each map entry keys a table_type to its version and number_bytes, which replace that entry's
    // version and number_bytes fields.
    const Bytes mgt = build_mgt_section(s, {{0x0000, {3, 996}}, {0x0100, {31, 0x12345678}}});
    // Entries start after the header (8), protocol_version (1) and tables_defined (2).
    EXPECT_EQ(Bytes(mgt.begin() + 11, mgt.begin() + 22),
              (Bytes{0x00, 0x00, 0xFF, 0xFB, 0xE3, 0x00, 0x00, 0x03, 0xE4, 0xF0, 0x00}));
    // Version 31 fills all five bits (0xFF), and 0x12345678 is written high byte first.
    EXPECT_EQ(Bytes(mgt.begin() + 22, mgt.begin() + 33),
              (Bytes{0x01, 0x00, 0xFD, 0x00, 0xFF, 0x12, 0x34, 0x56, 0x78, 0xF0, 0x00}));
}

TEST(SectionVersion, PatchedVersionKeepsAValidCrc) {
    // A 3000-byte payload gives a section spread over many CRC input bytes; the version is patched
    // in place.
    Bytes section = wrap_psip_section(0xCB, 0x0001, Bytes(3000, 0x5A));
    for (std::uint8_t v : {1, 17, 31, 0}) {
        set_section_version(section, v);
        // Byte 5 keeps reserved 11 and current_next 1, with the version in bits 1..5; v = 0 at the
        // end restores the original byte.
        EXPECT_EQ(section[5], 0xC1 | (v << 1));
        EXPECT_EQ(crc32_mpeg2(section), 0u) << int{v};
    }
}

// Within one channel's table set every event has its own id, and every ETT on a PID its
// own table_id_extension.
TEST(EventIds, CollidingIdsMoveToTheNextFreeOneAndEttsStayApart) {
    testing::ScopedTimeZone zone("UTC");
    testing::ScopedWallClock clock(k2026 + 600);
    AppConfig config = guide_station();
    config.psip.eit_count = 1;
    ChannelProfile second = default_channel();
    second.name = "Guide 2";
    second.source_id = 2;
    second.minor = 2;
    second.program_number = 2;
    second.pmt_pid = 0x40;
    config.channels.push_back(second);
    // "AB" and "B!" hash alike at one start: 33 x 'A' + 'B' = 33 x 'B' + '!'.
    ASSERT_EQ(event_id_for(k2026, "AB"), event_id_for(k2026, "B!"));
    // Both titles hash to this id at the same start.
    const std::uint16_t hashed = event_id_for(k2026, "AB");
    const std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "AB", "First"),
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "B!", "Second"),
        event("Guide 2", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "AB", "Third"),
    };
    const PsipBuildResult r = build_psip_tables(config, events, false);
    ASSERT_TRUE(r.problems.empty());
    EXPECT_EQ(r.guide_event_count, 3u);
    const DecodedStream d = decode_with_dvbpsi(r.transport_stream);
    ASSERT_TRUE(d.errors.empty()) << ::testing::PrintToString(d.errors);
    ASSERT_EQ(d.eits.size(), 2u);
    ASSERT_EQ(d.eits[0].events.size(), 2u);
    EXPECT_EQ(d.eits[0].events[0].event_id, hashed);
    // The second colliding event on the same channel takes the next free id, hashed + 1.
    EXPECT_EQ(d.eits[0].events[1].event_id, hashed + 1);
    // Ids are unique per channel, so Guide 2 may reuse hashed.
    EXPECT_EQ(d.eits[1].events.at(0).event_id, hashed);  // another channel's table set
    ASSERT_EQ(d.etts.size(), 3u);
    std::set<std::uint16_t> extensions;
    std::set<std::uint32_t> etm_ids;
    for (const auto& e : d.etts) {
        extensions.insert(e.extension);
        etm_ids.insert(e.etm_id);
    }
    EXPECT_EQ(extensions.size(), 3u);
    // ETM_id is source_id << 16 | event_id << 2 | 2, so both Guide 1 ETMs differ only in their
    // event ids.
    EXPECT_EQ(etm_ids, (std::set<std::uint32_t>{(1u << 16) | (hashed << 2u) | 2u,
                                                (1u << 16) | ((hashed + 1u) << 2u) | 2u,
                                                (2u << 16) | (hashed << 2u) | 2u}));
}

TEST(EventIds, AnEttKeepsItsExtensionAcrossRebuilds) {
    testing::ScopedTimeZone zone("UTC");
    testing::ScopedWallClock clock(k2026 + 600);
    AppConfig config = guide_station();
    std::vector<ScheduleEvent> events;
    // Six one-hour shows from 00:00. At 00:10, EIT-0 holds shows 0 to 2 and EIT-1 shows 3 to 5.
    for (int h = 0; h < 6; ++h)
        events.push_back(event("Guide 1", at(2026, 1, 1, h, 0), at(2026, 1, 1, h + 1, 0), "Show " + std::to_string(h)));
    // Each call builds without a version record, so any kept extension comes from the build alone.
    const auto extensions = [&] {
        std::map<std::uint32_t, std::uint16_t> by_etm;
        for (const auto& e : decode_with_dvbpsi(build_psip_tables(config, events, false).transport_stream).etts)
            by_etm[e.etm_id] = e.extension;
        return by_etm;
    };
    const auto before = extensions();
    // At 03:10, EIT-0 holds shows 3 to 5 and EIT-1 (06:00-09:00) is empty, so three ETTs appear in
    // both builds.
    clock.set(k2026 + 3 * 3600 + 600);  // the second block becomes EIT-0
    const auto after = extensions();
    std::size_t common = 0;
    for (const auto& [etm, extension] : after) {
        if (!before.count(etm)) continue;
        ++common;
        EXPECT_EQ(before.at(etm), extension);
    }
    EXPECT_EQ(common, 3u);
}

// The STT's daylight_saving field: DS_status, reserved 11, DS_day_of_month, DS_hour.
struct DaylightCase {
    const char* zone;
    std::int64_t utc;
    // Expected 16-bit daylight_saving value.
    std::uint16_t field;
};

class SttDaylightSaving : public ::testing::TestWithParam<DaylightCase> {};

TEST_P(SttDaylightSaving, FieldFollowsTheComputersZone) {
    // 0xE000 is status 1 with no change day. 0x6802 is status 0 with a change on day 8 at hour 2.
    // 0xE102 is status 1 with day 1 at hour 2. 0x6000 is status 0 with no change.
    const DaylightCase& c = GetParam();
    testing::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(stt_daylight_saving(c.utc), c.field);
    const Bytes stt = build_stt_section(c.utc);
    // daylight_saving sits at bytes 14 and 15 of the STT, and the CRC still checks.
    EXPECT_EQ((stt[14] << 8) | stt[15], c.field);
    EXPECT_EQ(crc32_mpeg2(stt), 0u);
}

constexpr std::int64_t kJan15 = 1768478400;   // 2026-01-15 12:00 UTC
constexpr std::int64_t kFeb20 = 1771588800;   // 2026-02-20 12:00 UTC
constexpr std::int64_t kMar8 = 1772928000;    // 2026-03-08 00:00 UTC
constexpr std::int64_t kJul1 = 1782907200;    // 2026-07-01 12:00 UTC
constexpr std::int64_t kSep30 = 1790769600;   // 2026-09-30 12:00 UTC
constexpr std::int64_t kOct15 = 1792065600;   // 2026-10-15 12:00 UTC
constexpr std::int64_t kNov1 = 1793491200;    // 2026-11-01 00:00 UTC

// kMar8 + 7 h is 07:00 UTC, the first second of EDT. kNov1 + 6 h is 01:00 EST after the fall
// change. On Sep 30 the Nov 1 change lies more than a month ahead, so no day is given; Phoenix and
// UTC have no change and always give 0x6000.
INSTANTIATE_TEST_SUITE_P(
    Zones, SttDaylightSaving,
    ::testing::Values(
        DaylightCase{"America/New_York", kJul1, 0xE000},           // summer: daylight time
        DaylightCase{"America/New_York", kJan15, 0x6000},          // change more than a month off
        DaylightCase{"America/New_York", kFeb20, 0x6802},          // March 8, 02:00
        DaylightCase{"America/New_York", kMar8 + 7 * 3600 - 1, 0x6802},  // 01:59:59 EST
        DaylightCase{"America/New_York", kMar8 + 7 * 3600, 0xE000},      // 03:00 EDT
        DaylightCase{"America/New_York", kSep30, 0xE000},          // Nov 1 is past Oct 30, 08:00
        DaylightCase{"America/New_York", kSep30 + 86400, 0xE102},  // Oct 1: Nov 1, 02:00
        DaylightCase{"America/New_York", kOct15, 0xE102},
        DaylightCase{"America/New_York", kNov1 + 6 * 3600, 0x6000},  // 01:00 EST, after the change
        DaylightCase{"America/Chicago", kFeb20, 0x6802},
        DaylightCase{"America/Chicago", kJul1, 0xE000},
        DaylightCase{"America/Chicago", kOct15, 0xE102},
        DaylightCase{"America/Chicago", kJan15, 0x6000},
        DaylightCase{"America/Phoenix", kFeb20, 0x6000},
        DaylightCase{"America/Phoenix", kJul1, 0x6000},
        DaylightCase{"UTC", kFeb20, 0x6000},
        DaylightCase{"UTC", kJul1, 0x6000}));

}  // namespace
}  // namespace tolvane::psip
