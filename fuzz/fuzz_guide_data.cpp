// guide-data.json: a guide that reads must write and read back the same.
#include "config/schedule_event.h"
#include "fuzz_env.h"

TOLVANE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto events = tolvane::read_schedule_events_json(tolvane::fuzz::as_text(data, size));
    if (!events) return 0;
    auto again = tolvane::read_schedule_events_json(tolvane::write_schedule_events_json(*events));
    if (!again) tolvane::fuzz::broken("written guide does not read back");
    if (!(*again == *events)) tolvane::fuzz::broken("guide changed through writing");
    return 0;
}
