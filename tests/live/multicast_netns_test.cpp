// Multicast and unicast set-up of the output socket, tested between two network
// namespaces that the test creates with a veth pair and addresses of its own. Nothing
// is sent outside them. Skipped when namespaces cannot be created here.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "live/live_output.h"
#include "psip/psip_tables.h"
#include "station_fixture.h"
#include "support/tz_and_clock.h"
#include "udp_receiver.h"

namespace tolvane {
namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Two namespaces joined by a veth pair: 10.231.7.1 in the sender's, 10.231.7.2 in the receiver's.
struct NamespacePair {
    std::string sender = "tolvane-live-tx-" + std::to_string(::getpid());
    std::string receiver = "tolvane-live-rx-" + std::to_string(::getpid());
    bool ready = false;

    NamespacePair() {
        if (!run("ip netns add " + sender)) return;
        if (!run("ip netns add " + receiver)) return;
        ready = run("ip -n " + sender + " link add tlvtx type veth peer name tlvrx netns " + receiver) &&
                run("ip -n " + sender + " addr add 10.231.7.1/24 dev tlvtx") &&
                run("ip -n " + receiver + " addr add 10.231.7.2/24 dev tlvrx") &&
                run("ip -n " + sender + " link set tlvtx up") && run("ip -n " + receiver + " link set tlvrx up") &&
                run("ip -n " + sender + " link set lo up") && run("ip -n " + receiver + " link set lo up");
    }
    ~NamespacePair() {
        run("ip netns del " + sender);
        run("ip netns del " + receiver);
    }
};

// Moves the calling thread into a named namespace.
bool enter(const std::string& name) {
    const int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

struct Received {
    std::vector<std::uint8_t> bytes;
    int ttl = -1;
    std::string source;
};

// The next datagram with its IP time-to-live and source address.
std::optional<Received> receive_with_ttl(int fd, int wait_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return std::nullopt;
    Received r;
    r.bytes.resize(65536);
    iovec iov{r.bytes.data(), r.bytes.size()};
    alignas(cmsghdr) char control[256];
    sockaddr_in from{};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, 0);
    if (n < 0) return std::nullopt;
    r.bytes.resize(static_cast<std::size_t>(n));
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&r.ttl, CMSG_DATA(c), sizeof r.ttl);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    r.source = text;
    return r;
}

TEST(OutputSocketNamespaces, MulticastInterfaceAndTtlUnicastDefaultTtlAndIpv6Connect) {
    NamespacePair namespaces;
    if (!namespaces.ready)
        GTEST_SKIP() << "cannot create network namespaces with a veth pair here (needs root and ip netns)";
    testing::ScopedTimeZone utc("UTC");
    testing::ScopedWallClock wall(1'788'264'000);
    const AppConfig config = testing::station_config();
    const auto stream = psip::build_psip_tables(config, {}, false).transport_stream;

    // Everything runs on one thread that moves between the two namespaces; a socket stays
    // in the namespace it was made in.
    std::thread worker([&] {
        ASSERT_TRUE(enter(namespaces.receiver));
        const std::uint8_t any[4] = {0, 0, 0, 0};
        testing::UdpReceiver group_rx(any);
        ASSERT_GE(group_rx.fd, 0);
        ip_mreq join{};
        inet_pton(AF_INET, "239.255.77.7", &join.imr_multiaddr);
        inet_pton(AF_INET, "10.231.7.2", &join.imr_interface);
        ASSERT_EQ(::setsockopt(group_rx.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
        const std::uint8_t peer[4] = {10, 231, 7, 2};
        testing::UdpReceiver unicast_rx(peer);
        ASSERT_GE(unicast_rx.fd, 0);
        const int on = 1;
        ::setsockopt(group_rx.fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        ::setsockopt(unicast_rx.fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);

        ASSERT_TRUE(enter(namespaces.sender));
        int default_ttl = 64;
        std::ifstream("/proc/sys/net/ipv4/ip_default_ttl") >> default_ttl;

        // Multicast: the sender's namespace has no route to 224.0.0.0/4; the datagram
        // leaves through the chosen interface with the route's TTL.
        OutputRoute multicast = testing::loop_route(group_rx.port, kProtocolUdpMulticast);
        multicast.destination = " 239.255.77.7 ";
        multicast.network_interface = "10.231.7.1";
        multicast.ttl = 3;
        auto handle = start_live_output(multicast, config, {}, stream);
        ASSERT_TRUE(handle.ok()) << handle.error();
        auto got = receive_with_ttl(group_rx.fd, 5000);
        stop_live_output(handle.value());
        ASSERT_TRUE(got) << "no multicast datagram arrived";
        EXPECT_EQ(got->ttl, 3);
        EXPECT_EQ(got->source, "10.231.7.1");
        EXPECT_EQ(got->bytes.size(), 188u);

        // Unicast: the route's TTL is not applied, the system default is.
        OutputRoute unicast = testing::loop_route(unicast_rx.port, kProtocolUdpUnicast);
        unicast.destination = "10.231.7.2";
        unicast.network_interface = "10.231.7.1";
        unicast.ttl = 1;
        auto second = start_live_output(unicast, config, {}, stream);
        ASSERT_TRUE(second.ok()) << second.error();
        auto unicast_got = receive_with_ttl(unicast_rx.fd, 5000);
        stop_live_output(second.value());
        ASSERT_TRUE(unicast_got) << "no unicast datagram arrived";
        EXPECT_EQ(unicast_got->ttl, default_ttl);
        EXPECT_NE(unicast_got->ttl, 1);

        // An IPv4 socket cannot be connected to an IPv6 destination.
        OutputRoute ipv6 = unicast;
        ipv6.destination = "::1";
        auto refused = start_live_output(ipv6, config, {}, stream);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().rfind("Could not connect the UDP socket: ", 0), 0u) << refused.error();

        // An address of the other namespace is not this computer's.
        OutputRoute foreign = unicast;
        foreign.network_interface = "10.231.7.2";
        EXPECT_EQ(start_live_output(foreign, config, {}, stream).error(),
                  "Interface 10.231.7.2 is not assigned to this computer. Select an available interface.");
    });
    worker.join();
}

}  // namespace
}  // namespace tolvane
