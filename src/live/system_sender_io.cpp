#include <chrono>
#include <thread>

#include "live/live_sender.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/rebuild_state.h"
#include "psip/system_tables.h"

namespace tolvane {

SenderIo system_sender_io(platform::UdpSocket socket, const OutputRoute& route, AppConfig configuration,
                          std::vector<ScheduleEvent> events, psip::TableVersions versions) {
    auto shared_socket = std::make_shared<platform::UdpSocket>(std::move(socket));
    // The sender's own copies, from which it rebuilds the stream; touched by the sender only.
    auto inputs = std::make_shared<psip::RebuildState>(std::move(configuration), std::move(events),
                                                       route.include_psi_test_wrapper, std::move(versions));
    SenderIo io;
    io.send = [shared_socket](const std::uint8_t* data, std::size_t size) {
        return platform::udp_send(*shared_socket, data, size);
    };
    io.monotonic_ns = [] { return platform::monotonic_ns(); };
    io.wall_unix_ns = [] { return platform::now_unix_ns(); };
    io.sleep_ns = [](std::int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); };
    io.rebuild_stream = [inputs]() -> std::optional<std::vector<std::uint8_t>> {
        psip::PsipBuildResult built = psip::rebuild_psip_tables(*inputs);
        if (!built.problems.empty() || built.transport_stream.empty()) return std::nullopt;
        return std::move(built.transport_stream);
    };
    io.stt_packets = [] { return psip::build_stt_packets(); };
    return io;
}

}  // namespace tolvane
