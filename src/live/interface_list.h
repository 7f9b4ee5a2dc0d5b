#pragma once
// The computer's IPv4 addresses, offered to the operator as sending interfaces, and the
// check that an address belongs to the computer before a socket is opened on it.

#include <string>
#include <vector>

#include "platform/net_interfaces.h"

namespace tolvane {

struct InterfaceAddress {
    std::string name;                 // the adapter's name as the system reports it
    platform::Ipv4Address address{};  // network order

    bool operator==(const InterfaceAddress&) const = default;
};

// First octet 127.
bool is_loopback(const InterfaceAddress& entry);

// The IPv4 addresses other than 0.0.0.0, non-loopback first, then by name (byte-wise),
// then by address; exact repeats removed. Empty when the adapters cannot be enumerated.
std::vector<InterfaceAddress> list_ipv4_interfaces();
// The same ordering over a given enumeration.
std::vector<InterfaceAddress> ipv4_interfaces_of(
    const std::vector<platform::NetAdapterAddress>& enumeration);

// True when some IPv4 address of the enumeration, as the system gave it, equals the address.
bool interface_address_assigned(const std::vector<platform::NetAdapterAddress>& enumeration,
                                const platform::Ipv4Address& address);

}  // namespace tolvane
