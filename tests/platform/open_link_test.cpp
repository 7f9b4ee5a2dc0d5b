#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/open_link.h"

namespace tolvane::platform {
namespace {

TEST(OpenWithSystem, HandsOnlyWebLinksOverUnchanged) {
    std::vector<std::string> opened;
    set_link_opener_for_tests([&](const std::string& link) { opened.push_back(link); });
    // A leading blank, another scheme, a plain path or an empty string is never opened.
    const char* links[] = {
        "https://example.com/a b?c=1&d=$(x)",
        "HTTP://EXAMPLE.COM",
        "hTtPs://x",
        "file:///etc/passwd",
        "/home/user/report.pdf",
        "javascript:alert(1)",
        "ftp://example.com",
        "httpx://example.com",
        " https://leading-blank",
        "",
    };
    for (const char* link : links) open_with_system(link);
    set_link_opener_for_tests(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a b?c=1&d=$(x)", "HTTP://EXAMPLE.COM",
                                                "hTtPs://x"}));
}

}  // namespace
}  // namespace tolvane::platform
