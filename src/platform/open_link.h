#pragma once
// Opening a web link in the operator's default browser.

#include <functional>
#include <string>
#include <string_view>

namespace tolvane::platform {

// True when the link's scheme (the text before the first ':') is http or https, in any case.
bool is_web_link(std::string_view link);

// Hands an http or https link, unchanged and as one argument, to the system's handler for
// web links (xdg-open here), without a command interpreter and without waiting. Any other
// text is ignored; a failure to open the link is ignored too.
void open_with_system(std::string_view link);

// Replaces the system handler (nullptr restores it). The replacement sees only web links.
void set_link_opener_for_tests(std::function<void(const std::string&)> opener);

}  // namespace tolvane::platform
