// The thread that makes an output's rebuilds beside its sending.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "fake_sender_io.h"
#include "live/rebuild_worker.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;

// Holds builds until the test lets them go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    int most_waiting = 0;

    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        most_waiting = std::max(most_waiting, waiting);
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        --waiting;
    }
    // Waits (with a generous deadline) until `count` builds wait here.
    bool wait_for_build(int count = 1) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return waiting >= count; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// The outcome once it is there, waiting at most 30 s.
std::optional<FinishedBuild> take_within_deadline(RebuildWorker& worker) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto done = worker.take()) return done;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

SenderStream stream_of(std::size_t packets) { return prepare_sender_stream(testing::ts_stream_of(packets, 0x1D00)); }

// Starts a build, trying again while the worker is busy for a moment (at most 30 s).
bool start_within_deadline(RebuildWorker& worker, SenderStream retired = {}) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (worker.start(retired)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(RebuildWorker, HandsOverEachOutcomeOnceAndMakesOneBuildAtATime) {
    Gate gate;
    std::atomic<int> builds{0};
    std::atomic<std::size_t> retired_packets{0};
    RebuildWorker worker([&](SenderStream retired) {
        retired_packets = retired.bytes.size() / 188;
        const int n = ++builds;
        if (n == 1) gate.pass();
        FinishedBuild done;
        done.ok = true;
        done.stream = stream_of(static_cast<std::size_t>(10 + n));
        return done;
    });
    EXPECT_FALSE(worker.take().has_value());  // nothing started

    ASSERT_TRUE(start_within_deadline(worker, stream_of(3)));
    ASSERT_TRUE(gate.wait_for_build());
    SenderStream kept = stream_of(4);
    EXPECT_TRUE(worker.start(kept));  // one is under way: nothing changes
    EXPECT_EQ(kept.bytes.size(), 4u * 188u);
    EXPECT_FALSE(worker.take().has_value());
    gate.release();
    const auto first = take_within_deadline(worker);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->ok);
    EXPECT_EQ(first->stream.bytes.size(), 11u * 188u);
    EXPECT_EQ(retired_packets.load(), 3u);  // the build got the stream it was started with
    EXPECT_FALSE(worker.take().has_value());  // only once

    ASSERT_TRUE(start_within_deadline(worker));
    const auto second = take_within_deadline(worker);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->stream.bytes.size(), 12u * 188u);
    EXPECT_EQ(builds.load(), 2);
}

TEST(RebuildWorker, AFaultInABuildIsAFailedBuildAndTheNextOneRuns) {
    std::atomic<int> builds{0};
    RebuildWorker worker([&](SenderStream) {
        if (++builds == 1) throw std::runtime_error("broken build");
        FinishedBuild done;
        done.ok = true;
        done.stream = stream_of(5);
        return done;
    });
    ASSERT_TRUE(start_within_deadline(worker));
    const auto failed = take_within_deadline(worker);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->ok);
    ASSERT_TRUE(start_within_deadline(worker));
    const auto next = take_within_deadline(worker);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->ok);
}

// Higher numbers for lower priorities, on either system.
int priority_of_this_thread() {
#ifdef _WIN32
    return -GetThreadPriority(GetCurrentThread());
#else
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
#endif
}

// Builds take what processor time the senders leave.
TEST(RebuildWorker, BuildsRunBelowThePriorityOfTheThreadThatStartsThem) {
    std::atomic<int> in_build{0};
    RebuildWorker worker([&](SenderStream) {
        in_build = priority_of_this_thread();
        return FinishedBuild{};
    });
    ASSERT_TRUE(start_within_deadline(worker));
    ASSERT_TRUE(take_within_deadline(worker).has_value());
    EXPECT_GT(in_build.load(), priority_of_this_thread());
}

// Outputs started together do not all build at once: a few threads, shared by all of them,
// make the builds in turn; a build still waiting when its output stops is never made.
TEST(RebuildWorker, OutputsShareAFewBuildThreadsAndAStoppedOutputsWaitingBuildIsDropped) {
    Gate gate;
    const int threads = static_cast<int>(rebuild_thread_count());
    const int outputs = threads + 6;
    std::vector<std::atomic<int>> builds(static_cast<std::size_t>(outputs));
    std::vector<std::unique_ptr<RebuildWorker>> workers;
    for (int i = 0; i < outputs; ++i)
        workers.push_back(std::make_unique<RebuildWorker>([&, i](SenderStream) {
            ++builds[static_cast<std::size_t>(i)];
            gate.pass();
            FinishedBuild done;
            done.ok = true;
            return done;
        }));
    for (auto& w : workers) ASSERT_TRUE(start_within_deadline(*w));
    ASSERT_TRUE(gate.wait_for_build(threads));
    {
        // No further build starts while the shared threads are all busy.
        std::unique_lock<std::mutex> lock(gate.mutex);
        EXPECT_FALSE(gate.changed.wait_for(lock, 200ms, [&] { return gate.waiting > threads; }));
    }
    workers.back().reset();  // its build still waits in the queue
    gate.release();
    for (std::size_t i = 0; i + 1 < workers.size(); ++i) {
        const auto done = take_within_deadline(*workers[i]);
        ASSERT_TRUE(done.has_value()) << i;
        EXPECT_TRUE(done->ok);
        EXPECT_EQ(builds[i].load(), 1);
    }
    EXPECT_EQ(builds.back().load(), 0);
    EXPECT_LE(gate.most_waiting, threads);
}

// Stopping an output releases its io, which ends the worker: the build under way is
// finished first, none starts afterwards, and the copies the builds work on are released.
TEST(RebuildWorker, EndingItDuringABuildWaitsForThatBuildAndReleasesEverything) {
    Gate gate;
    std::atomic<int> builds{0};
    std::atomic<bool> build_returned{false};
    auto copies = std::make_shared<int>(0);  // stands for the configuration and events
    std::weak_ptr<int> copies_alive = copies;
    auto worker = std::make_unique<RebuildWorker>([&, copies](SenderStream) {
        ++builds;
        gate.pass();
        build_returned = true;
        return FinishedBuild{};
    });
    copies.reset();
    ASSERT_TRUE(start_within_deadline(*worker));
    ASSERT_TRUE(gate.wait_for_build());

    std::atomic<bool> returned_after_build{false};
    std::thread stopper([&] {
        worker.reset();
        returned_after_build = build_returned.load();
    });
    gate.release();
    stopper.join();
    EXPECT_TRUE(returned_after_build.load());
    EXPECT_EQ(builds.load(), 1);
    EXPECT_TRUE(copies_alive.expired());
}

}  // namespace
}  // namespace tolvane
