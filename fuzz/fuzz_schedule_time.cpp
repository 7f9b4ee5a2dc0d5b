// The schedule date-time parser: any text gives a valid date-time or none.
#include "importer/schedule_time.h"
#include "fuzz_env.h"

TOLVANE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = tolvane::parse_schedule_time(tolvane::fuzz::as_text(data, size));
    if (parsed) {
        if (parsed->month < 1 || parsed->month > 12 || parsed->day < 1 || parsed->day > 31 || parsed->hour > 23 ||
            parsed->minute > 59 || parsed->second > 60)
            tolvane::fuzz::broken("date-time out of range");
    }
    return 0;
}
