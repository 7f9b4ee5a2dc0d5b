// The wall clock as the program reads it: the system's, unless a test replaced or moved it.
#include <atomic>
#include <mutex>

#include "platform/clock.h"
#include "platform/clock_system.h"

namespace tolvane::platform {
namespace {

std::mutex& clock_mutex() {
    static std::mutex m;
    return m;
}
std::function<std::int64_t()>& clock_override() {
    static std::function<std::int64_t()> f;
    return f;
}
// Whether a test clock is set, read without the lock: every sender reads the wall clock
// for each datagram, and they must not queue on one lock for it.
std::atomic<bool> clock_overridden{false};
std::atomic<std::int64_t> clock_offset_ns{0};

}  // namespace

std::int64_t now_unix_ns() {
    if (clock_overridden.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(clock_mutex());
        if (clock_override()) return clock_override()();
    }
    return system_now_unix_ns() + clock_offset_ns.load(std::memory_order_relaxed);
}

void set_wall_clock_offset_for_tests(std::int64_t offset_ns) {
    clock_offset_ns.store(offset_ns, std::memory_order_relaxed);
}

void set_wall_clock_for_tests(std::function<std::int64_t()> unix_ns) {
    std::lock_guard<std::mutex> lock(clock_mutex());
    clock_override() = std::move(unix_ns);
    clock_overridden.store(static_cast<bool>(clock_override()), std::memory_order_release);
}

CivilTime local_now() {
    const std::int64_t ns = now_unix_ns();
    std::int64_t secs = ns / 1'000'000'000;
    std::int64_t frac = ns % 1'000'000'000;
    if (frac < 0) {
        frac += 1'000'000'000;
        secs -= 1;
    }
    return local_time_of(secs, static_cast<std::uint32_t>(frac));
}

}  // namespace tolvane::platform
