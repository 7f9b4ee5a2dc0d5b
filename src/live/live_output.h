#pragma once
// The records a running output shares between its sender thread and the GUI thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "config/app_config.h"
#include "config/output_route.h"
#include "config/schedule_event.h"
#include "platform/result.h"
#include "psip/table_versions.h"

namespace tolvane::psip {
struct RebuildState;
}

namespace tolvane {

// Counters written by the sender thread and read without locks by the GUI thread.
struct LiveOutputStats {
    std::atomic<std::uint64_t> packets_sent{0};
    std::atomic<std::uint64_t> datagrams_sent{0};
    std::atomic<std::uint64_t> bytes_sent{0};
    std::atomic<std::uint64_t> send_errors{0};
    std::atomic<std::uint64_t> consecutive_send_errors{0};
    std::atomic<std::uint64_t> last_send_unix_ms{0};  // 0 before the first successful send
    std::atomic<bool> running{true};                  // true while the sender thread runs
};

// The owner of one running sender. Releasing the handle stops the sender exactly
// as stop_live_output does (stop flag set, thread joined).
struct LiveOutputHandle {
    std::shared_ptr<std::atomic<bool>> stop_flag = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<LiveOutputStats> stats = std::make_shared<LiveOutputStats>();
    std::thread join_handle;  // joinable until stop_live_output has waited for it

    LiveOutputHandle() = default;
    LiveOutputHandle(LiveOutputHandle&&) noexcept = default;
    LiveOutputHandle& operator=(LiveOutputHandle&& other) noexcept;
    LiveOutputHandle(const LiveOutputHandle&) = delete;
    LiveOutputHandle& operator=(const LiveOutputHandle&) = delete;
    ~LiveOutputHandle();
};

// Checks the stream and the route, opens and connects the route's UDP socket on its
// interface and starts the sender thread, which takes over all inputs. `versions` is the
// table-version record of the build that made the stream (empty: the stream's tables
// are all at version 0). A refusal is the operator-facing reason; nothing was sent and
// no thread was started then.
Result<LiveOutputHandle> start_live_output(OutputRoute route, AppConfig configuration,
                                           std::vector<ScheduleEvent> events,
                                           std::vector<std::uint8_t> transport_stream,
                                           psip::TableVersions versions = {});
// The same with the output's build inputs and state (psip/rebuild_state.h) as the build
// that made `transport_stream` left them.
Result<LiveOutputHandle> start_live_output(OutputRoute route, std::shared_ptr<psip::RebuildState> source,
                                           std::vector<std::uint8_t> transport_stream);

// Sets the stop flag and, if the thread is still held, waits for it; a second call does nothing.
void stop_live_output(LiveOutputHandle& handle);

// The application's record of a started route.
struct RunningOutput {
    LiveOutputHandle handle;
    std::int64_t started_at = 0;  // monotonic instant (platform::monotonic_ns) of the start
    std::vector<std::uint64_t> channel_guide_seconds;
    std::uint64_t guide_event_count = 0;
    bool demo_data = false;
};

}  // namespace tolvane
