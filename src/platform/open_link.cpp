/*
 * Lets only http and https links through to the system's web-link handler, or to a replacement set
 * by tests. The replacement is a function-local static behind a mutex. open_with_system checks the
 * scheme first, then calls the replacement while holding the lock; when no replacement is set, it
 * releases the lock and calls the system handler.
 */
#include "platform/open_link.h"

#include <cctype>
#include <mutex>

#include "platform/open_link_system.h"

namespace tolvane::platform {
namespace {

std::mutex& opener_mutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& opener_override() {
    static std::function<void(const std::string&)> f;
    return f;
}

// Only text is lowered, so lower must already be in lower case: "HTTPS" matches "https".
bool equals_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool is_web_link(std::string_view link) {
    // The scheme ends at the first colon. "mailto:x" and a text with no colon both give false.
    const auto colon = link.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = link.substr(0, colon);
    return equals_lower(scheme, "http") || equals_lower(scheme, "https");
}

void open_with_system(std::string_view link) {
    if (!is_web_link(link)) return;
    const std::string text(link);
    {
        std::lock_guard<std::mutex> lock(opener_mutex());
        if (opener_override()) {
            opener_override()(text);
            return;
        }
    }
    open_link_with_system_handler(text);
}

void set_link_opener_for_tests(std::function<void(const std::string&)> opener) {
    std::lock_guard<std::mutex> lock(opener_mutex());
    opener_override() = std::move(opener);
}

}  // namespace tolvane::platform
