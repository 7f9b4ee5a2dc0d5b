/*
 * Validates an output route and prepares its connected UDP socket, returning a message for the
 * operator at the first failure. Every route check runs before any socket is opened. The
 * destination is built from trimmed text and the port and resolved, and only the first endpoint is
 * used. The interface must be a literal, specific IPv4 address assigned to a local adapter.
 * Loopback is limited to a local destination.
 */
#include "live/output_socket.h"

#include <string>

#include "config/text.h"
#include "live/interface_list.h"

namespace tolvane {
namespace {

bool is_sent_protocol(const std::string& protocol) {
    // UDP unicast, UDP multicast or RTP; any other protocol string is refused.
    return protocol == kProtocolUdpUnicast || protocol == kProtocolUdpMulticast || protocol == kProtocolRtp;
}

bool is_ipv4_localhost(const platform::NetEndpoint& e) {
    return e.family == platform::NetFamily::IPv4 && e.ipv4() == platform::Ipv4Address{127, 0, 0, 1};
}

}  // namespace

Result<platform::UdpSocket> open_output_socket(const OutputRoute& route) {
    if (!route.enabled) return fail("The selected output route is disabled.");
    if (!is_sent_protocol(route.protocol)) return fail("Select a UDP or RTP output route.");

    const std::string target = std::string(trim_white_space(route.destination)) + ":" + std::to_string(route.port);
    auto resolved = platform::net_resolve_host_port(target);
    if (!resolved.ok()) return fail("Invalid destination: " + resolved.error());
    if (resolved->empty()) return fail("Destination did not resolve.");
    // When the name resolves to several endpoints, only the first is used.
    const platform::NetEndpoint destination = resolved->front();

    const std::string_view interface_text = trim_white_space(route.network_interface);
    if (interface_text.empty()) return fail("Select a specific IPv4 network interface before transmitting.");
    const auto interface_ip = platform::net_parse_ip_address(interface_text);
    if (!interface_ip) return fail("Interface must be an IP address, such as 127.0.0.1.");
    const platform::Ipv4Address local = interface_ip->ipv4();
    if (interface_ip->family != platform::NetFamily::IPv4 || local == platform::Ipv4Address{0, 0, 0, 0})
        return fail("Select a specific IPv4 network interface before transmitting.");

    auto adapters = platform::net_enumerate_adapters();
    if (!adapters.ok()) return fail("Could not read Windows network interfaces: " + adapters.error());
    if (!interface_address_assigned(adapters.value(), local))
        return fail("Interface " + platform::net_format_ipv4(local) +
                    " is not assigned to this computer. Select an available interface.");
    if (local[0] == 127 && !is_ipv4_localhost(destination))
        return fail("The loopback interface can only send to the local TSReader destination.");

    auto socket = platform::udp_open_bound(local, route.source_port);
    if (!socket.ok()) return fail("Could not open the UDP socket: " + socket.error());
    // Only a multicast destination needs its outgoing interface chosen explicitly.
    if (platform::net_is_multicast(destination)) {
        auto chosen = platform::udp_set_multicast_interface(socket.value(), local);
        if (!chosen.ok())
            return fail("Could not select multicast interface " + platform::net_format_ipv4(local) + ": " +
                        chosen.error());
    }
    // Set for every route; the system applies it to multicast datagrams only.
    auto ttl = platform::udp_set_multicast_ttl(socket.value(), route.ttl);
    if (!ttl.ok()) return fail("Could not set multicast TTL: " + ttl.error());
    // Connecting fixes the destination, so later sends on this socket need not name it.
    auto connected = platform::udp_connect(socket.value(), destination);
    if (!connected.ok()) return fail("Could not connect the UDP socket: " + connected.error());
    return std::move(socket).value();
}

}  // namespace tolvane
