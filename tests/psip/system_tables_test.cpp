// STT, MGT, TVCT, PAT and PMT byte layouts.
#include <gtest/gtest.h>

#include "psip/system_tables.h"
#include "psip_fixtures.h"
#include "support/tz_and_clock.h"

namespace tolvane::psip {
namespace {

using test::default_channel;
using test::guide_injection_settings;
using test::with_crc;

constexpr std::int64_t k2026 = 1767225600;  // 2026-01-01 00:00:00 UTC

TEST(SystemTime, GpsSecondsOfNewYear2026) {
    // 0x56807B92 = 1451260818 = k2026 - 315964800 + 18: seconds since the GPS epoch plus an
    // 18-second offset.
    EXPECT_EQ(utc_to_gps_seconds(k2026), 0x56807B92u);
    // At the GPS epoch only that 18-second offset is left.
    EXPECT_EQ(utc_to_gps_seconds(315964800), 18u);  // the GPS epoch itself
}

TEST(Stt, NewYear2026SectionAndPacket) {
    // section_length 0x13 = 19 is 22 minus the first three bytes. system_time fills bytes 9..12,
    // GPS_UTC_offset 0x12 = 18 is byte 13, and daylight_saving 0x6000 fills bytes 14 and 15.
    const Bytes expected = with_crc({0xCD, 0xF0, 0x13, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x56, 0x80,
                                     0x7B, 0x92, 0x12, 0x60, 0x00, 0xF0, 0x00});
    ASSERT_EQ(expected.size(), 22u);
    EXPECT_EQ(build_stt_section(k2026), expected);

    testing::ScopedWallClock clock(k2026);
    // Without an argument the section reads the wall clock, here fixed at k2026.
    EXPECT_EQ(build_stt_section(), expected);
    const Bytes packet = build_stt_packets();
    ASSERT_EQ(packet.size(), 188u);
    // The 22-byte section fits one packet on PID 0x1FFB with payload_unit_start set, counter 0 and
    // pointer_field 0.
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 5), (Bytes{0x47, 0x5F, 0xFB, 0x10, 0x00}));
    EXPECT_EQ(Bytes(packet.begin() + 5, packet.begin() + 27), expected);
    for (std::size_t i = 27; i < 188; ++i) ASSERT_EQ(packet[i], 0xFF) << i;
}

TEST(Stt, FractionOfTheCurrentSecondIsDropped) {
    testing::ScopedWallClock clock(0);
    // The clock gives nanoseconds. 999,999,999 ns into the second still truncates to k2026 rather
    // than rounding up.
    platform::set_wall_clock_for_tests([] { return k2026 * 1'000'000'000 + 999'999'999; });
    EXPECT_EQ(build_stt_section(), build_stt_section(k2026));
}

TEST(Mgt, EitAndEttEntriesAlternate) {
    PsipSettings s = guide_injection_settings();
    s.eit_count = 2;
    // Each 11-byte entry holds table_type, 111 + 13-bit PID, 111 + 5-bit version, 32-bit
    // number_bytes and 1111 + 12-bit descriptors_length. EIT-k is type 0x0100 + k on 0x1D00 + k,
    // and ETT-k is 0x0200 + k on 0x1E00 + k.
    const Bytes expected = with_crc({
        0xC7, 0xF0, 0x3A, 0x00, 0x00, 0xC1, 0x00, 0x00,  //
        0x00, 0x00, 0x04,                                                        // protocol, 4 tables
        0x01, 0x00, 0xFD, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00,        // EIT-0
        0x02, 0x00, 0xFE, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00,        // ETT-0
        0x01, 0x01, 0xFD, 0x01, 0xE0, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00,        // EIT-1
        0x02, 0x01, 0xFE, 0x01, 0xE0, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00,        // ETT-1
        0xF0, 0x00,
    });
    EXPECT_EQ(build_mgt_section(s), expected);
}

TEST(Mgt, TvctOnlyAndNothing) {
    PsipSettings s = guide_injection_settings();
    s.send_tvct = true;
    s.send_eit = false;
    // One TVCT entry, table_type 0x0000 on PID 0x1FFB; 0x19 = 25 gives a 28-byte section.
    EXPECT_EQ(build_mgt_section(s),
              with_crc({0xC7, 0xF0, 0x19, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x00, 0x01,  //
                        0x00, 0x00, 0xFF, 0xFB, 0xE0, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00,  //
                        0xF0, 0x00}));
    s.send_tvct = false;
    EXPECT_EQ(build_mgt_section(s),
              with_crc({0xC7, 0xF0, 0x0E, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00}));
    // With EIT off, the ETT switch adds nothing either.
    s.ett_enabled = true;
    s.eit_count = 5;
    EXPECT_EQ(build_mgt_section(s).size(), 17u);
}

TEST(Tvct, DefaultChannelLayout) {
    // 0x3E = 62 gives 65 bytes: 10 bytes up to the channel loop, one 49-byte channel,
    // additional_descriptors_length and CRC.
    const Bytes expected = with_crc({
        0xC8, 0xF0, 0x3E, 0x00, 0x01, 0xC1, 0x00, 0x00,  // header, TSID 1
        0x00, 0x01,                                      // protocol, one channel
        0x00, 'C', 0x00, 'H', 0x00, 'A', 0x00, 'N', 0x00, 'N', 0x00, 'E', 0x00, 'L',
        0xF0, 0x04, 0x01,        // major 1, minor 1
        0x04,                    // modulation_mode
        0x00, 0x00, 0x00, 0x00,  // carrier_frequency
        0x00, 0x01,              // channel_TSID
        0x00, 0x01,              // program_number
        0x0D,                    // ETM_location, access, hidden, reserved 11, hide_guide, reserved 1
        0xC2,                    // reserved 11, service_type 2
        0x00, 0x01,              // source_id
        0xFC, 0x11,              // descriptors_length 17
        0xA1, 0x0F, 0xE1, 0x00, 0x02,          // service location: PCR 0x100, two elements
        0x02, 0xE1, 0x00, 'e', 'n', 'g',       // video
        0x81, 0xE1, 0x01, 'e', 'n', 'g',       // audio
        0xFC, 0x00,              // additional_descriptors_length 0
    });
    std::vector<ChannelProfile> channels{default_channel()};
    EXPECT_EQ(build_tvct_section(guide_injection_settings(), channels), expected);
}

TEST(Tvct, OnlyEnabledChannelsInOrderAndEveryChannelCarriesTheSettingsTsid) {
    ChannelProfile a = default_channel();
    ChannelProfile off = default_channel();
    off.enabled = false;
    off.name = "Off";
    ChannelProfile b = default_channel();
    b.name = "Second";
    b.broadcast_name = "";
    b.minor = 2;
    PsipSettings s = guide_injection_settings();
    s.tsid = 0x0ABC;
    // The disabled channel in the middle is skipped, so the second channel in the section is
    // "Second".
    const Bytes tvct = build_tvct_section(s, {a, off, b});
    EXPECT_EQ(tvct[9], 2);  // num_channels_in_section
    // 12 is header plus CRC, and 4 is protocol, num_channels and additional_descriptors_length;
    // each channel takes 49 bytes.
    ASSERT_EQ(tvct.size(), 12u + 4 + 2 * 49);
    const std::size_t second = 10 + 49;
    EXPECT_EQ(tvct[second + 1], 'S');
    // Within a channel, +1 is the low byte of the first UTF-16 unit and +16 the low byte of
    // major/minor after the 14-byte name. channel_TSID sits at +22, after 3 major/minor, 1
    // modulation and 4 carrier bytes.
    EXPECT_EQ(tvct[second + 16], 0x02);             // minor 2
    EXPECT_EQ(tvct[second + 22], 0x0A);             // channel_TSID
    EXPECT_EQ(tvct[second + 23], 0xBC);
}

TEST(Tvct, MajorMinorBytes) {
    struct Case {
        std::uint16_t major, minor;
        Bytes bytes;
    };
    // Three bytes hold 1111, a 10-bit major and a 10-bit minor. 99 = 0b0001100011 and 300 =
    // 0b0100101100 pack to F1 8D 2C.
    for (const Case& c : {Case{7, 1, {0xF0, 0x1C, 0x01}}, Case{99, 300, {0xF1, 0x8D, 0x2C}}}) {
        ChannelProfile ch = default_channel();
        ch.major = c.major;
        ch.minor = c.minor;
        const Bytes tvct = build_tvct_section(guide_injection_settings(), {ch});
        // Offset 24 is the 10 bytes before the channel loop plus the 14-byte short name.
        EXPECT_EQ(Bytes(tvct.begin() + 24, tvct.begin() + 27), c.bytes) << c.major << "." << c.minor;
    }
}

TEST(Tvct, AudioOnlyChannelHasOneElement) {
    ChannelProfile ch = default_channel();
    // A video PID of 0 leaves the video element out.
    ch.video_pid = 0;
    ch.audio_pid = 0x31;
    const Bytes tvct = build_tvct_section(guide_injection_settings(), {ch});
    // descriptors_length 11, service location length 9, PCR 0x100, one audio element on 0x31, then
    // an empty additional descriptor loop.
    const Bytes expected_tail{0xFC, 0x0B, 0xA1, 0x09, 0xE1, 0x00, 0x01, 0x81, 0xE0, 0x31, 'e', 'n', 'g', 0xFC, 0x00};
    // The tail ends 4 bytes before the end, just ahead of the CRC.
    EXPECT_EQ(Bytes(tvct.end() - 4 - expected_tail.size(), tvct.end() - 4), expected_tail);
}

TEST(ShortName, SevenUnitsFromBroadcastNameOrName) {
    struct Case {
        std::string broadcast_name, name;
        std::vector<std::uint16_t> units;
    };
    // A broadcast name that is not blank is trimmed of spaces and tabs. Otherwise the name is used
    // untrimmed. Both are decoded from UTF-8 to UTF-16, cut to seven units and padded with 0; a
    // surrogate pair can be split, leaving only its high half.
    const Case cases[] = {
        {"  CH7-HD \t", "ignored", {'C', 'H', '7', '-', 'H', 'D', 0}},
        {"   ", "News 7.1 Main", {'N', 'e', 'w', 's', ' ', '7', '.'}},
        {"", "AB", {'A', 'B', 0, 0, 0, 0, 0}},
        {"", " x", {' ', 'x', 0, 0, 0, 0, 0}},  // the name is taken untrimmed
        {"K\xC3\xA9", "", {'K', 0xE9, 0, 0, 0, 0, 0}},
        {"\xF0\x9F\x93\xBA TV", "", {0xD83D, 0xDCFA, ' ', 'T', 'V', 0, 0}},
        {"ABCDEF\xF0\x9F\x93\xBA", "", {'A', 'B', 'C', 'D', 'E', 'F', 0xD83D}},  // pair cut
    };
    for (const Case& c : cases) {
        ChannelProfile ch = default_channel();
        ch.broadcast_name = c.broadcast_name;
        ch.name = c.name;
        EXPECT_EQ(short_name_utf16(ch), c.units) << c.broadcast_name << "|" << c.name;
    }
}

TEST(PsiWrapper, DefaultChannelPatAndPmt) {
    std::vector<ChannelProfile> channels{default_channel()};
    // 0x0D = 13 gives 16 bytes. Bytes 3 and 4 carry TSID 1, and program 1 maps to PMT PID 0x30
    // with reserved bits 111 (0xE030).
    EXPECT_EQ(build_pat_section(guide_injection_settings(), channels),
              with_crc({0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE0, 0x30}));
    // The PMT's table_id_extension is the program_number, 1.
    EXPECT_EQ(build_pmt_section(default_channel()),
              with_crc({0x02, 0xB0, 0x17, 0x00, 0x01, 0xC1, 0x00, 0x00,  //
                        0xE1, 0x00, 0xF0, 0x00,                          // PCR 0x100, no program info
                        0x02, 0xE1, 0x00, 0xF0, 0x00,                    // video
                        0x81, 0xE1, 0x01, 0xF0, 0x00}));                 // audio
}

TEST(PsiWrapper, PatWithoutEnabledChannelsIsEmpty) {
    ChannelProfile off = default_channel();
    off.enabled = false;
    // With no enabled channel the program loop is empty and section_length is 9.
    EXPECT_EQ(build_pat_section(guide_injection_settings(), {off}),
              with_crc({0x00, 0xB0, 0x09, 0x00, 0x01, 0xC1, 0x00, 0x00}));
}

}  // namespace
}  // namespace tolvane::psip
