/*
 * Routes adapter enumeration either to a replacement set by tests or to the system's own
 * enumeration, and builds and formats IPv4 entries. The replacement is a function-local static
 * behind a mutex. net_enumerate_adapters checks it under that lock and, when it is empty, releases
 * the lock before asking the system.
 */
#include "platform/net_interfaces.h"

#include <mutex>

#include "platform/net_interfaces_system.h"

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
        // The replacement runs while the lock is held, so it must not call
        // net_set_adapter_enumeration_for_tests, or the thread would wait on its own lock.
        if (enumeration_override()) return enumeration_override()();
    }
    return net_system_adapters();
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
