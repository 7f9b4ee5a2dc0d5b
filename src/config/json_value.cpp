/*
 * Turns a Value into pretty JSON text by recursing over its variant and driving a Writer. Arrays
 * and objects open a container, write each child in stored order, then close it; scalars go
 * straight through.
 */
#include "config/json_value.h"

#include "config/json_writer.h"

namespace tolvane::json {

void write_value(Writer& writer, const Value& value) {
    if (const auto* b = std::get_if<bool>(&value.data)) {
        writer.boolean(*b);
    } else if (const auto* n = std::get_if<std::uint64_t>(&value.data)) {
        writer.unsigned_integer(*n);
    } else if (const auto* s = std::get_if<std::string>(&value.data)) {
        writer.string(*s);
    } else if (const auto* a = std::get_if<Array>(&value.data)) {
        writer.begin_array();
        for (const auto& element : *a) write_value(writer, element);
        writer.end_array();
    } else if (const auto* o = std::get_if<Object>(&value.data)) {
        writer.begin_object();
        // Members come out in the map's key order, so the output never depends on the order in
        // which they were inserted.
        for (const auto& [key, member] : *o) {
            writer.key(key);
            write_value(writer, member);
        }
        writer.end_object();
    }
}

std::string pretty_text(const Value& value) {
    Writer writer;
    write_value(writer, value);
    return writer.take();
}

}  // namespace tolvane::json
