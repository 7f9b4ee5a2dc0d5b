// CSV event lists: rows read from any text, then checked and turned into events.
#include "importer/csv_event_list.h"
#include "importer/schedule_time.h"
#include "fuzz_env.h"

TOLVANE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rows = tolvane::read_csv_records(tolvane::fuzz::as_text(data, size));
    if (rows) tolvane::rows_to_events(std::move(*rows), "Guide 1", "fuzz.csv");
    return 0;
}
