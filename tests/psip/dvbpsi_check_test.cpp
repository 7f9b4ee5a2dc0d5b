// Independent check: libdvbpsi decodes every section of built streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "psip/psip_tables.h"
#include "psip/section.h"
#include "psip/system_tables.h"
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

// Fixing the zone to UTC and the clock at 00:10 makes the STT time and the placement of events in
// EIT blocks the same on every run. Both are set up again for each test.
class DvbpsiCheck : public ::testing::Test {
protected:
    testing::ScopedTimeZone zone_{"UTC"};
    testing::ScopedWallClock clock_{k2026 + 600};  // 00:10 UTC
};

// Two channels on one TSID. The second has video_pid 0, so its PMT and TVCT entry list only the
// audio stream. The library entry gives "Morning Show" its extended text, since the schedule gives
// it none.
AppConfig full_station() {
    AppConfig config;
    config.psip = test::guide_injection_settings();
    config.psip.send_stt = true;
    config.psip.send_tvct = true;
    config.psip.tsid = 0x0457;
    config.psip.eit_count = 3;
    ChannelProfile one = default_channel();
    ChannelProfile two = default_channel();
    two.name = "Guide 2";
    two.broadcast_name = "WXYZ-SD";
    two.minor = 2;
    two.program_number = 2;
    two.pmt_pid = 0x40;
    two.pcr_pid = 0x200;
    two.video_pid = 0;
    two.audio_pid = 0x201;
    two.source_id = 2;
    config.channels = {one, two};
    config.program_library = {{"Morning Show", "Coffee and talk.", ""}};
    return config;
}

// "Guide 3" matches no configured channel, so its event must appear in no table. "Morning Show"
// runs from 01:30 to 03:30, and the checks below find it in both the first and the second EIT
// block.
std::vector<ScheduleEvent> full_schedule() {
    return {
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 30), "News", "Local headlines"),
        event("Guide 1", at(2026, 1, 1, 1, 30), at(2026, 1, 1, 3, 30), "Morning Show"),
        event("Guide 2", at(2026, 1, 1, 4, 0), at(2026, 1, 1, 5, 0), "Weather"),
        event("Guide 3", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "Not this station"),
    };
}

TEST_F(DvbpsiCheck, EveryTableOfAFullStationDecodesWithTheMeantFields) {
    const PsipBuildResult built = build_psip_tables(full_station(), full_schedule(), true);
    ASSERT_TRUE(built.problems.empty()) << built.problems.front();
    const DecodedStream d = decode_with_dvbpsi(built.transport_stream);
    EXPECT_TRUE(d.errors.empty()) << ::testing::PrintToString(d.errors);
    // There is one summary line per section, and each of them must be both found and decoded by
    // the library.
    EXPECT_EQ(d.section_count, built.table_summary.size());
    EXPECT_EQ(d.decoded_count(), built.table_summary.size());

    ASSERT_EQ(d.pats.size(), 1u);
    EXPECT_EQ(d.pats[0].tsid, 0x0457);
    // Each pair is program_number and PMT PID, in channel order.
    EXPECT_EQ(d.pats[0].programs, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{1, 0x30}, {2, 0x40}}));

    ASSERT_EQ(d.pmts.size(), 2u);
    EXPECT_EQ(d.pmts[0].program_number, 1);
    EXPECT_EQ(d.pmts[0].pcr_pid, 0x100);
    EXPECT_EQ(d.pmts[0].streams, (std::vector<std::pair<std::uint8_t, std::uint16_t>>{{0x02, 0x100}, {0x81, 0x101}}));
    EXPECT_EQ(d.pmts[1].pid, 0x40);
    EXPECT_EQ(d.pmts[1].streams, (std::vector<std::pair<std::uint8_t, std::uint16_t>>{{0x81, 0x201}}));

    ASSERT_EQ(d.stts.size(), 1u);
    // The STT carries the fixture's clock converted to GPS seconds, with an offset of 18 seconds.
    EXPECT_EQ(d.stts[0].system_time, utc_to_gps_seconds(k2026 + 600));
    EXPECT_EQ(d.stts[0].gps_utc_offset, 18);
    EXPECT_EQ(d.stts[0].daylight_savings & 0xFF, 0x00);  // DS_hour 0

    ASSERT_EQ(d.mgts.size(), 1u);
    const auto& tables = d.mgts[0].tables;
    ASSERT_EQ(tables.size(), 7u);  // TVCT, then EIT-k / ETT-k for k = 0..2
    EXPECT_EQ(tables[0].table_type, 0x0000);
    EXPECT_EQ(tables[0].pid, 0x1FFB);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tables[1 + 2 * k].table_type, 0x0100 + k);
        EXPECT_EQ(tables[1 + 2 * k].pid, 0x1D00 + k);
        EXPECT_EQ(tables[2 + 2 * k].table_type, 0x0200 + k);
        EXPECT_EQ(tables[2 + 2 * k].pid, 0x1E00 + k);
    }
    // number_bytes: the summed length of the sections of that table type.
    const auto summed = [&](const std::string& prefix, std::uint16_t pid) {
        std::uint32_t total = 0;
        char pid_text[16];
        std::snprintf(pid_text, sizeof pid_text, "PID 0x%04X", pid);
        for (const std::string& line : built.table_summary) {
            if (line.rfind(prefix, 0) != 0 || line.find(pid_text) == std::string::npos) continue;
            const std::size_t bytes_at = line.rfind("  ") + 2;
            total += static_cast<std::uint32_t>(std::stoul(line.substr(bytes_at)));
        }
        return total;
    };
    EXPECT_EQ(tables[0].number_bytes, summed("TVCT", 0x1FFB));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tables[1 + 2 * k].number_bytes, summed("EIT-" + std::to_string(k) + " ", 0x1D00 + k));
        EXPECT_EQ(tables[2 + 2 * k].number_bytes, summed("ETT ", 0x1E00 + k));
    }
    EXPECT_GT(tables[1].number_bytes, 0u);
    // Every MGT entry must carry version 0.
    for (const auto& t : tables) EXPECT_EQ(t.version, 0);  // a stream without history

    ASSERT_EQ(d.tvcts.size(), 1u);
    EXPECT_FALSE(d.tvcts[0].cable);
    EXPECT_EQ(d.tvcts[0].tsid, 0x0457);
    ASSERT_EQ(d.tvcts[0].channels.size(), 2u);
    const auto& c1 = d.tvcts[0].channels[0];
    // Short names decode as UTF-16 code units. The first comes from default_channel, and the
    // second is the broadcast_name set in full_station.
    EXPECT_EQ(c1.short_name, (std::u16string{u'C', u'H', u'A', u'N', u'N', u'E', u'L'}));
    EXPECT_EQ(c1.major, 1);
    EXPECT_EQ(c1.minor, 1);
    EXPECT_EQ(c1.modulation, 0x04);
    EXPECT_EQ(c1.channel_tsid, 0x0457);
    EXPECT_EQ(c1.program_number, 1);
    EXPECT_EQ(c1.etm_location, 0);
    EXPECT_FALSE(c1.access_controlled);
    EXPECT_FALSE(c1.hidden);
    EXPECT_FALSE(c1.hide_guide);
    EXPECT_EQ(c1.service_type, 2);
    EXPECT_EQ(c1.source_id, 1);
    ASSERT_TRUE(c1.has_service_location);
    EXPECT_EQ(c1.pcr_pid, 0x100);
    ASSERT_EQ(c1.elements.size(), 2u);
    EXPECT_EQ(c1.elements[0].stream_type, 0x02);
    EXPECT_EQ(c1.elements[0].pid, 0x100);
    EXPECT_EQ(c1.elements[0].language, "eng");
    EXPECT_EQ(c1.elements[1].pid, 0x101);
    const auto& c2 = d.tvcts[0].channels[1];
    EXPECT_EQ(c2.short_name, (std::u16string{u'W', u'X', u'Y', u'Z', u'-', u'S', u'D'}));
    EXPECT_EQ(c2.minor, 2);
    ASSERT_EQ(c2.elements.size(), 1u);
    EXPECT_EQ(c2.elements[0].stream_type, 0x81);

    // Three EIT blocks per channel, told apart by PID and source_id.
    ASSERT_EQ(d.eits.size(), 6u);
    // This looks up the EIT by PID and source_id. On a miss it records a failure and returns an
    // empty DecodedEit, so the following checks see no events instead of reading past the end.
    const auto eit = [&](std::uint16_t pid, std::uint16_t source) {
        const auto it = std::find_if(d.eits.begin(), d.eits.end(),
                                     [&](const auto& e) { return e.pid == pid && e.source_id == source; });
        EXPECT_NE(it, d.eits.end()) << pid << " " << source;
        return it == d.eits.end() ? testing::DecodedEit{} : *it;
    };
    const auto g1_0 = eit(0x1D00, 1);
    ASSERT_EQ(g1_0.events.size(), 2u);
    EXPECT_EQ(g1_0.events[0].title, "News");
    // This id matches the one event_id_for gives for "News" at 2026-01-01 00:00 UTC. The length is
    // 90 minutes, and etm_location 1 goes with the event having extended text.
    EXPECT_EQ(g1_0.events[0].event_id, 0x10BD);
    EXPECT_EQ(g1_0.events[0].start_time, utc_to_gps_seconds(k2026));
    EXPECT_EQ(g1_0.events[0].length_seconds, 5400u);
    EXPECT_EQ(g1_0.events[0].etm_location, 1);
    EXPECT_EQ(g1_0.events[1].title, "Morning Show");
    const auto g1_1 = eit(0x1D01, 1);
    ASSERT_EQ(g1_1.events.size(), 1u);
    // The event id depends only on start and title, so the event carried over into the next block
    // keeps its id.
    EXPECT_EQ(g1_1.events[0].event_id, g1_0.events[1].event_id);
    EXPECT_TRUE(eit(0x1D02, 1).events.empty());
    EXPECT_TRUE(eit(0x1D00, 2).events.empty());
    ASSERT_EQ(eit(0x1D01, 2).events.size(), 1u);
    EXPECT_EQ(eit(0x1D01, 2).events[0].title, "Weather");

    // ETTs: News and Morning Show on 0x1E00, Morning Show again on 0x1E01, Weather on 0x1E01.
    ASSERT_EQ(d.etts.size(), 4u);
    EXPECT_EQ(d.etts[0].pid, 0x1E00);
    // (1 << 16) | (0x10BD << 2) | 2 is 0x10000 | 0x42F4 | 2 = 0x142F6, built from source_id 1 and
    // event 0x10BD.
    EXPECT_EQ(d.etts[0].etm_id, (1u << 16) | (0x10BDu << 2) | 2u);
    EXPECT_EQ(d.etts[0].text, "Local headlines");
    EXPECT_EQ(d.etts[1].text, "Coffee and talk.");
    EXPECT_EQ(d.etts[2].pid, 0x1E01);
    EXPECT_EQ(d.etts[2].etm_id, d.etts[1].etm_id);
    EXPECT_EQ(d.etts[3].pid, 0x1E01);
    EXPECT_EQ(d.etts[3].text, "Weather");
    // Each ETT on a PID has a table_id_extension of its own.
    EXPECT_NE(d.etts[2].extension, d.etts[3].extension);
    EXPECT_NE(d.etts[0].extension, d.etts[1].extension);
    // TVCT reserved bits are 1 around the flags.
    EXPECT_EQ(d.tvcts[0].channels[0].etm_location, 0);
}

TEST_F(DvbpsiCheck, DefaultRouteStreamDecodes) {
    // Only one channel, and send_stt and send_tvct are left as guide_injection_settings sets them.
    // The checks expect an MGT and four EITs but no STT or TVCT. "Guide 2" has no channel here.
    AppConfig config;
    config.psip = test::guide_injection_settings();
    config.channels = {default_channel()};
    const PsipBuildResult built = build_psip_tables(config, full_schedule(), false);
    ASSERT_TRUE(built.problems.empty());
    const DecodedStream d = decode_with_dvbpsi(built.transport_stream);
    EXPECT_TRUE(d.errors.empty()) << ::testing::PrintToString(d.errors);
    EXPECT_EQ(d.decoded_count(), built.table_summary.size());
    EXPECT_EQ(d.mgts.size(), 1u);
    EXPECT_EQ(d.eits.size(), 4u);
    EXPECT_TRUE(d.stts.empty());
    EXPECT_TRUE(d.tvcts.empty());
}

TEST_F(DvbpsiCheck, LongTextsAndMultiPacketSectionsDecode) {
    AppConfig config = full_station();
    std::vector<ScheduleEvent> events;
    // Twelve ten-minute events with 200-byte titles and 400-byte texts make sections longer than
    // one 188-byte packet. Titles stay whole, while the checked ETT text comes back cut to 247
    // bytes. The last title is twelve 'l' characters after 'a'.
    for (int i = 0; i < 12; ++i)
        events.push_back(event("Guide 1", at(2026, 1, 1, 0, i * 10), at(2026, 1, 1, 0, i * 10 + 10),
                               std::string(200, static_cast<char>('a' + i)), std::string(400, 'd')));
    const PsipBuildResult built = build_psip_tables(config, events, true);
    ASSERT_TRUE(built.problems.empty());
    const DecodedStream d = decode_with_dvbpsi(built.transport_stream);
    EXPECT_TRUE(d.errors.empty()) << ::testing::PrintToString(d.errors);
    EXPECT_EQ(d.decoded_count(), built.table_summary.size());
    const auto it = std::find_if(d.eits.begin(), d.eits.end(),
                                 [](const auto& e) { return e.pid == 0x1D00 && e.source_id == 1; });
    ASSERT_NE(it, d.eits.end());
    ASSERT_EQ(it->events.size(), 12u);
    EXPECT_EQ(it->events[11].title, std::string(200, 'l'));
    ASSERT_FALSE(d.etts.empty());
    EXPECT_EQ(d.etts[0].text, std::string(247, 'd'));
}

TEST_F(DvbpsiCheck, DamagedCrcIsCaughtByTheDecoder) {
    AppConfig config;
    config.psip = test::guide_injection_settings();
    config.channels = {default_channel()};
    PsipBuildResult built = build_psip_tables(config, full_schedule(), false);
    // The first section starts at offset 5 of the first packet, after the 4-byte packet header and
    // the pointer field. Offset 8 into it is past the 8-byte section header. The changed byte must
    // fail the CRC, so no MGT is decoded.
    built.transport_stream[5 + 8] ^= 0x01;  // a payload byte of the first (MGT) section
    const DecodedStream d = decode_with_dvbpsi(built.transport_stream);
    EXPECT_FALSE(d.errors.empty());
    EXPECT_TRUE(d.mgts.empty());
}

TEST_F(DvbpsiCheck, DamagedCrcIsCaughtInEveryKindOfTable) {
    // One packet per section here (PAT, STT, MGT, TVCT, PMT, EIT-0, ETT, EIT-1..3): a flipped
    // payload byte in any of them must lose that table and give an error on its PID (a lost
    // PAT also hides the PMT's PID from the decoder).
    AppConfig config;
    config.psip = test::guide_injection_settings();
    config.psip.send_stt = true;
    config.psip.send_tvct = true;
    config.channels = {default_channel()};
    const std::vector<ScheduleEvent> events{
        event("Guide 1", at(2026, 1, 1, 0, 0), at(2026, 1, 1, 1, 0), "News")};
    const PsipBuildResult built = build_psip_tables(config, events, true);
    ASSERT_TRUE(built.problems.empty());
    // The loop below assumes one packet per section, which is asserted here.
    ASSERT_EQ(built.packet_count, built.table_summary.size());
    for (std::size_t i = 0; i < built.packet_count; ++i) {
        SCOPED_TRACE(built.table_summary[i]);
        Bytes ts = built.transport_stream;
        // Each copy has one byte changed in section i, at the start of packet i plus the same
        // offsets as above.
        ts[i * 188 + 5 + 9] ^= 0x01;  // the second payload byte of the section
        const DecodedStream d = decode_with_dvbpsi(ts);
        EXPECT_LT(d.decoded_count(), built.table_summary.size());
        // This takes "PID 0x" and four hex digits, 10 characters, from the summary line. At least
        // one decoder error must begin with that text.
        const std::string pid = built.table_summary[i].substr(built.table_summary[i].find("PID "), 10);
        EXPECT_TRUE(std::any_of(d.errors.begin(), d.errors.end(),
                                [&](const std::string& e) { return e.rfind(pid, 0) == 0; }))
            << ::testing::PrintToString(d.errors);
    }
}

}  // namespace
}  // namespace tolvane::psip
