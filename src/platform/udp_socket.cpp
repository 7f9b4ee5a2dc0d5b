// The Linux side; the Windows side is in udp_socket_win32.cpp.
#ifndef _WIN32

#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tolvane::platform {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

// Fills a socket address for the endpoint; gives its length.
socklen_t to_sockaddr(const NetEndpoint& endpoint, sockaddr_storage& out) {
    // Zeroing the storage leaves sin6_flowinfo, sin6_scope_id and any padding at zero.
    std::memset(&out, 0, sizeof out);
    if (endpoint.family == NetFamily::IPv4) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&out);
        sin->sin_family = AF_INET;
        // htons puts the port in network order, so port 5000 is stored as the bytes 0x13 0x88.
        sin->sin_port = htons(endpoint.port);
        std::memcpy(&sin->sin_addr, endpoint.bytes.data(), 4);
        return sizeof(sockaddr_in);
    }
    // Any family other than IPv4 is written as IPv6.
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&out);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(endpoint.port);
    std::memcpy(&sin6->sin6_addr, endpoint.bytes.data(), 16);
    return sizeof(sockaddr_in6);
}

}  // namespace

bool net_is_multicast(const NetEndpoint& endpoint) {
    if (endpoint.family == NetFamily::IPv4) return (endpoint.bytes[0] & 0xF0) == 0xE0;
    return endpoint.bytes[0] == 0xFF;
}

std::optional<NetEndpoint> net_parse_ip_address(std::string_view text) {
    // The copy gives inet_pton the terminating NUL it needs.
    const std::string s(text);
    NetEndpoint e;
    in_addr v4{};
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        e.family = NetFamily::IPv4;
        std::memcpy(e.bytes.data(), &v4, 4);
        return e;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
        e.family = NetFamily::IPv6;
        std::memcpy(e.bytes.data(), &v6, 16);
        return e;
    }
    return std::nullopt;
}

Result<std::vector<NetEndpoint>> net_resolve_host_port(std::string_view text) {
    // The last colon splits host from port, so both "::1:5000" and "[::1]:5000" give port 5000.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return fail("invalid socket address");
    std::string host(text.substr(0, colon));
    const std::string port_text(text.substr(colon + 1));
    // Brackets around an IPv6 host are removed, so "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned long port = 0;
    // Limiting the port to five digits keeps stoul from overflowing or throwing, and the range
    // check then rejects values such as "70000". An empty host is still passed on to getaddrinfo.
    if (port_text.empty() || port_text.size() > 5 ||
        port_text.find_first_not_of("0123456789") != std::string::npos ||
        (port = std::stoul(port_text)) > 65535)
        return fail("invalid port value");

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // No service is passed, so the port is set on each result below rather than looked up.
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        // EAI_SYSTEM keeps its reason in errno instead of in the return code.
        if (rc == EAI_SYSTEM) return fail(system_error_text(errno));
        return fail(gai_strerror(rc));
    }
    std::vector<NetEndpoint> out;
    for (const addrinfo* it = found; it != nullptr; it = it->ai_next) {
        NetEndpoint e;
        e.port = static_cast<std::uint16_t>(port);
        if (it->ai_family == AF_INET) {
            e.family = NetFamily::IPv4;
            std::memcpy(e.bytes.data(), &reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr, 4);
        } else if (it->ai_family == AF_INET6) {
            e.family = NetFamily::IPv6;
            std::memcpy(e.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(it->ai_addr)->sin6_addr, 16);
        } else {
            // Results of other families are skipped, so a host with no IP address gives an empty
            // list.
            continue;
        }
        out.push_back(e);
    }
    freeaddrinfo(found);
    return out;
}

// The old descriptor is closed before the other's is taken. Setting other.fd to -1 keeps the
// other's destructor from closing the descriptor that now belongs here.
UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        udp_close(*this);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() { udp_close(*this); }

// Closing twice is harmless, because the descriptor is set to -1 after the first close.
void udp_close(UdpSocket& socket) {
    if (socket.fd >= 0) ::close(socket.fd);
    socket.fd = -1;
}

Result<UdpSocket> udp_open_bound(const Ipv4Address& local, std::uint16_t port) {
    // SOCK_CLOEXEC keeps the descriptor out of programs this process later starts.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return fail(system_error_text(errno));
    // The descriptor is wrapped at once, so the socket's destructor closes it when bind fails.
    UdpSocket socket(fd);
    NetEndpoint endpoint;
    endpoint.family = NetFamily::IPv4;
    std::memcpy(endpoint.bytes.data(), local.data(), 4);
    endpoint.port = port;
    sockaddr_storage address;
    const socklen_t length = to_sockaddr(endpoint, address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return fail(system_error_text(errno));
    return socket;
}

// This picks, by its IPv4 address, the local interface that outgoing multicast datagrams leave
// from.
Status udp_set_multicast_interface(UdpSocket& socket, const Ipv4Address& local) {
    in_addr address{};
    std::memcpy(&address, local.data(), 4);
    if (::setsockopt(socket.fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) != 0)
        return fail(system_error_text(errno));
    return success();
}

Status udp_set_multicast_ttl(UdpSocket& socket, std::uint32_t ttl) {
    // Values the system cannot hold are passed as 256, which it refuses as it should.
    const int value = ttl > 255 ? 256 : static_cast<int>(ttl);
    if (::setsockopt(socket.fd, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) != 0)
        return fail(system_error_text(errno));
    return success();
}

// Connecting fixes the destination, so udp_send can use send without an address, and refusals of
// earlier datagrams surface as ECONNREFUSED.
Status udp_connect(UdpSocket& socket, const NetEndpoint& destination) {
    sockaddr_storage address;
    const socklen_t length = to_sockaddr(destination, address);
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return fail(system_error_text(errno));
    return success();
}

std::optional<std::size_t> udp_send(UdpSocket& socket, const std::uint8_t* data, std::size_t size) {
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
    ssize_t sent = ::send(socket.fd, data, size, MSG_NOSIGNAL);
    // A connected UDP socket reports a "port unreachable" answer to an earlier
    // datagram as the failure of the next send, which then never leaves. The
    // error is consumed by that report, so send the datagram once more: a
    // receiver that is not listening yet must not cost every other datagram.
    if (sent < 0 && errno == ECONNREFUSED) sent = ::send(socket.fd, data, size, MSG_NOSIGNAL);
    // When a retry happened, its result decides the outcome. A success gives the number of bytes
    // the system accepted.
    if (sent < 0) return std::nullopt;
    return static_cast<std::size_t>(sent);
}

}  // namespace tolvane::platform

#endif  // !_WIN32
