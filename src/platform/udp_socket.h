#pragma once
// UDP sockets and host-and-port name resolution. Failures carry the system's error text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/net_interfaces.h"
#include "platform/result.h"

namespace tolvane::platform {

// An IPv4 or IPv6 address with a port.
struct NetEndpoint {
    NetFamily family = NetFamily::IPv4;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four bytes
    std::uint16_t port = 0;

    Ipv4Address ipv4() const { return {bytes[0], bytes[1], bytes[2], bytes[3]}; }
    bool operator==(const NetEndpoint&) const = default;
};

// IPv4 224.0.0.0/4 or IPv6 ff00::/8.
bool net_is_multicast(const NetEndpoint& endpoint);

// Resolves "host:port" (the port after the last colon; "[v6]:port" also accepted) with
// the system's resolver, numeric addresses and names alike, in the resolver's order.
Result<std::vector<NetEndpoint>> net_resolve_host_port(std::string_view text);

// Parses a numeric IPv4 or IPv6 address (no port); nothing when the text is neither.
std::optional<NetEndpoint> net_parse_ip_address(std::string_view text);

// An IPv4 UDP socket; closed when the value is destroyed. The handle is the system's
// descriptor (a file descriptor, or a Winsock SOCKET); -1 when closed.
struct UdpSocket {
    std::intptr_t fd = -1;

    UdpSocket() = default;
    explicit UdpSocket(std::intptr_t descriptor) : fd(descriptor) {}
    UdpSocket(UdpSocket&& other) noexcept : fd(other.fd) { other.fd = -1; }
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();
};

// An IPv4 UDP socket bound to the local address and port (0 lets the system choose).
Result<UdpSocket> udp_open_bound(const Ipv4Address& local, std::uint16_t port);
// IP_MULTICAST_IF.
Status udp_set_multicast_interface(UdpSocket& socket, const Ipv4Address& local);
// IP_MULTICAST_TTL (the system refuses values above 255).
Status udp_set_multicast_ttl(UdpSocket& socket, std::uint32_t ttl);
Status udp_connect(UdpSocket& socket, const NetEndpoint& destination);
// One send on the connected socket: the byte count sent, or nothing on failure.
// A pending "port unreachable" report from an earlier datagram does not count as
// a failure of this one.
std::optional<std::size_t> udp_send(UdpSocket& socket, const std::uint8_t* data, std::size_t size);
void udp_close(UdpSocket& socket);

}  // namespace tolvane::platform
