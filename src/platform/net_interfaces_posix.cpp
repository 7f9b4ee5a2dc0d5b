// The Linux side of the adapter list: getifaddrs.
#ifndef _WIN32

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "platform/net_interfaces_system.h"

namespace tolvane::platform {

Result<std::vector<NetAdapterAddress>> net_system_adapters() {
    ifaddrs* list = nullptr;
    // The system's reason is read from errno at once. On this path the list was never filled, so
    // there is nothing to free.
    if (getifaddrs(&list) != 0) return fail(std::strerror(errno));
    std::vector<NetAdapterAddress> out;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // Entries without an address are skipped.
        if (it->ifa_addr == nullptr || it->ifa_name == nullptr) continue;
        NetAdapterAddress entry;
        // Each address becomes its own entry, so an adapter with two addresses appears twice under
        // the same name.
        entry.adapter_name = it->ifa_name;
        if (it->ifa_addr->sa_family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            entry.family = NetFamily::IPv4;
            // The bytes are copied as stored, in network order, matching the Ipv4Address layout.
            std::memcpy(entry.bytes.data(), &sin->sin_addr, 4);
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
            entry.family = NetFamily::IPv6;
            std::memcpy(entry.bytes.data(), &sin6->sin6_addr, 16);
        } else {
            continue;  // link-layer and other families carry no IP address
        }
        out.push_back(std::move(entry));
    }
    // The list is freed only after every entry has been copied out of it.
    freeifaddrs(list);
    return out;
}


}  // namespace tolvane::platform

#endif  // !_WIN32
