// The UDP socket seam on the loopback interface: options as the system reads them back,
// name resolution, and address parsing.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <gtest/gtest.h>

#include "platform/udp_socket.h"

namespace tolvane::platform {
namespace {

TEST(UdpSocket, MulticastInterfaceAndTtlAreSetOnTheSocket) {
    auto socket = udp_open_bound({127, 0, 0, 1}, 0);
    ASSERT_TRUE(socket.ok()) << socket.error();
    ASSERT_TRUE(udp_set_multicast_interface(socket.value(), {127, 0, 0, 1}).ok());
    in_addr chosen{};
    socklen_t length = sizeof chosen;
    ASSERT_EQ(::getsockopt(socket->fd, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<char*>(&chosen), &length), 0);
    EXPECT_EQ(chosen.s_addr, htonl(0x7F000001));

    ASSERT_TRUE(udp_set_multicast_ttl(socket.value(), 7).ok());
    int ttl = 0;
    length = sizeof ttl;
    ASSERT_EQ(::getsockopt(socket->fd, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char*>(&ttl), &length), 0);
    EXPECT_EQ(ttl, 7);
    EXPECT_FALSE(udp_set_multicast_ttl(socket.value(), 256).ok());
    EXPECT_FALSE(udp_set_multicast_ttl(socket.value(), 0xFFFFFFFFu).ok());  // not read as "default"
}

// A receiver that is not listening answers "port unreachable"; Linux reports that as
// the failure of the next send on the connected socket. Every datagram must still
// count as sent, so a multiplexer started after Tolvane does not cost half the stream.
TEST(UdpSocket, UnreachablePortDoesNotFailEveryOtherSend) {
    std::uint16_t free_port = 0;
    {
        auto probe = udp_open_bound({127, 0, 0, 1}, 0);
        ASSERT_TRUE(probe.ok()) << probe.error();
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ASSERT_EQ(::getsockname(probe->fd, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        free_port = ntohs(bound.sin_port);
    }  // closed: nothing listens on free_port now
    auto socket = udp_open_bound({127, 0, 0, 1}, 0);
    ASSERT_TRUE(socket.ok()) << socket.error();
    NetEndpoint destination;
    destination.bytes[0] = 127;
    destination.bytes[3] = 1;
    destination.port = free_port;
    ASSERT_TRUE(udp_connect(socket.value(), destination).ok());
    const std::uint8_t datagram[188] = {0x47};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(udp_send(socket.value(), datagram, sizeof datagram), 188u) << i;
}

TEST(UdpSocket, ResolvesHostAndPortText) {
    auto v4 = net_resolve_host_port("239.1.1.1:1329");
    ASSERT_TRUE(v4.ok()) << v4.error();
    ASSERT_FALSE(v4->empty());
    EXPECT_EQ(v4->front().ipv4(), (Ipv4Address{239, 1, 1, 1}));
    EXPECT_EQ(v4->front().port, 1329);
    EXPECT_TRUE(net_is_multicast(v4->front()));

    auto v6 = net_resolve_host_port("::1:5000");
    ASSERT_TRUE(v6.ok()) << v6.error();
    EXPECT_EQ(v6->front().family, NetFamily::IPv6);
    EXPECT_FALSE(net_is_multicast(v6->front()));

    EXPECT_FALSE(net_resolve_host_port(":1329").ok());
    EXPECT_EQ(net_resolve_host_port("127.0.0.1:99999").error(), "invalid port value");
}

TEST(UdpSocket, MulticastRanges) {
    struct Case {
        const char* address;
        bool multicast;
    } cases[] = {{"224.0.0.0", true},  {"239.255.255.255", true}, {"223.255.255.255", false},
                 {"240.0.0.1", false}, {"ff02::1", true},         {"fe80::1", false}};
    for (const auto& c : cases) {
        auto e = net_parse_ip_address(c.address);
        ASSERT_TRUE(e) << c.address;
        EXPECT_EQ(net_is_multicast(*e), c.multicast) << c.address;
    }
    EXPECT_FALSE(net_parse_ip_address("Ethernet"));
    EXPECT_FALSE(net_parse_ip_address("10.0.0.1:80"));
}

}  // namespace
}  // namespace tolvane::platform
