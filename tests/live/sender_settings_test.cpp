/*
 * Checks sender_settings_for, which turns an output route and its PSIP settings into the sender's
 * settings: packing, rate and STT interval held within limits, RTP only for the exact protocol
 * name, and the STT switch taken from the PSIP settings.
 */
#include <gtest/gtest.h>

#include "live/live_sender.h"

namespace tolvane {
namespace {

TEST(SenderSettings, RouteValuesAreLimitedToWhatTheSenderCanDo) {
    // Packets per datagram are held to 1..7 (0 gives 1, 9 and 255 give 7); kbps times 1,000 with a
    // floor of 10 kbps (0 and 10 both give 10,000 bps); STT interval floored at 100 ms, then times
    // 1,000,000 to ns (99 gives 100 ms).
    struct Case {
        std::uint8_t ppd;
        std::uint32_t kbps;
        std::uint32_t stt_ms;
        std::size_t expected_ppd;
        std::uint64_t expected_rate;
        std::int64_t expected_stt_ns;
    } cases[] = {
        {0, 0, 0, 1, 10'000, 100'000'000},         {9, 10, 99, 7, 10'000, 100'000'000},
        {7, 11, 100, 7, 11'000, 100'000'000},      {1, 200, 1000, 1, 200'000, 1'000'000'000},
        {255, 20000, 5000, 7, 20'000'000, 5'000'000'000},
    };
    for (const auto& c : cases) {
        OutputRoute route;
        route.packets_per_datagram = c.ppd;
        route.bitrate_kbps = c.kbps;
        PsipSettings psip;
        psip.stt_interval_ms = c.stt_ms;
        const SenderSettings s = sender_settings_for(route, psip);
        EXPECT_EQ(s.packets_per_datagram, c.expected_ppd);
        EXPECT_EQ(s.rate_bps, c.expected_rate);
        EXPECT_EQ(s.stt_interval_ns, c.expected_stt_ns);
    }
}

TEST(SenderSettings, RtpOnlyForTheExactProtocolNameAndSttFromTheRoutesTables) {
    OutputRoute route;
    route.rtp_payload_type = 0xA1;
    route.rtp_ssrc = 42;
    PsipSettings psip;
    psip.send_stt = true;
    // A change of case or a leading space is enough to leave RTP off.
    for (const char* protocol : {"UDP Unicast", "UDP Multicast", "rtp / mpeg-ts", " RTP / MPEG-TS"}) {
        route.protocol = protocol;
        EXPECT_FALSE(sender_settings_for(route, psip).rtp) << protocol;
    }
    route.protocol = kProtocolRtp;
    const SenderSettings s = sender_settings_for(route, psip);
    EXPECT_TRUE(s.rtp);
    // Only the low seven bits of 0xA1 are kept, giving 0x21.
    EXPECT_EQ(s.rtp_payload_type, 0x21);
    EXPECT_EQ(s.rtp_ssrc, 42u);
    EXPECT_TRUE(s.send_stt);
    psip.send_stt = false;
    EXPECT_FALSE(sender_settings_for(route, psip).send_stt);
}

}  // namespace
}  // namespace tolvane
