// A settings file driven through the PSIP build: the configuration as start-up
// loads and repairs it, each output route's tables built and checked by the
// analyzer. After a NUL byte the input may carry a guide-data text as well;
// otherwise every channel gets the local loop's demo programs.
#include <algorithm>
#include <cstring>

#include "config/app_config.h"
#include "config/normalize.h"
#include "config/schedule_event.h"
#include "importer/demo_events.h"
#include "psip/analyzer.h"
#include "state/app_state.h"
#include "fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The analyzer logs every run: a folder where operations.log would be keeps the
    // log from growing for as long as the fuzzer runs (a log write failure is silent).
    std::filesystem::create_directories(tolvane::fuzz::work_folder() / "Tolvane" / "operations.log");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = tolvane::fuzz::as_text(data, size);
    const std::size_t split = input.find('\0');
    auto config = tolvane::read_app_config_json(input.substr(0, split));
    if (!config) return 0;
    tolvane::AppState state;
    state.config = std::move(*config);
    tolvane::normalize_config(state.config);
    // Bounded work per input: a few channels and routes are enough to reach every path.
    if (state.config.channels.size() > 8) state.config.channels.resize(8);
    if (state.config.output_routes.size() > 4) state.config.output_routes.resize(4);

    if (split != std::string_view::npos) {
        auto events = tolvane::read_schedule_events_json(input.substr(split + 1));
        if (!events) return 0;
        state.guide_events = std::move(*events);
        if (state.guide_events.size() > 2000) state.guide_events.resize(2000);
    } else {
        for (const auto& channel : state.config.channels) {
            auto demo = tolvane::local_loop_demo_events(channel.name);
            state.guide_events.insert(state.guide_events.end(), demo.begin(), demo.end());
        }
    }
    for (std::uint64_t route = 0; route < state.config.output_routes.size(); ++route) {
        tolvane::run_psip_analyzer(state, route);
    }
    return 0;
}
