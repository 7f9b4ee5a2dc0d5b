/*
 * Reduces an adapter enumeration to IPv4 entries with a non-zero address, sorts them with loopback
 * addresses last, then by adapter name and numeric address, and removes exact repeats.
 * list_ipv4_interfaces applies this to the live enumeration and returns an empty list when
 * enumeration fails. interface_address_assigned instead searches the unfiltered enumeration, so it
 * also matches loopback entries.
 */
#include "live/interface_list.h"

#include <algorithm>
#include <tuple>

namespace tolvane {
namespace {

std::uint32_t as_number(const platform::Ipv4Address& a) {
    return (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) |
           std::uint32_t{a[3]};
}

}  // namespace

bool is_loopback(const InterfaceAddress& entry) { return entry.address[0] == 127; }

std::vector<InterfaceAddress> ipv4_interfaces_of(
    const std::vector<platform::NetAdapterAddress>& enumeration) {
    std::vector<InterfaceAddress> list;
    for (const auto& entry : enumeration) {
        if (entry.family != platform::NetFamily::IPv4) continue;
        const platform::Ipv4Address address = entry.ipv4();
        if (as_number(address) == 0) continue;
        list.push_back(InterfaceAddress{entry.adapter_name, address});
    }
    // std::string compares byte by byte (as unsigned char), a prefix first.
    std::stable_sort(list.begin(), list.end(), [](const InterfaceAddress& a, const InterfaceAddress& b) {
        return std::make_tuple(is_loopback(a), std::string_view(a.name), as_number(a.address)) <
               std::make_tuple(is_loopback(b), std::string_view(b.name), as_number(b.address));
    });
    // std::unique only removes neighbours. Entries with the same name and address also share
    // is_loopback, so the sort has already placed every repeat next to its twin.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

std::vector<InterfaceAddress> list_ipv4_interfaces() {
    auto enumeration = platform::net_enumerate_adapters();
    if (!enumeration.ok()) return {};
    return ipv4_interfaces_of(enumeration.value());
}

bool interface_address_assigned(const std::vector<platform::NetAdapterAddress>& enumeration,
                                const platform::Ipv4Address& address) {
    return std::any_of(enumeration.begin(), enumeration.end(), [&](const platform::NetAdapterAddress& e) {
        return e.family == platform::NetFamily::IPv4 && e.ipv4() == address;
    });
}

}  // namespace tolvane
