#pragma once
// The web service's address and the fixed values of this build.

#include <chrono>
#include <string>

#include "platform/https_client.h"
#include "platform/result.h"

namespace tolvane {

inline constexpr const char* kAppVersion = "2.2.7";
inline constexpr const char* kBuildNumber = "2207";
inline constexpr const char* kUserAgent = "Tolvane/2.2.7 (build 2207)";

// The host of the station lookups, the update manifest and the installer downloads: the
// build's TOLVANE_WEB_SERVICE_HOST (empty: no request is ever made).
std::string web_service_host();
// Test seam, code only: replaces the build's host (nothing: the build's again).
void set_web_service_host_for_tests(std::optional<std::string> host);

// "https://{host}/api/v1".
std::string service_base();

// The settings of one client: its time-outs and user agent. Building fails, with
// "The web service connection could not be prepared: {}", when the build has no host.
struct ServiceClient {
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::chrono::milliseconds total_timeout{12000};
    std::string user_agent;
};
Result<ServiceClient> prepare_client(std::optional<std::chrono::milliseconds> connect_timeout,
                                     std::chrono::milliseconds total_timeout, std::string user_agent);

// The client-not-prepared text around a cause.
std::string connection_not_prepared(const std::string& cause);

// The lookup client: connect time-out 5 s, 12 s per request, the user agent.
Result<ServiceClient> build_service_client();

// One request through the platform's HTTPS client with the client's settings.
platform::HttpsOutcome send_request(const ServiceClient& client, platform::HttpsMethod method,
                                    const std::string& url, std::string body, std::uint64_t max_body_bytes);

// Answer size limits.
inline constexpr std::uint64_t kLookupBodyLimit = 1024ull * 1024;       // lookups and manifest: 1 MiB
inline constexpr std::uint64_t kInstallerBodyLimit = 512ull * 1024 * 1024;  // installer: 512 MiB

}  // namespace tolvane
