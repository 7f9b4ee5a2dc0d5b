/*
 * Starts one output. The first overload wraps the configuration, events and table versions in a
 * shared rebuild state and hands off to the second. The second checks the stream, opens the
 * route's socket and launches a sender thread on the assembled inputs. The handle keeps the stop
 * flag and statistics the thread also holds, so the caller can stop it and read its counters while
 * it runs.
 */
#include <exception>
#include <thread>

#include "live/live_output.h"
#include "live/live_sender.h"
#include "live/output_socket.h"
#include "platform/clock.h"
#include "psip/rebuild_state.h"

namespace tolvane {

Result<LiveOutputHandle> start_live_output(OutputRoute route, AppConfig configuration,
                                           std::vector<ScheduleEvent> events,
                                           std::vector<std::uint8_t> transport_stream,
                                           psip::TableVersions versions) {
    // Read here because `route` is moved as an argument of the same call, and the order in which
    // arguments are evaluated is unspecified.
    const bool wrapper = route.include_psi_test_wrapper;
    return start_live_output(std::move(route),
                             std::make_shared<psip::RebuildState>(std::move(configuration), std::move(events), wrapper,
                                                                  std::move(versions)),
                             std::move(transport_stream));
}

Result<LiveOutputHandle> start_live_output(OutputRoute route, std::shared_ptr<psip::RebuildState> source,
                                           std::vector<std::uint8_t> transport_stream) {
    // Only whole 188-byte packets are accepted: 376 bytes passes, 300 bytes or an empty stream
    // fails.
    if (transport_stream.empty() || transport_stream.size() % kTsPacketSize != 0)
        return fail("Generated transport stream is invalid.");
    auto socket = open_output_socket(route);
    if (!socket.ok()) return fail(socket.error());

    LiveOutputHandle handle;
    // Marked running before the thread exists; the failure path below clears it again.
    handle.stats->running.store(true);
    try {
        SenderInputs inputs;
        inputs.settings = sender_settings_for(route, source->configuration.psip);
        // Joins the threads that make the outputs' rebuilds.
        inputs.io = system_sender_io(std::move(socket).value(), std::move(source));
        inputs.transport_stream = std::move(transport_stream);
        // Shared pointers, so stopping or destroying the handle reaches the loop through the same
        // flag.
        inputs.stop_flag = handle.stop_flag;
        inputs.stats = handle.stats;
        handle.join_handle = std::thread(sender_thread_main, std::move(inputs));
    } catch (const std::exception& e) {
        // std::thread throws std::system_error when the system refuses a new thread.
        handle.stats->running.store(false);
        return fail(std::string("Could not start the sender thread: ") + e.what());
    }
    return handle;
}

}  // namespace tolvane
