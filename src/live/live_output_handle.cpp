/*
 * Stops a running output by raising its shared stop flag, then joining its sender thread; used on
 * request, on reassignment and on destruction.
 */
#include "live/live_output.h"

namespace tolvane {

void stop_live_output(LiveOutputHandle& handle) {
    if (handle.stop_flag) handle.stop_flag->store(true);
    if (handle.join_handle.joinable()) handle.join_handle.join();
}

LiveOutputHandle& LiveOutputHandle::operator=(LiveOutputHandle&& other) noexcept {
    if (this != &other) {
        // The thread held now must end first, because assigning over a joinable std::thread
        // terminates the program.
        stop_live_output(*this);
        stop_flag = std::move(other.stop_flag);
        stats = std::move(other.stats);
        join_handle = std::move(other.join_handle);
    }
    return *this;
}

LiveOutputHandle::~LiveOutputHandle() { stop_live_output(*this); }

}  // namespace tolvane
