#include "importer/event_list_json.h"

#include "config/json_reader.h"

namespace tolvane {
namespace {

// `start`, `end` and `title` are required; `description` defaults to empty text.
// The array form (three or four strings) comes from the record rules.
bool read_event_record(json::Reader& reader, EventRecord& out) {
    static const json::Field<EventRecord> fields[] = {
        {"start", true, [](json::Reader& r, EventRecord& e) { return r.read_string(e.start); }},
        {"end", true, [](json::Reader& r, EventRecord& e) { return r.read_string(e.end); }},
        {"title", true, [](json::Reader& r, EventRecord& e) { return r.read_string(e.title); }},
        {"description", false, [](json::Reader& r, EventRecord& e) { return r.read_string(e.description); }},
    };
    return json::read_record(reader, "EventRecord", fields, out);
}

bool read_event_record_list(json::Reader& reader, std::vector<EventRecord>& out) {
    return reader.read_list(out, read_event_record);
}

}  // namespace

Result<std::vector<EventRecord>> read_event_records_json(std::string_view text) {
    return json::read_text<std::vector<EventRecord>>(text, read_event_record_list);
}

}  // namespace tolvane
