// The code-only test seam of the HTTPS client (every system).
#include <mutex>

#include "platform/https_client.h"

namespace tolvane::platform {
namespace {

std::mutex& trust_mutex() {
    static std::mutex m;
    return m;
}
HttpsTestTrust& trust() {
    static HttpsTestTrust t;
    return t;
}

}  // namespace

void set_https_trust_for_tests(HttpsTestTrust value) {
    std::lock_guard<std::mutex> lock(trust_mutex());
    trust() = std::move(value);
}

HttpsTestTrust https_trust_for_tests() {
    std::lock_guard<std::mutex> lock(trust_mutex());
    return trust();
}

}  // namespace tolvane::platform
