#include <chrono>
#include <exception>
#include <thread>

#include "live/live_output.h"
#include "live/live_sender.h"
#include "live/output_socket.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/system_tables.h"

namespace tolvane {
namespace {

// The sender's own copies, from which it rebuilds the stream.
struct RebuildInputs {
    AppConfig configuration;
    std::vector<ScheduleEvent> events;
    bool include_psi_test_wrapper = false;
};

SenderIo system_sender_io(platform::UdpSocket socket, const OutputRoute& route, AppConfig configuration,
                          std::vector<ScheduleEvent> events) {
    auto shared_socket = std::make_shared<platform::UdpSocket>(std::move(socket));
    auto inputs = std::make_shared<const RebuildInputs>(
        RebuildInputs{std::move(configuration), std::move(events), route.include_psi_test_wrapper});
    SenderIo io;
    io.send = [shared_socket](const std::uint8_t* data, std::size_t size) {
        return platform::udp_send(*shared_socket, data, size);
    };
    io.monotonic_ns = [] { return platform::monotonic_ns(); };
    io.wall_unix_ns = [] { return platform::now_unix_ns(); };
    io.sleep_ns = [](std::int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); };
    io.rebuild_stream = [inputs]() -> std::optional<std::vector<std::uint8_t>> {
        psip::PsipBuildResult built =
            psip::build_psip_tables(inputs->configuration, inputs->events, inputs->include_psi_test_wrapper);
        if (!built.problems.empty() || built.transport_stream.empty()) return std::nullopt;
        return std::move(built.transport_stream);
    };
    io.stt_packets = [] { return psip::build_stt_packets(); };
    return io;
}

}  // namespace

Result<LiveOutputHandle> start_live_output(OutputRoute route, AppConfig configuration,
                                           std::vector<ScheduleEvent> events,
                                           std::vector<std::uint8_t> transport_stream) {
    if (transport_stream.empty() || transport_stream.size() % kTsPacketSize != 0)
        return fail("Generated transport stream is invalid.");
    auto socket = open_output_socket(route);
    if (!socket.ok()) return fail(socket.error());

    LiveOutputHandle handle;
    handle.stats->running.store(true);
    SenderInputs inputs;
    inputs.settings = sender_settings_for(route, configuration.psip);
    inputs.io = system_sender_io(std::move(socket).value(), route, std::move(configuration), std::move(events));
    inputs.transport_stream = std::move(transport_stream);
    inputs.stop_flag = handle.stop_flag;
    inputs.stats = handle.stats;
    try {
        handle.join_handle = std::thread(sender_thread_main, std::move(inputs));
    } catch (const std::exception& e) {
        handle.stats->running.store(false);
        return fail(std::string("Could not start the sender thread: ") + e.what());
    }
    return handle;
}

}  // namespace tolvane
