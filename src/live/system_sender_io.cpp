#include <chrono>
#include <thread>

#include "live/live_sender.h"
#include "live/rebuild_worker.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/rebuild_state.h"
#include "psip/system_tables.h"

namespace tolvane {

SenderIo system_sender_io(platform::UdpSocket socket, const OutputRoute& route, AppConfig configuration,
                          std::vector<ScheduleEvent> events, psip::TableVersions versions) {
    auto shared_socket = std::make_shared<platform::UdpSocket>(std::move(socket));
    // The sender's own copies, from which it rebuilds the stream.
    auto inputs = std::make_shared<psip::RebuildState>(std::move(configuration), std::move(events),
                                                       route.include_psi_test_wrapper, std::move(versions));
    SenderIo io;
    io.send = [shared_socket](const std::uint8_t* data, std::size_t size) {
        return platform::udp_send(*shared_socket, data, size);
    };
    io.monotonic_ns = [] { return platform::monotonic_ns(); };
    io.wall_unix_ns = [] { return platform::now_unix_ns(); };
    io.sleep_ns = [](std::int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); };
    // The worker owns the copies from now on; the sender only starts builds and takes
    // their outcome.
    auto worker = std::make_shared<RebuildWorker>([inputs](SenderStream retired) {
        inputs->spare_stream = std::move(retired.bytes);
        psip::PsipBuildResult built = psip::rebuild_psip_tables(*inputs);
        FinishedBuild outcome;
        if (!built.problems.empty() || built.transport_stream.empty()) {
            inputs->spare_stream = std::move(built.transport_stream);
            return outcome;
        }
        outcome.ok = true;
        outcome.stream = prepare_sender_stream(std::move(built.transport_stream));
        return outcome;
    });
    io.start_rebuild = [worker](SenderStream& retired) { return worker->start(retired); };
    io.take_rebuild = [worker] { return worker->take(); };
    io.stt_packets = [] { return psip::build_stt_packets(); };
    return io;
}

}  // namespace tolvane
