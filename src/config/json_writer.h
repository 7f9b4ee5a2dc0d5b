#pragma once
// Pretty JSON writer for the stored records.
//
// Layout: two-space indentation per nesting level, every object member and array
// element on a line of its own, "key": value with one blank after the colon, "[]"
// and "{}" for empty containers, and no line break after the root value. Texts are
// escaped minimally (quotation mark, reverse solidus, control characters) and are
// always valid UTF-8: any invalid byte sequence in a text becomes U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::json {

class Writer {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next member of the current object.
    void key(std::string_view name);

    void string(std::string_view text);
    void boolean(bool value);
    void unsigned_integer(std::uint64_t value);
    void null();

    // The text written so far.
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void newline_indent(std::size_t level);

    std::string out_;
    // One entry per open container: whether it has members yet.
    std::vector<bool> open_;
    bool after_key_ = false;
};

// Appends `text` as a JSON string (quotes included) to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tolvane::json
