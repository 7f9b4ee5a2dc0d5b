#include "platform/net_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tolvane::platform {
namespace {

std::mutex& override_mutex() {
    static std::mutex m;
    return m;
}
std::function<Result<std::vector<NetAdapterAddress>>()>& enumeration_override() {
    static std::function<Result<std::vector<NetAdapterAddress>>()> f;
    return f;
}

Result<std::vector<NetAdapterAddress>> system_enumeration() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return fail(std::strerror(errno));
    std::vector<NetAdapterAddress> out;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_name == nullptr) continue;
        NetAdapterAddress entry;
        entry.adapter_name = it->ifa_name;
        if (it->ifa_addr->sa_family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            entry.family = NetFamily::IPv4;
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
    freeifaddrs(list);
    return out;
}

}  // namespace

NetAdapterAddress net_ipv4_entry(std::string adapter_name, Ipv4Address address) {
    NetAdapterAddress entry;
    entry.adapter_name = std::move(adapter_name);
    entry.family = NetFamily::IPv4;
    for (std::size_t i = 0; i < 4; ++i) entry.bytes[i] = address[i];
    return entry;
}

Result<std::vector<NetAdapterAddress>> net_enumerate_adapters() {
    {
        std::lock_guard<std::mutex> lock(override_mutex());
        if (enumeration_override()) return enumeration_override()();
    }
    return system_enumeration();
}

void net_set_adapter_enumeration_for_tests(
    std::function<Result<std::vector<NetAdapterAddress>>()> enumerate) {
    std::lock_guard<std::mutex> lock(override_mutex());
    enumeration_override() = std::move(enumerate);
}

std::string net_format_ipv4(const Ipv4Address& address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

}  // namespace tolvane::platform
