// Workbooks through the importer's entry, one target per kind: the input is written
// to a file with the kind's extension (TOLVANE_WORKBOOK_EXTENSION) and imported as a
// weekly grid, as the import window would.
#include "importer/schedule_import.h"
#include "fuzz_env.h"

TOLVANE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolvane::ImportRequest request;
    request.path = tolvane::fuzz::put_file(std::string("grid.") + TOLVANE_WORKBOOK_EXTENSION, data, size);
    request.format = tolvane::kFormatWeeklyGrid;
    request.year = 2026;
    request.month = 9;
    request.channel = "Guide 1";
    tolvane::import_schedule(request);
    return 0;
}
