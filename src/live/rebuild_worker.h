#pragma once
// The rebuilds of one output's stream, made beside its sending so that the sending never
// waits for one. The sender starts a build when one falls due and takes the outcome when
// it is there; one build at a time per output. The builds of all running outputs are
// made by a few threads they share, below the normal priority, so that outputs started
// together do not all build at once against their own senders. The sender's side never
// blocks: the outcome is handed over through an atomic flag, and a start that finds the
// shared queue's lock taken is tried again on the sender's next pass. start() and take()
// belong to one thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "live/live_sender.h"

namespace tolvane {

class RebuildPool;

class RebuildWorker {
public:
    // Joins the shared build threads, starting them when no output has them (throws
    // std::system_error when the system refuses a thread). `build` runs on one of those
    // threads, one call at a time, and is handed the stream given to start(). An exception
    // from it counts as a failed build.
    explicit RebuildWorker(std::function<FinishedBuild(SenderStream retired)> build);
    // A build still waiting is dropped; one under way is finished first and its outcome
    // dropped. The last output to go ends the shared threads.
    ~RebuildWorker();
    RebuildWorker(const RebuildWorker&) = delete;
    RebuildWorker& operator=(const RebuildWorker&) = delete;

    // Starts a build and takes `retired` (its memory is the build's to reuse); true also
    // when a build is under way or its outcome not yet taken (then nothing changes).
    // False, leaving `retired` alone, when the shared queue is busy for a moment: try again.
    bool start(SenderStream& retired);
    // The outcome of the build started last, once it is done and only once; nothing while
    // it runs or when none was started.
    std::optional<FinishedBuild> take();

private:
    friend class RebuildPool;

    std::shared_ptr<RebuildPool> pool_;
    std::function<FinishedBuild(SenderStream)> build_;
    bool busy_ = false;  // the sender's side: a build is asked for or under way, or not yet taken

    // Guarded by the pool's lock.
    bool queued_ = false;
    bool running_ = false;
    SenderStream retired_;

    std::optional<FinishedBuild> outcome_;  // the build thread's until done_ready_, then the sender's
    std::atomic<bool> done_ready_{false};
};

// How many shared build threads there are: half the processors, 1 to 8.
unsigned rebuild_thread_count();

}  // namespace tolvane
