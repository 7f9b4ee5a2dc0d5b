// The Windows side of UDP sockets and name resolution: Winsock 2.
#ifdef _WIN32

#include "platform/udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/win32_text.h"

namespace tolvane::platform {
namespace {

// Winsock is started once for the life of the process.
bool winsock_ready() {
    // The lambda runs only on the first call, under the thread-safe start-up of a function-local
    // static. A failed WSAStartup is remembered as well, so every later call returns false without
    // trying again.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// Winsock codes go through the same Win32 message lookup, widened to unsigned long. GetAddrInfoW's
// return code is turned into text here too.
std::string socket_error_text(int error) { return win32::error_message(static_cast<unsigned long>(error)); }
std::string last_socket_error_text() { return socket_error_text(WSAGetLastError()); }

// UdpSocket stores the handle as intptr_t so its header needs no Winsock types; this casts it
// back.
SOCKET handle_of(const UdpSocket& socket) { return static_cast<SOCKET>(socket.fd); }

// Fills out with the system address form of the endpoint, with the port in network byte order, and
// returns the length to pass to bind or connect. Any family other than IPv4 is written as IPv6.
// The zero fill clears sin_zero and the IPv6 flow and scope fields.
int to_sockaddr(const NetEndpoint& endpoint, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (endpoint.family == NetFamily::IPv4) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&out);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(endpoint.port);
        std::memcpy(&sin->sin_addr, endpoint.bytes.data(), 4);
        return sizeof(sockaddr_in);
    }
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

// inet_pton needs Winsock started and a NUL-terminated string, hence the copy. IPv4 is tried
// first, and the port stays 0. Text with a port or with brackets matches neither form and yields
// nothing.
std::optional<NetEndpoint> net_parse_ip_address(std::string_view text) {
    if (!winsock_ready()) return std::nullopt;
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
    // Splitting at the last colon lets unbracketed IPv6 work: "::1:5000" gives host "::1" and port
    // 5000. "[::1]:5000" gives "[::1]", whose brackets are stripped below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return fail("invalid socket address");
    std::string host(text.substr(0, colon));
    const std::string port_text(text.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned long port = 0;
    // The port must be 1 to 5 decimal digits and at most 65535. With digits only and at most five
    // of them, stoul cannot throw. "70000" fails; "0" passes.
    if (port_text.empty() || port_text.size() > 5 ||
        port_text.find_first_not_of("0123456789") != std::string::npos ||
        (port = std::stoul(port_text)) > 65535)
        return fail("invalid port value");
    if (!winsock_ready()) return fail(last_socket_error_text());
    // Windows resolves an empty name to this computer's own addresses; no destination
    // is meant by it, as on the other systems.
    if (host.empty()) return fail(socket_error_text(WSAHOST_NOT_FOUND));

    // AF_UNSPEC asks for both families, and SOCK_DGRAM keeps each address to one entry rather than
    // one per socket type. No service is passed, so the parsed port is set on each endpoint
    // instead.
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    ADDRINFOW* found = nullptr;
    const int rc = GetAddrInfoW(win32::wide(host).c_str(), nullptr, &hints, &found);
    // GetAddrInfoW reports its error as the return value, not through WSAGetLastError.
    if (rc != 0) return fail(socket_error_text(rc));
    std::vector<NetEndpoint> out;
    // Entries keep the resolver's order; other families are skipped. If none remain, the empty
    // list is still returned as a success.
    for (const ADDRINFOW* it = found; it != nullptr; it = it->ai_next) {
        NetEndpoint e;
        e.port = static_cast<std::uint16_t>(port);
        if (it->ai_family == AF_INET) {
            e.family = NetFamily::IPv4;
            std::memcpy(e.bytes.data(), &reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr, 4);
        } else if (it->ai_family == AF_INET6) {
            e.family = NetFamily::IPv6;
            std::memcpy(e.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(it->ai_addr)->sin6_addr, 16);
        } else {
            continue;
        }
        out.push_back(e);
    }
    FreeAddrInfoW(found);
    return out;
}

// The self-check matters: without it, closing this socket would set fd to -1 and then copy that -1
// back, leaking nothing but losing the handle.
UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        udp_close(*this);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() { udp_close(*this); }

// Closing twice is harmless, because fd is -1 after the first call.
void udp_close(UdpSocket& socket) {
    if (socket.fd != -1) ::closesocket(handle_of(socket));
    socket.fd = -1;
}

// The handle is wrapped in a UdpSocket at once, so each failing return after that closes it
// through the destructor.
Result<UdpSocket> udp_open_bound(const Ipv4Address& local, std::uint16_t port) {
    if (!winsock_ready()) return fail(last_socket_error_text());
    // Not inherited by processes this one starts.
    const SOCKET handle = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) return fail(last_socket_error_text());
    UdpSocket socket(static_cast<std::intptr_t>(handle));
    // A "port unreachable" answer must not turn into errors on this socket: the sender
    // keeps sending to a receiver that is not listening yet.
    BOOL report = FALSE;
    DWORD returned = 0;
    // Passing FALSE through SIO_UDP_CONNRESET stops Winsock from reporting an ICMP
    // port-unreachable as WSAECONNRESET on later calls. The result of this call is not checked.
    WSAIoctl(handle, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    NetEndpoint endpoint;
    endpoint.family = NetFamily::IPv4;
    std::memcpy(endpoint.bytes.data(), local.data(), 4);
    endpoint.port = port;
    sockaddr_storage address;
    const int length = to_sockaddr(endpoint, address);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return fail(last_socket_error_text());
    return socket;
}

Status udp_set_multicast_interface(UdpSocket& socket, const Ipv4Address& local) {
    in_addr address{};
    std::memcpy(&address, local.data(), 4);
    // The interface address is copied byte for byte, so it stays in network order as in_addr
    // expects.
    if (::setsockopt(handle_of(socket), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&address),
                     sizeof address) != 0)
        return fail(last_socket_error_text());
    return success();
}

Status udp_set_multicast_ttl(UdpSocket& socket, std::uint32_t ttl) {
    // Values the system cannot hold are refused here, as the other systems do.
    if (ttl > 255) return fail(socket_error_text(WSAEINVAL));
    // Winsock reads this option as a 4-byte integer. A ttl of 256 was already refused above
    // without calling setsockopt.
    const DWORD value = ttl;
    if (::setsockopt(handle_of(socket), IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&value),
                     sizeof value) != 0)
        return fail(last_socket_error_text());
    return success();
}

Status udp_connect(UdpSocket& socket, const NetEndpoint& destination) {
    sockaddr_storage address;
    const int length = to_sockaddr(destination, address);
    // Connecting a UDP socket only sets the default destination for send; no packets are
    // exchanged.
    if (::connect(handle_of(socket), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return fail(last_socket_error_text());
    return success();
}

std::optional<std::size_t> udp_send(UdpSocket& socket, const std::uint8_t* data, std::size_t size) {
    // send takes an int length, so sizes above INT_MAX are refused without sending.
    if (size > 0x7FFFFFFF) return std::nullopt;
    const char* bytes = reinterpret_cast<const char*>(data);
    // There is only one retry. If the second send fails for any reason, the result is nothing.
    int sent = ::send(handle_of(socket), bytes, static_cast<int>(size), 0);
    // As on the other systems: a pending "port unreachable" report of an earlier
    // datagram is consumed by this failure; the datagram is sent once more.
    if (sent == SOCKET_ERROR &&
        (WSAGetLastError() == WSAECONNRESET || WSAGetLastError() == WSAECONNREFUSED))
        sent = ::send(handle_of(socket), bytes, static_cast<int>(size), 0);
    if (sent == SOCKET_ERROR) return std::nullopt;
    return static_cast<std::size_t>(sent);
}

}  // namespace tolvane::platform

#endif  // _WIN32
