#pragma once
// The computer's network adapters and their addresses, as the system reports them.
// Tests replace the enumeration with net_set_adapter_enumeration_for_tests.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tolvane::platform {

// An IPv4 address, four bytes in network order (a.b.c.d is {a, b, c, d}).
using Ipv4Address = std::array<std::uint8_t, 4>;

enum class NetFamily : std::uint8_t { IPv4, IPv6 };

// One address of one adapter.
struct NetAdapterAddress {
    std::string adapter_name;                 // the name the system shows for the adapter
    NetFamily family = NetFamily::IPv4;
    std::array<std::uint8_t, 16> bytes{};     // IPv4 in the first four bytes

    Ipv4Address ipv4() const { return {bytes[0], bytes[1], bytes[2], bytes[3]}; }
    bool operator==(const NetAdapterAddress&) const = default;
};

NetAdapterAddress net_ipv4_entry(std::string adapter_name, Ipv4Address address);

// Every IPv4 and IPv6 address of every adapter, in the system's order; the failure
// is the system's error text.
Result<std::vector<NetAdapterAddress>> net_enumerate_adapters();

// Replaces the enumeration (nullptr restores the system's).
void net_set_adapter_enumeration_for_tests(
    std::function<Result<std::vector<NetAdapterAddress>>()> enumerate);

// "a.b.c.d".
std::string net_format_ipv4(const Ipv4Address& address);

}  // namespace tolvane::platform
