/*
 * Gives a test an IPv4 UDP socket to send datagrams to and read them back from, bound to loopback
 * on a free port unless told otherwise. The Winsock and POSIX builds of the struct share fields
 * and calls. After construction, port holds the bound port, and fd stays -1 when opening or
 * binding failed, so callers check fd before use. receive then waits up to a timeout and returns
 * one datagram per call.
 */
#pragma once
// A UDP receiver for the datagrams a test sends to itself.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace tolvane::testing {

#ifdef _WIN32
struct UdpReceiver {
    // SOCKET is widened to intptr_t so that -1 marks no socket, as in the POSIX build.
    std::intptr_t fd = -1;
    std::uint16_t port = 0;

    // Bound to the IPv4 address (network order bytes) and a port the system chooses.
    explicit UdpReceiver(const std::uint8_t (&address)[4] = {127, 0, 0, 1}, std::uint16_t fixed_port = 0) {
        WSADATA data;
        // Each object starts Winsock and its destructor calls WSACleanup, keeping the pair
        // balanced per receiver.
        WSAStartup(MAKEWORD(2, 2), &data);
        const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET) return;
        // 8 << 20 asks for an 8 MiB receive buffer, so bursts queue while the test is not reading.
        const int big = 8 << 20;
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&big), sizeof big);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(fixed_port);
        std::memcpy(&sin.sin_addr, address, 4);
        if (::bind(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
            ::closesocket(s);
            return;
        }
        int len = sizeof sin;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sin), &len);
        // Port 0 at bind lets the system choose; getsockname reads back the port it picked.
        port = ntohs(sin.sin_port);
        fd = static_cast<std::intptr_t>(s);
    }
    ~UdpReceiver() {
        if (fd != -1) ::closesocket(static_cast<SOCKET>(fd));
        WSACleanup();
    }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    // The next datagram, or nothing when none came within the wait.
    std::optional<std::vector<std::uint8_t>> receive(int wait_ms) {
        WSAPOLLFD p{static_cast<SOCKET>(fd), POLLRDNORM, 0};
        if (WSAPoll(&p, 1, wait_ms) <= 0) return std::nullopt;
        // 65536 bytes holds any UDP payload whole; the vector is then cut to the received length.
        std::vector<std::uint8_t> buf(65536);
        const int n = ::recv(static_cast<SOCKET>(fd), reinterpret_cast<char*>(buf.data()),
                             static_cast<int>(buf.size()), 0);
        if (n < 0) return std::nullopt;
        buf.resize(static_cast<std::size_t>(n));
        return buf;
    }
};
#else
struct UdpReceiver {
    int fd = -1;
    std::uint16_t port = 0;

    // Bound to the IPv4 address (network order bytes) and a port the system chooses.
    explicit UdpReceiver(const std::uint8_t (&address)[4] = {127, 0, 0, 1}, std::uint16_t fixed_port = 0) {
        // SOCK_CLOEXEC keeps the socket from passing to programs started with exec.
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int big = 8 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(fixed_port);
        std::memcpy(&sin.sin_addr, address, 4);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        socklen_t len = sizeof sin;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
        port = ntohs(sin.sin_port);
    }
    ~UdpReceiver() {
        if (fd >= 0) ::close(fd);
    }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    // The next datagram, or nothing when none came within the wait.
    std::optional<std::vector<std::uint8_t>> receive(int wait_ms) {
        pollfd p{fd, POLLIN, 0};
        // A timeout (0) and a poll error (-1) both yield nothing.
        if (::poll(&p, 1, wait_ms) <= 0) return std::nullopt;
        std::vector<std::uint8_t> buf(65536);
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n < 0) return std::nullopt;
        buf.resize(static_cast<std::size_t>(n));
        return buf;
    }
};
#endif

}  // namespace tolvane::testing
