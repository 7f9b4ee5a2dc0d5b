/*
 * Builds indented JSON text step by step. Callers issue begin/end, key and scalar calls in
 * document order. The writer keeps one has-members flag per open container to decide commas, line
 * breaks and indentation. A key call sets after_key_, so the value that follows stays on the key's
 * line.
 */
#include "config/json_writer.h"

#include "config/text.h"

namespace tolvane::json {

void append_json_string(std::string& out, std::string_view raw) {
    // A text that is not valid UTF-8 would make the whole file unreadable later.
    std::string repaired;
    // Invalid input is replaced through a local copy that raw then views, so repaired must outlive
    // the loop below.
    if (!is_valid_utf8(raw)) {
        repaired = sanitize_utf8(raw);
        raw = repaired;
    }
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void Writer::newline_indent(std::size_t level) {
    out_ += '\n';
    out_.append(level * 2, ' ');
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (open_.empty()) return;  // the root value
    // An array element: on its own line one level in.
    if (open_.back()) out_ += ',';
    open_.back() = true;
    newline_indent(open_.size());
}

void Writer::key(std::string_view name) {
    if (open_.back()) out_ += ',';
    open_.back() = true;
    newline_indent(open_.size());
    append_json_string(out_, name);
    out_ += ": ";
    after_key_ = true;
}

void Writer::begin_object() {
    before_value();
    out_ += '{';
    open_.push_back(false);
}

void Writer::end_object() {
    // An empty container closes as "{}" on the same line. One with members closes on a new line at
    // the parent's indent, because the pop comes before the indent.
    const bool had_members = open_.back();
    open_.pop_back();
    if (had_members) newline_indent(open_.size());
    out_ += '}';
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    open_.push_back(false);
}

void Writer::end_array() {
    const bool had_members = open_.back();
    open_.pop_back();
    if (had_members) newline_indent(open_.size());
    out_ += ']';
}

void Writer::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void Writer::null() {
    before_value();
    out_ += "null";
}

}  // namespace tolvane::json
