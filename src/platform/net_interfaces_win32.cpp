// The Windows side of the adapter list: GetAdaptersAddresses, every unicast address of
// every adapter, under the adapter's friendly name.
#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "platform/net_interfaces_system.h"
#include "platform/win32_text.h"

namespace tolvane::platform {

Result<std::vector<NetAdapterAddress>> net_system_adapters() {
    // Anycast, multicast and DNS server lists are left out, so only unicast addresses are read.
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // On ERROR_BUFFER_OVERFLOW the call stores the size it needs in size, and the next try resizes
    // the buffer to that. After four overflows rc is still ERROR_BUFFER_OVERFLOW, and its text is
    // returned as the failure.
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    // The list may grow between the two calls; a few tries cover that.
    for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    // A computer with no adapters gives an empty list, not a failure.
    if (rc == ERROR_NO_DATA) return std::vector<NetAdapterAddress>{};
    if (rc != NO_ERROR) return fail(win32::error_message(rc));

    std::vector<NetAdapterAddress> out;
    // The adapter records point into buffer. Every field used here is copied into out before the
    // function returns.
    for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        // When an adapter has no friendly name, its AdapterName is used instead.
        const std::string name = adapter->FriendlyName != nullptr ? win32::utf8(adapter->FriendlyName)
                                                                  : std::string(adapter->AdapterName);
        for (const auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            // A unicast entry without a socket address is skipped.
            if (address == nullptr) continue;
            NetAdapterAddress entry;
            entry.adapter_name = name;
            if (address->sa_family == AF_INET) {
                entry.family = NetFamily::IPv4;
                std::memcpy(entry.bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
            } else if (address->sa_family == AF_INET6) {
                entry.family = NetFamily::IPv6;
                std::memcpy(entry.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
            } else {
                // Any family other than IPv4 and IPv6 carries no IP address to report.
                continue;
            }
            out.push_back(std::move(entry));
        }
    }
    return out;
}

}  // namespace tolvane::platform

#endif  // _WIN32
