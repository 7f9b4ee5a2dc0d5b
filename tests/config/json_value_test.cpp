// The generic JSON value: members in ascending byte order of their keys at every level,
// whatever the order they were added in, written in the pretty form.

#include <gtest/gtest.h>

#include "config/json_value.h"

namespace tolvane::json {
namespace {

TEST(JsonValue, MembersInByteOrderAtEveryLevel) {
    Object inner;
    inner.emplace("zeta", std::uint64_t{1});
    inner.emplace("Alpha", "A \"quoted\" text");
    Object root;
    root.emplace("b", true);
    root.emplace("a", Array{"x", std::uint64_t{2}, Object{}});
    root.emplace("\xC3\xA9", "é");  // non-ASCII keys after every ASCII one
    root.emplace("_", std::move(inner));
    root.emplace("B", Array{});
    EXPECT_EQ(pretty_text(root),
              "{\n"
              "  \"B\": [],\n"
              "  \"_\": {\n"
              "    \"Alpha\": \"A \\\"quoted\\\" text\",\n"
              "    \"zeta\": 1\n"
              "  },\n"
              "  \"a\": [\n"
              "    \"x\",\n"
              "    2,\n"
              "    {}\n"
              "  ],\n"
              "  \"b\": true,\n"
              "  \"\xC3\xA9\": \"\xC3\xA9\"\n"
              "}");
}

}  // namespace
}  // namespace tolvane::json
