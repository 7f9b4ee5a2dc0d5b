#include "importer/event_list_json.h"

namespace tolvane {

Result<std::vector<EventRecord>> read_event_records_json(std::string_view) {
    return fail("the JSON reader is not part of this build yet");
}

}  // namespace tolvane
