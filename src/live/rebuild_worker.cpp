#include "live/rebuild_worker.h"

#include <utility>

#include "platform/thread_priority.h"

namespace tolvane {

RebuildWorker::RebuildWorker(std::function<FinishedBuild(SenderStream retired)> build) : build_(std::move(build)) {
    thread_ = std::thread([this] { run(); });
}

RebuildWorker::~RebuildWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool RebuildWorker::start(SenderStream& retired) {
    if (busy_) return true;
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    retired_ = std::move(retired);
    retired = {};
    requested_ = true;
    busy_ = true;
    lock.unlock();
    wake_.notify_one();
    return true;
}

std::optional<FinishedBuild> RebuildWorker::take() {
    if (!done_ready_.load(std::memory_order_acquire)) return std::nullopt;
    std::optional<FinishedBuild> out = std::move(outcome_);
    outcome_.reset();
    done_ready_.store(false, std::memory_order_relaxed);
    busy_ = false;
    return out;
}

void RebuildWorker::run() {
    // Builds use what processor time the senders leave: on a busy computer a build may take
    // longer, but no datagram waits for one.
    platform::lower_current_thread_priority();
    for (;;) {
        SenderStream retired;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || requested_; });
            if (quit_) return;
            requested_ = false;
            retired = std::move(retired_);
            retired_ = {};
        }
        FinishedBuild outcome;
        try {
            outcome = build_(std::move(retired));
        } catch (...) {
            outcome = FinishedBuild{};  // an internal fault of the build counts as a failed build
        }
        // The sender does not look at the outcome before the flag says it is there, nor
        // starts the next build before it has taken it.
        outcome_.emplace(std::move(outcome));
        done_ready_.store(true, std::memory_order_release);
    }
}

}  // namespace tolvane
