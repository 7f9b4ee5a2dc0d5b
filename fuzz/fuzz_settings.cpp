// settings.json: a configuration that reads must write and read back the same.
#include "config/app_config.h"
#include "fuzz_env.h"

TOLVANE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto config = tolvane::read_app_config_json(tolvane::fuzz::as_text(data, size));
    if (!config) return 0;
    auto text = tolvane::write_app_config_json(*config);
    if (!text) return 0;
    auto again = tolvane::read_app_config_json(*text);
    if (!again) tolvane::fuzz::broken("written settings do not read back");
    if (!(*again == *config)) tolvane::fuzz::broken("settings changed through writing");
    return 0;
}
