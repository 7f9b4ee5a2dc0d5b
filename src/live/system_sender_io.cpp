#include <chrono>
#include <thread>

#include "live/live_sender.h"
#include "live/rebuild_worker.h"
#include "platform/clock.h"
#include "psip/psip_tables.h"
#include "psip/rebuild_state.h"
#include "psip/system_tables.h"

namespace tolvane {

SenderIo system_sender_io(platform::UdpSocket socket, std::shared_ptr<psip::RebuildState> source) {
    auto shared_socket = std::make_shared<platform::UdpSocket>(std::move(socket));
    SenderIo io;
    io.send = [shared_socket](const std::uint8_t* data, std::size_t size) {
        return platform::udp_send(*shared_socket, data, size);
    };
    io.monotonic_ns = [] { return platform::monotonic_ns(); };
    io.wall_unix_ns = [] { return platform::now_unix_ns(); };
    io.sleep_ns = [](std::int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); };
    // The builds own the copies from now on; the sender only starts builds and takes
    // their outcome.
    // The retired stream's memory is written over by the next new stream: a running output
    // allocates next to nothing.
    auto worker = std::make_shared<RebuildWorker>([source = std::move(source), spare_marks = std::vector<std::uint8_t>{}](
                                                      SenderStream retired) mutable {
        if (!retired.bytes.empty()) source->spare_stream = std::move(retired.bytes);
        if (!retired.marks.empty()) spare_marks = std::move(retired.marks);
        FinishedBuild outcome;
        // Mostly the clock has moved on by no more than the STT shows, which leaves fresh
        // at every send: the stream being sent is then what a rebuild would give.
        if (psip::rebuild_would_repeat(*source)) {
            outcome.ok = outcome.unchanged = true;
            return outcome;
        }
        psip::PsipBuildResult built = psip::rebuild_psip_tables(*source);
        outcome.ok = built.problems.empty() && !built.transport_stream.empty();
        outcome.unchanged = outcome.ok && source->unchanged;
        if (!outcome.ok || outcome.unchanged) {
            source->spare_stream = std::move(built.transport_stream);
            return outcome;
        }
        outcome.stream = prepare_sender_stream(std::move(built.transport_stream), std::move(spare_marks));
        return outcome;
    });
    io.start_rebuild = [worker](SenderStream& retired) { return worker->start(retired); };
    io.take_rebuild = [worker] { return worker->take(); };
    // The STT carries whole seconds, so one build serves every STT sent within a second: a
    // short stream sends its own STT at every cycle end, hundreds of times a second.
    io.stt_packets = [second = std::int64_t{-1}, packets = std::vector<std::uint8_t>{}]() mutable {
        const std::int64_t now = psip::current_unix_second();
        if (now != second || packets.empty()) {
            packets = psip::build_stt_packets(now);
            second = now;
        }
        return packets;
    };
    return io;
}

}  // namespace tolvane
