#include "config/defaults.h"

namespace tolvane {

GuideSource default_guide_source() {
    GuideSource source;
    source.name = "Primary Schedule";
    source.source_type = "Excel weekly grid";
    source.enabled = true;
    source.host = "";
    source.port = 0;
    source.path = "";
    source.username = "";
    source.days_ahead = 30;
    source.interval_minutes = 0;
    return source;
}

// This is the one built-in route with the PSI test wrapper on; the station route and migrated
// routes have it off.
OutputRoute local_loop_route() {
    OutputRoute route;
    route.name = "TSReader Local Test";
    route.protocol = kProtocolUdpUnicast;
    route.enabled = true;
    route.auto_start = false;
    route.auto_restart = true;
    route.destination = "127.0.0.1";
    route.port = 5000;
    route.network_interface = "127.0.0.1";
    route.source_port = 0;
    route.ttl = 1;
    route.bitrate_kbps = 200;
    route.packets_per_datagram = 7;
    route.rtp_payload_type = 33;
    route.rtp_ssrc = 0;
    route.transmit_a110 = false;
    route.eas_passthrough = false;
    route.include_psi_test_wrapper = true;
    route.psip = default_psip_settings();
    return route;
}

namespace {

// Ships disabled with an empty destination and interface, for the operator to fill in.
OutputRoute station_output_route() {
    OutputRoute route;
    route.name = "Station PSIP Output";
    route.protocol = kProtocolUdpMulticast;
    route.enabled = false;
    route.auto_start = false;
    route.auto_restart = true;
    route.destination = "";
    route.port = 1329;
    route.network_interface = "";
    route.source_port = 0;
    route.ttl = 32;
    route.bitrate_kbps = 200;
    route.packets_per_datagram = 7;
    route.rtp_payload_type = 33;
    route.rtp_ssrc = 0;
    route.transmit_a110 = false;
    route.eas_passthrough = false;
    route.include_psi_test_wrapper = false;
    route.psip = default_psip_settings();
    return route;
}

ChannelProfile default_channel() {
    ChannelProfile channel;
    // The group equals the key channel_identity_key would derive from the name alone: "station:"
    // plus "Guide 1".
    channel.output_group = "station:Guide 1";
    channel.name = "Guide 1";
    channel.broadcast_name = "CHANNEL";
    channel.rf_channel = std::nullopt;
    channel.station_timezone = "America/Chicago";
    channel.broadcast_standard = "ATSC 1.0";
    channel.service_type = 2;
    channel.major = 1;
    channel.minor = 1;
    channel.program_number = 1;
    channel.pmt_pid = 0x30;
    // The PCR rides on the video PID, both 0x100.
    channel.pcr_pid = 0x100;
    channel.video_pid = 0x100;
    channel.audio_pid = 0x101;
    channel.video_stream_type = 0x02;
    channel.audio_stream_type = 0x81;
    channel.source_id = 1;
    channel.schedule_sheet = "";
    // Unlike the site and the station route, the channel starts enabled, so keep_station_channels
    // selects it for station "station:Guide 1".
    channel.enabled = true;
    return channel;
}

SiteOutput default_site() {
    SiteOutput site;
    site.name = "Primary Site";
    site.call_sign = "STATION";
    site.enabled = false;
    site.address = "";
    site.port = 1329;
    site.interface = "";
    site.ttl = 32;
    site.bitrate_kbps = 200;
    return site;
}

}  // namespace

AppConfig default_app_config() {
    AppConfig config;
    config.sites = {default_site()};
    config.channels = {default_channel()};
    config.psip = default_psip_settings();
    config.program_library = {};
    config.guide_sources = {default_guide_source()};
    config.output_routes = {local_loop_route(), station_output_route()};
    config.auto_start_live = false;
    config.auto_restart_live = true;
    config.startup_route_index = 0;
    config.show_tips = true;
    config.simple_mode = true;
    config.organization_name = "";
    config.setup_completed = false;
    config.commissioning_backup_confirmed = false;
    config.commissioning_psip_ownership_confirmed = false;
    config.commissioning_off_air_confirmed = false;
    return config;
}

// One route per site in the same order, so a route's index matches its site's index.
std::vector<OutputRoute> migrate_sites_to_routes(const std::vector<SiteOutput>& sites) {
    std::vector<OutputRoute> routes;
    routes.reserve(sites.size());
    for (const SiteOutput& site : sites) {
        OutputRoute route;
        // The route name comes from the call sign: "STATION" becomes "STATION PSIP".
        route.name = site.call_sign + " PSIP";
        route.protocol = kProtocolUdpMulticast;
        // The site's enabled flag, address, port, interface, TTL and bitrate carry over; every
        // other route field gets a fixed value.
        route.enabled = site.enabled;
        route.auto_start = false;
        route.auto_restart = true;
        route.destination = site.address;
        route.port = site.port;
        route.network_interface = site.interface;
        route.source_port = 0;
        route.ttl = site.ttl;
        route.bitrate_kbps = site.bitrate_kbps;
        route.packets_per_datagram = 7;
        route.rtp_payload_type = 33;
        route.rtp_ssrc = 0;
        route.transmit_a110 = false;
        route.eas_passthrough = false;
        route.include_psi_test_wrapper = false;
        // Empty channel and guide links leave the route tied to no channel.
        route.channel_name = "";
        route.guide_channel = "";
        route.psip = default_psip_settings();
        routes.push_back(std::move(route));
    }
    return routes;
}

}  // namespace tolvane
