/*
 * Tests how adapter enumerations become the IPv4 interface list and the assigned-address check.
 * The inputs are lists built in the test, a system enumeration replaced through a platform hook,
 * and the real computer's adapters. The replaced enumeration is removed by a guard at scope end.
 */
#include "live/interface_list.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using platform::NetAdapterAddress;
using platform::net_ipv4_entry;

// An IPv6 entry whose last address byte is 1; the IPv4 list and the assigned check must pass it
// over.
NetAdapterAddress ipv6_entry(std::string name) {
    NetAdapterAddress e;
    e.adapter_name = std::move(name);
    e.family = platform::NetFamily::IPv6;
    e.bytes[15] = 1;
    return e;
}

// Clears the hook even when an assertion leaves the test early, so later tests read the real
// adapters.
struct EnumerationGuard {
    ~EnumerationGuard() { platform::net_set_adapter_enumeration_for_tests(nullptr); }
};

TEST(InterfaceList, OrdersNonLoopbackByNameThenAddressAndLoopbackLast) {
    const std::vector<NetAdapterAddress> enumeration = {
        net_ipv4_entry("lo", {127, 0, 0, 1}),
        ipv6_entry("lo"),
        net_ipv4_entry("Wi-Fi", {10, 0, 0, 5}),
        net_ipv4_entry("Ethernet", {192, 168, 1, 20}),
        net_ipv4_entry("Ethernet", {10, 0, 0, 10}),
        net_ipv4_entry("Ethernet", {10, 0, 0, 9}),
        net_ipv4_entry("Ether", {10, 9, 9, 9}),
        net_ipv4_entry("Disconnected", {0, 0, 0, 0}),
        net_ipv4_entry("Wi-Fi", {10, 0, 0, 5}),  // exact repeat
    };
    const std::vector<InterfaceAddress> expected = {
        {"Ether", {10, 9, 9, 9}},
        {"Ethernet", {10, 0, 0, 9}},
        {"Ethernet", {10, 0, 0, 10}},
        {"Ethernet", {192, 168, 1, 20}},
        {"Wi-Fi", {10, 0, 0, 5}},
        {"lo", {127, 0, 0, 1}},
    };
    EXPECT_EQ(ipv4_interfaces_of(enumeration), expected);
}

TEST(InterfaceList, UsesTheSystemEnumerationAndIsEmptyWhenItFails) {
    EnumerationGuard guard;
    platform::net_set_adapter_enumeration_for_tests([] {
        return Result<std::vector<NetAdapterAddress>>(
            std::vector<NetAdapterAddress>{net_ipv4_entry("lo", {127, 0, 0, 1}),
                                           net_ipv4_entry("eth0", {192, 168, 1, 20})});
    });
    // The hook lists lo first, yet loopback still ends up last.
    const std::vector<InterfaceAddress> expected = {{"eth0", {192, 168, 1, 20}}, {"lo", {127, 0, 0, 1}}};
    EXPECT_EQ(list_ipv4_interfaces(), expected);

    platform::net_set_adapter_enumeration_for_tests(
        [] { return Result<std::vector<NetAdapterAddress>>(fail("Permission denied")); });
    // A failing enumeration yields an empty list, not an error.
    EXPECT_TRUE(list_ipv4_interfaces().empty());
}

TEST(InterfaceList, AssignedAddressLooksAtEveryIpv4EntryOfTheEnumeration) {
    const std::vector<NetAdapterAddress> enumeration = {
        net_ipv4_entry("lo", {127, 0, 0, 1}), ipv6_entry("eth0"), net_ipv4_entry("eth0", {0, 0, 0, 0})};
    EXPECT_TRUE(interface_address_assigned(enumeration, {127, 0, 0, 1}));
    // Unlike the list, the check keeps the all-zero entry.
    EXPECT_TRUE(interface_address_assigned(enumeration, {0, 0, 0, 0}));  // as the system gave it
    EXPECT_FALSE(interface_address_assigned(enumeration, {10, 0, 0, 1}));
    EXPECT_FALSE(interface_address_assigned({}, {127, 0, 0, 1}));
}

TEST(InterfaceList, RealComputerListsItsLoopbackAddress) {
    auto enumeration = platform::net_enumerate_adapters();
    ASSERT_TRUE(enumeration.ok()) << enumeration.error();
    EXPECT_TRUE(interface_address_assigned(enumeration.value(), {127, 0, 0, 1}));
    const auto list = list_ipv4_interfaces();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(is_loopback(list.back()));
}

}  // namespace
}  // namespace tolvane
