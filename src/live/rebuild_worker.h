#pragma once
// The rebuilds of one output's stream, made on a thread of their own so that the sending
// never waits for one. The sender starts a build when one falls due and takes the outcome
// when it is there; one build at a time. The sender's side never blocks: the outcome is
// handed over through an atomic flag, and a start that finds the worker's lock taken is
// tried again on the sender's next pass. start() and take() belong to one thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "live/live_sender.h"

namespace tolvane {

class RebuildWorker {
public:
    // Starts the worker's thread (std::system_error when the system refuses one). `build`
    // runs on that thread, one call at a time, below the normal priority, and is handed
    // the stream given to start(). An exception from it counts as a failed build.
    explicit RebuildWorker(std::function<FinishedBuild(SenderStream retired)> build);
    // Ends the thread: a build under way is finished first and its outcome dropped.
    ~RebuildWorker();
    RebuildWorker(const RebuildWorker&) = delete;
    RebuildWorker& operator=(const RebuildWorker&) = delete;

    // Starts a build and takes `retired` (its memory is the build's to reuse); true also
    // when a build is under way or its outcome not yet taken (then nothing changes).
    // False, leaving `retired` alone, when the worker is busy for a moment: try again.
    bool start(SenderStream& retired);
    // The outcome of the build started last, once it is done and only once; nothing while
    // it runs or when none was started.
    std::optional<FinishedBuild> take();

private:
    void run();

    std::function<FinishedBuild(SenderStream)> build_;
    bool busy_ = false;  // the sender's side: a build is asked for or under way, or not yet taken

    std::mutex mutex_;  // guards the request
    std::condition_variable wake_;
    bool requested_ = false;
    bool quit_ = false;
    SenderStream retired_;

    std::optional<FinishedBuild> outcome_;  // the worker's until done_ready_, then the sender's
    std::atomic<bool> done_ready_{false};
    std::thread thread_;
};

}  // namespace tolvane
