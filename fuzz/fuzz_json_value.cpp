// The JSON reader on any text: skipping a value must end in a result, never a crash,
// and a failure always carries its position.
#include "config/json_reader.h"
#include "fuzz_env.h"

TOLVANE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolvane::json::Reader reader(tolvane::fuzz::as_text(data, size));
    const bool ok = reader.skip_value() && reader.finish();
    if (!ok && reader.error().find(" at line ") == std::string::npos) tolvane::fuzz::broken("failure without position");
    return 0;
}
