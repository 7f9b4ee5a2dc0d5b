#pragma once
// A fake socket and fake clocks for driving the sender loop on the test's own thread.
// The monotonic clock moves only when the loop sleeps (or when a test makes a send or a
// rebuild take time), so every instant the loop sees is exact.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "live/live_sender.h"

namespace tolvane::testing {

using Bytes = std::vector<std::uint8_t>;

struct SentDatagram {
    Bytes bytes;
    std::int64_t at_ns = 0;  // monotonic time of the send, relative to the fake's origin
    bool ok = true;
};

struct FakeSenderWorld {
    std::int64_t origin_ns = 10'000'000'000;  // the monotonic clock at the loop start
    std::int64_t mono_ns = origin_ns;
    std::int64_t wall_ns = 1'788'000'000'123'456'789;
    std::atomic<bool> stop{false};

    std::vector<SentDatagram> attempts;
    std::vector<std::int64_t> sleeps;
    std::size_t stop_after_attempts = 50;               // sets the stop flag after this attempt
    std::function<bool(std::size_t attempt)> send_fails;  // attempt counted from 0
    std::function<void(std::size_t attempt)> on_send;     // runs before the outcome is decided
    std::function<void(std::int64_t ns)> on_sleep;

    // Each rebuild takes the next entry (nothing stands for a build with problems);
    // once they are used up, the stream handed over at the start is rebuilt again. A build
    // takes build_ns on the fake clock from its start until its outcome can be taken.
    std::deque<std::optional<Bytes>> rebuilds;
    Bytes initial_stream;
    std::int64_t build_ns = 0;
    bool rebuilds_unchanged = false;  // every build finds the stream being sent
    std::vector<std::size_t> rebuild_at_attempt;   // attempt count when each build started
    std::vector<std::int64_t> rebuild_started_ns;  // relative to the origin
    std::vector<std::size_t> retired_packets;      // packets of the stream handed to each build
    std::size_t starts_while_building = 0;         // the loop must never do this
    std::optional<FinishedBuild> build_under_way;
    std::int64_t build_done_at_ns = 0;
    Bytes stt_packet;
    std::size_t stt_calls = 0;
    // Expires when the loop has released its io.
    std::shared_ptr<int> io_alive = std::make_shared<int>(0);

    std::int64_t now_rel() const { return mono_ns - origin_ns; }

    SenderIo io() {
        SenderIo io;
        io.send = [this](const std::uint8_t* data, std::size_t size) -> std::optional<std::size_t> {
            const std::size_t attempt = attempts.size();
            if (on_send) on_send(attempt);
            const bool fails = send_fails && send_fails(attempt);
            attempts.push_back(SentDatagram{Bytes(data, data + size), now_rel(), !fails});
            if (attempts.size() >= stop_after_attempts) stop = true;
            if (fails) return std::nullopt;
            return size;
        };
        io.monotonic_ns = [this] { return mono_ns; };
        io.wall_unix_ns = [this] { return wall_ns; };
        io.sleep_ns = [this](std::int64_t ns) {
            sleeps.push_back(ns);
            mono_ns += ns;
            wall_ns += ns;
            if (on_sleep) on_sleep(ns);
        };
        io.start_rebuild = [this, alive = io_alive](SenderStream& handed) {
            SenderStream retired = std::move(handed);
            handed = {};
            if (build_under_way) ++starts_while_building;
            rebuild_at_attempt.push_back(attempts.size());
            rebuild_started_ns.push_back(now_rel());
            retired_packets.push_back(retired.bytes.size() / 188);
            std::optional<Bytes> next = initial_stream;
            if (!rebuilds.empty()) {
                next = rebuilds.front();
                rebuilds.pop_front();
            }
            FinishedBuild outcome;
            outcome.ok = next.has_value() || rebuilds_unchanged;
            outcome.unchanged = rebuilds_unchanged;
            if (next && !rebuilds_unchanged) outcome.stream = prepare_sender_stream(std::move(*next));
            build_under_way = std::move(outcome);
            build_done_at_ns = mono_ns + build_ns;
            return true;
        };
        io.take_rebuild = [this]() -> std::optional<FinishedBuild> {
            if (!build_under_way || mono_ns < build_done_at_ns) return std::nullopt;
            std::optional<FinishedBuild> out = std::move(build_under_way);
            build_under_way.reset();
            return out;
        };
        io.stt_packets = [this] {
            ++stt_calls;
            return stt_packet;
        };
        return io;
    }

    std::vector<SentDatagram> successful() const {
        std::vector<SentDatagram> out;
        for (const auto& d : attempts)
            if (d.ok) out.push_back(d);
        return out;
    }
};

// A transport packet on the PID, its continuity counter set to `cc`, its payload filled
// with `marker` so that a test can tell packets apart.
inline Bytes ts_packet(std::uint16_t pid, std::uint8_t marker, std::uint8_t cc = 0x0F) {
    Bytes p(188, marker);
    p[0] = 0x47;
    p[1] = static_cast<std::uint8_t>(0x40 | (pid >> 8));
    p[2] = static_cast<std::uint8_t>(pid & 0xFF);
    p[3] = static_cast<std::uint8_t>(0x10 | (cc & 0x0F));
    return p;
}

// A stream of packets on the given PIDs; packet i carries marker `first_marker` + i.
inline Bytes ts_stream(const std::vector<std::uint16_t>& pids, std::uint8_t first_marker = 0) {
    Bytes out;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const Bytes p = ts_packet(pids[i], static_cast<std::uint8_t>(first_marker + i));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline Bytes ts_stream_of(std::size_t packets, std::uint16_t pid, std::uint8_t first_marker = 0) {
    return ts_stream(std::vector<std::uint16_t>(packets, pid), first_marker);
}

}  // namespace tolvane::testing
