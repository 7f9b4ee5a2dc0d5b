#pragma once
// A generic JSON value for documents built in memory: object, array, text, unsigned
// number or boolean. Objects keep their members in ascending byte order of the keys,
// whatever the order in which they were added, and are written that way.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvane::json {

class Writer;

struct Value;
using Array = std::vector<Value>;
// std::string compares like memcmp: ascending unsigned byte order.
using Object = std::map<std::string, Value>;

struct Value {
    std::variant<bool, std::uint64_t, std::string, Array, Object> data;

    Value(bool b) : data(b) {}
    Value(std::uint64_t n) : data(n) {}
    Value(std::uint32_t n) : data(static_cast<std::uint64_t>(n)) {}
    Value(std::uint16_t n) : data(static_cast<std::uint64_t>(n)) {}
    Value(std::string text) : data(std::move(text)) {}
    Value(std::string_view text) : data(std::string(text)) {}
    Value(const char* text) : data(std::string(text)) {}
    Value(Array array) : data(std::move(array)) {}
    Value(Object object) : data(std::move(object)) {}
};

// Writes the value through the writer (pretty form, two-space indent).
void write_value(Writer& writer, const Value& value);
// The value's pretty text, without a final line break.
std::string pretty_text(const Value& value);

}  // namespace tolvane::json
