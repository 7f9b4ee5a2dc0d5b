/*
 * Keeps the web service host, which is the build's TOLVANE_WEB_SERVICE_HOST or a test override
 * held behind a mutex, and builds the API base address from it. prepare_client refuses to make a
 * ServiceClient while that host is empty, so code that first prepares a client sends nothing from
 * a build without a host. send_request copies the client's time-outs, user agent and body limit
 * into one platform HTTPS request.
 */
#include "services/web_service.h"

#include <mutex>

#ifndef TOLVANE_WEB_SERVICE_HOST
#define TOLVANE_WEB_SERVICE_HOST ""
#endif

namespace tolvane {
namespace {

// Function-local statics are built on first use, which the language makes thread-safe, and the
// mutex guards every read and write of the override.
std::mutex& host_mutex() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& host_override() {
    static std::optional<std::string> host;
    return host;
}

}  // namespace

std::string web_service_host() {
    std::lock_guard<std::mutex> lock(host_mutex());
    // Any override hides the build's host, even an empty string, and an empty one makes
    // prepare_client fail.
    if (host_override()) return *host_override();
    return TOLVANE_WEB_SERVICE_HOST;
}

void set_web_service_host_for_tests(std::optional<std::string> host) {
    std::lock_guard<std::mutex> lock(host_mutex());
    host_override() = std::move(host);
}

std::string service_base() { return "https://" + web_service_host() + "/api/v1"; }

std::string connection_not_prepared(const std::string& cause) {
    return "The web service connection could not be prepared: " + cause;
}

Result<ServiceClient> prepare_client(std::optional<std::chrono::milliseconds> connect_timeout,
                                     std::chrono::milliseconds total_timeout, std::string user_agent) {
    if (web_service_host().empty()) return fail(connection_not_prepared("no web service host is set in this build"));
    ServiceClient client;
    client.connect_timeout = connect_timeout;
    client.total_timeout = total_timeout;
    client.user_agent = std::move(user_agent);
    return client;
}

Result<ServiceClient> build_service_client() {
    return prepare_client(std::chrono::seconds(5), std::chrono::seconds(12), kUserAgent);
}

platform::HttpsOutcome send_request(const ServiceClient& client, platform::HttpsMethod method,
                                    const std::string& url, std::string body, std::uint64_t max_body_bytes) {
    platform::HttpsRequest request;
    request.method = method;
    request.url = url;
    request.body = std::move(body);
    // Only POST bodies are labelled as JSON, and other methods send no content type.
    if (method == platform::HttpsMethod::Post) request.content_type = "application/json";
    request.user_agent = client.user_agent;
    request.connect_timeout = client.connect_timeout;
    request.total_timeout = client.total_timeout;
    request.max_body_bytes = max_body_bytes;
    return platform::https_request(request);
}

}  // namespace tolvane
