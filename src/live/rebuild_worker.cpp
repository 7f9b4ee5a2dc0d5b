#include "live/rebuild_worker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread_priority.h"

namespace tolvane {

// The build threads of all running outputs and their queue of outputs waiting for a build.
class RebuildPool {
public:
    // The pool of the running outputs, made (with its threads) when there is none.
    static std::shared_ptr<RebuildPool> shared() {
        static std::mutex mutex;
        static std::weak_ptr<RebuildPool> current;
        std::lock_guard<std::mutex> lock(mutex);
        std::shared_ptr<RebuildPool> pool = current.lock();
        if (!pool) {
            pool = std::make_shared<RebuildPool>(rebuild_thread_count());
            current = pool;
        }
        return pool;
    }

    explicit RebuildPool(unsigned threads) {
        try {
            for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~RebuildPool() { stop(); }

    bool try_enqueue(RebuildWorker& worker, SenderStream& retired) {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        worker.retired_ = std::move(retired);
        retired = {};
        worker.queued_ = true;
        queue_.push_back(&worker);
        lock.unlock();
        wake_.notify_one();
        return true;
    }

    // Drops the worker's waiting build, or waits for the one under way.
    void leave(RebuildWorker& worker) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (worker.queued_) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), &worker));
            worker.queued_ = false;
        }
        finished_.wait(lock, [&] { return !worker.running_; });
    }

private:
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

    void run() {
        // Builds use what processor time the senders leave: on a busy computer a build may
        // take longer, but no datagram waits for one.
        platform::lower_current_thread_priority();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_) return;
            RebuildWorker& worker = *queue_.front();
            queue_.pop_front();
            worker.queued_ = false;
            worker.running_ = true;
            SenderStream retired = std::move(worker.retired_);
            worker.retired_ = {};
            lock.unlock();
            FinishedBuild outcome;
            try {
                outcome = worker.build_(std::move(retired));
            } catch (...) {
                outcome = FinishedBuild{};  // an internal fault of the build counts as a failed build
            }
            // The sender does not look at the outcome before the flag says it is there, nor
            // starts the next build before it has taken it. Both are set under the lock, with
            // the build marked ended: a next build queued at once (and taken by another
            // thread) is then never marked ended by this one, so leaving always waits for it.
            lock.lock();
            worker.outcome_.emplace(std::move(outcome));
            worker.running_ = false;
            worker.done_ready_.store(true, std::memory_order_release);
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;      // a build waits, or the pool ends
    std::condition_variable finished_;  // a build has ended
    std::deque<RebuildWorker*> queue_;
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

unsigned rebuild_thread_count() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
}

RebuildWorker::RebuildWorker(std::function<FinishedBuild(SenderStream retired)> build)
    : pool_(RebuildPool::shared()), build_(std::move(build)) {}

RebuildWorker::~RebuildWorker() { pool_->leave(*this); }

bool RebuildWorker::start(SenderStream& retired) {
    if (busy_) return true;
    if (!pool_->try_enqueue(*this, retired)) return false;
    busy_ = true;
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

}  // namespace tolvane
