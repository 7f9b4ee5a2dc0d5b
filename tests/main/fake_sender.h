#pragma once
// A stand-in sender thread: runs until its stop flag is set, with statistics the test sets.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "live/live_output.h"

namespace tolvane {

struct FakeSender {
    RunningOutput output;
    std::shared_ptr<std::atomic<bool>> exited = std::make_shared<std::atomic<bool>>(false);
};

inline FakeSender make_fake_sender(bool running = true, std::uint64_t consecutive_errors = 0) {
    FakeSender fake;
    LiveOutputHandle& handle = fake.output.handle;
    handle.stats->running.store(running);
    handle.stats->consecutive_send_errors.store(consecutive_errors);
    auto stop = handle.stop_flag;
    auto exited = fake.exited;
    handle.join_handle = std::thread([stop, exited] {
        while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        exited->store(true);
    });
    return fake;
}

}  // namespace tolvane
