#pragma once
// Starting a web job: a new thread that owns its inputs and the sending end of a one-shot
// channel, does its blocking work and sends exactly one message. A thread that cannot be
// started, or a worker that throws, never ends the program: the job's message is then its
// failure text.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <string>
#include <thread>
#include <utility>

#include "platform/one_shot.h"

namespace tolvane {

// Test seam, code only: makes the next job starts fail in one way.
enum class JobFault {
    None,
    ThreadStart,    // the thread cannot be started
    WorkerThrows,   // the work throws
    WorkerVanishes, // the worker ends without sending anything
};
void set_job_fault_for_tests(JobFault fault);
JobFault job_fault_for_tests();

// The failure texts of a job that did not run to its end.
std::string job_thread_start_failure(const std::string& cause);
std::string job_worker_failure(const std::string& cause);
std::string job_vanished_failure();

// Starts `work` (returning T) on a new thread and returns the receiving end of its message.
// `on_failure` turns a failure text into the job's message.
template <class T>
OneShotReceiver<T> start_background_job(std::function<T()> work, std::function<T(std::string)> on_failure) {
    auto [tx, rx] = make_one_shot<T>();
    auto sender = std::make_shared<OneShotSender<T>>(std::move(tx));
    const JobFault fault = job_fault_for_tests();
    auto body = [sender, work = std::move(work), on_failure, fault]() noexcept {
        if (fault == JobFault::WorkerVanishes) {
            *sender = OneShotSender<T>(nullptr);
            return;
        }
        try {
            if (fault == JobFault::WorkerThrows) throw std::runtime_error("simulated worker failure");
            sender->send(work());
        } catch (const std::exception& e) {
            try {
                sender->send(on_failure(job_worker_failure(e.what())));
            } catch (...) {
            }
        } catch (...) {
            try {
                sender->send(on_failure(job_worker_failure("unknown error")));
            } catch (...) {
            }
        }
    };
    try {
        if (fault == JobFault::ThreadStart) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread(std::move(body)).detach();
    } catch (const std::exception& e) {
        sender->send(on_failure(job_thread_start_failure(e.what())));
    }
    return std::move(rx);
}

// Polls a job's slot without waiting: the message when it has arrived, or the failure
// message (through on_failure) when the worker is gone without one; the slot is emptied in
// both cases. Nothing otherwise.
template <class T>
std::optional<T> take_job_message(std::optional<OneShotReceiver<T>>& slot,
                                  const std::function<T(std::string)>& on_failure) {
    if (!slot) return std::nullopt;
    if (std::optional<T> message = slot->try_receive()) {
        slot.reset();
        return message;
    }
    if (slot->disconnected()) {
        slot.reset();
        return on_failure(job_vanished_failure());
    }
    return std::nullopt;
}

}  // namespace tolvane
