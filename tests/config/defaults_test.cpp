// The built-in configuration, the local loop template and legacy site migration.

#include <gtest/gtest.h>

#include <vector>

#include "config/defaults.h"

namespace tolvane {
namespace {

// The built-in configuration holds one site, one channel, one guide source and two output routes:
// the local loop template first, then a disabled multicast route for the station.
TEST(DefaultsTest, DefaultConfigurationHoldsOneStationAndTwoRoutes) {
    const AppConfig config = default_app_config();
    ASSERT_EQ(config.sites.size(), 1u);
    // The site is compared as a whole, so any change to one of its defaults fails here.
    EXPECT_EQ(config.sites[0], (SiteOutput{"Primary Site", "STATION", false, "", 1329, "", 32, 200}));

    ASSERT_EQ(config.channels.size(), 1u);
    const ChannelProfile& ch = config.channels[0];
    EXPECT_EQ(ch.output_group, "station:Guide 1");
    EXPECT_EQ(ch.name, "Guide 1");
    EXPECT_EQ(ch.broadcast_name, "CHANNEL");
    EXPECT_FALSE(ch.rf_channel.has_value());
    EXPECT_EQ(ch.station_timezone, "America/Chicago");
    EXPECT_EQ(ch.broadcast_standard, "ATSC 1.0");
    EXPECT_EQ(ch.service_type, 2);
    EXPECT_EQ(ch.major, 1);
    EXPECT_EQ(ch.minor, 1);
    EXPECT_EQ(ch.program_number, 1);
    // The PCR shares the video PID 0x100, and audio takes the next PID 0x101.
    EXPECT_EQ(ch.pmt_pid, 0x30);
    EXPECT_EQ(ch.pcr_pid, 0x100);
    EXPECT_EQ(ch.video_pid, 0x100);
    EXPECT_EQ(ch.audio_pid, 0x101);
    EXPECT_EQ(ch.video_stream_type, 0x02);
    EXPECT_EQ(ch.audio_stream_type, 0x81);
    EXPECT_EQ(ch.source_id, 1);
    EXPECT_TRUE(ch.enabled);
    // Pointers let one loop check that each remaining text field of the channel starts empty.
    for (const std::string* text : {&ch.service_provider, &ch.facility_id, &ch.licensed_city,
                                    &ch.licensed_state, &ch.fcc_frequency, &ch.fcc_service,
                                    &ch.fcc_facility_type, &ch.fcc_licensee, &ch.dma,
                                    &ch.network_affiliation, &ch.schedule_sheet}) {
        EXPECT_EQ(*text, "");
    }

    EXPECT_EQ(config.psip, default_psip_settings());
    EXPECT_TRUE(config.program_library.empty());
    ASSERT_EQ(config.guide_sources.size(), 1u);
    EXPECT_EQ(config.guide_sources[0],
              (GuideSource{"Primary Schedule", "Excel weekly grid", true, "", 0, "", "", 30, 0}));

    ASSERT_EQ(config.output_routes.size(), 2u);
    // The first route equals the loop template; it sits at index 0, the startup_route_index value
    // checked below.
    EXPECT_EQ(config.output_routes[0], local_loop_route());
    const OutputRoute& station = config.output_routes[1];
    EXPECT_EQ(station.name, "Station PSIP Output");
    EXPECT_EQ(station.protocol, "UDP Multicast");
    // The station route starts disabled with no destination and reuses the site's port, TTL and
    // bitrate (1329, 32, 200).
    EXPECT_FALSE(station.enabled);
    EXPECT_FALSE(station.auto_start);
    EXPECT_TRUE(station.auto_restart);
    EXPECT_EQ(station.destination, "");
    EXPECT_EQ(station.port, 1329);
    EXPECT_EQ(station.ttl, 32u);
    EXPECT_EQ(station.bitrate_kbps, 200u);
    EXPECT_EQ(station.packets_per_datagram, 7);
    EXPECT_EQ(station.rtp_payload_type, 33);
    EXPECT_FALSE(station.include_psi_test_wrapper);
    EXPECT_EQ(station.channel_name, "");
    EXPECT_EQ(station.guide_channel, "");
    EXPECT_EQ(station.psip, default_psip_settings());

    // The flags equal the per-key defaults of a stored configuration.
    const AppConfig blank;
    EXPECT_EQ(config.auto_start_live, blank.auto_start_live);
    EXPECT_EQ(config.auto_restart_live, true);
    EXPECT_EQ(config.startup_route_index, 0u);
    EXPECT_EQ(config.show_tips, true);
    EXPECT_EQ(config.simple_mode, true);
    EXPECT_EQ(config.organization_name, "");
    EXPECT_FALSE(config.setup_completed);
    EXPECT_FALSE(config.commissioning_backup_confirmed);
    EXPECT_FALSE(config.commissioning_psip_ownership_confirmed);
    EXPECT_FALSE(config.commissioning_off_air_confirmed);
}

TEST(DefaultsTest, LocalLoopRouteSendsToThisComputerWithTestWrapper) {
    const OutputRoute r = local_loop_route();
    EXPECT_EQ(r.name, "TSReader Local Test");
    EXPECT_EQ(r.protocol, "UDP Unicast");
    EXPECT_TRUE(r.enabled);
    EXPECT_FALSE(r.auto_start);
    EXPECT_TRUE(r.auto_restart);
    EXPECT_EQ(r.destination, "127.0.0.1");
    EXPECT_EQ(r.port, 5000);
    EXPECT_EQ(r.network_interface, "127.0.0.1");
    EXPECT_EQ(r.source_port, 0);
    EXPECT_EQ(r.ttl, 1u);
    EXPECT_EQ(r.bitrate_kbps, 200u);
    EXPECT_EQ(r.packets_per_datagram, 7);
    EXPECT_EQ(r.rtp_payload_type, 33);
    EXPECT_EQ(r.rtp_ssrc, 0u);
    EXPECT_EQ(r.remote_path, "");
    EXPECT_EQ(r.username, "");
    EXPECT_FALSE(r.transmit_a110);
    EXPECT_FALSE(r.eas_passthrough);
    EXPECT_TRUE(r.include_psi_test_wrapper);
    EXPECT_EQ(r.channel_name, "");
    EXPECT_EQ(r.guide_channel, "");
    EXPECT_EQ(r.psip, default_psip_settings());
}

// Each site becomes one route that is always multicast whatever its address, copying enabled,
// destination, port, interface, TTL and bitrate; the name is the site's second field untrimmed
// plus " PSIP", so " KABC " gives " KABC  PSIP" and an empty one gives " PSIP".
TEST(DefaultsTest, SitesBecomeUnlinkedMulticastRoutes) {
    const std::vector<SiteOutput> sites = {
        {"Main", " KABC ", true, "239.1.1.1", 5500, "10.0.0.2", 16, 300},
        {"Loop", "", false, "127.0.0.1", 1234, "", 1, 100},
    };
    const auto routes = migrate_sites_to_routes(sites);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].name, " KABC  PSIP");
    EXPECT_EQ(routes[0].protocol, "UDP Multicast");
    EXPECT_TRUE(routes[0].enabled);
    EXPECT_EQ(routes[0].destination, "239.1.1.1");
    EXPECT_EQ(routes[0].port, 5500);
    EXPECT_EQ(routes[0].network_interface, "10.0.0.2");
    EXPECT_EQ(routes[0].ttl, 16u);
    EXPECT_EQ(routes[0].bitrate_kbps, 300u);
    EXPECT_EQ(routes[0].packets_per_datagram, 7);
    EXPECT_EQ(routes[0].rtp_payload_type, 33);
    EXPECT_FALSE(routes[0].auto_start);
    EXPECT_TRUE(routes[0].auto_restart);
    EXPECT_EQ(routes[0].channel_name, "");
    EXPECT_EQ(routes[0].psip, default_psip_settings());
    EXPECT_EQ(routes[1].name, " PSIP");
    EXPECT_FALSE(routes[1].enabled);
    EXPECT_EQ(routes[1].protocol, "UDP Multicast");
    // A migrated route gets no test wrapper, even for a loopback address.
    EXPECT_FALSE(routes[1].include_psi_test_wrapper);
    // No sites give no routes.
    EXPECT_TRUE(migrate_sites_to_routes({}).empty());
}

}  // namespace
}  // namespace tolvane
