// A multicast route on an interface whose address is not there at start, and later goes
// away for 20 seconds: the program, left alone, goes on air when the address appears and
// again when it comes back, with one "START FAILED" line per outage. Runs between two
// network namespaces the test creates (a veth pair with addresses of its own); nothing is
// sent outside them. Skipped when namespaces cannot be created here.

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "config/load.h"
#include "config/storage_paths.h"
#include "headless_ui.h"
#include "live/station_fixture.h"
#include "live/udp_receiver.h"
#include "main/app_create.h"
#include "main/shell_services.h"
#include "state/app_state.h"
#include "support/tz_and_clock.h"
#include "temp_appdata.h"

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The sender's namespace has the veth end without an address; the receiver's has 10.231.8.2.
struct Namespaces {
    std::string sender = "tolvane-rcv-tx-" + std::to_string(::getpid());
    std::string receiver = "tolvane-rcv-rx-" + std::to_string(::getpid());
    bool ready = false;

    Namespaces() {
        if (!run("ip netns add " + sender)) return;
        if (!run("ip netns add " + receiver)) return;
        ready = run("ip -n " + sender + " link add tlvtx8 type veth peer name tlvrx8 netns " + receiver) &&
                run("ip -n " + receiver + " addr add 10.231.8.2/24 dev tlvrx8") &&
                run("ip -n " + sender + " link set tlvtx8 up") && run("ip -n " + receiver + " link set tlvrx8 up") &&
                run("ip -n " + sender + " link set lo up") && run("ip -n " + receiver + " link set lo up");
    }
    ~Namespaces() {
        run("ip netns del " + sender);
        run("ip netns del " + receiver);
    }
    bool add_address() { return run("ip -n " + sender + " addr add 10.231.8.1/24 dev tlvtx8"); }
    bool remove_address() { return run("ip -n " + sender + " addr del 10.231.8.1/24 dev tlvtx8"); }
};

bool enter(const std::string& name) {
    const int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

// Arrival times of the datagrams sent to the group, read in the receiver's namespace.
struct GroupListener {
    std::mutex lock;
    std::vector<Clock::time_point> arrivals;
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::atomic<std::uint16_t> port{0};
    std::thread thread;

    void start(const std::string& ns) {
        thread = std::thread([this, ns] {
            if (!enter(ns)) return;
            const std::uint8_t any[4] = {0, 0, 0, 0};
            testing::UdpReceiver rx(any);
            ip_mreq join{};
            inet_pton(AF_INET, "239.255.77.8", &join.imr_multiaddr);
            inet_pton(AF_INET, "10.231.8.2", &join.imr_interface);
            if (rx.fd < 0 || ::setsockopt(rx.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) return;
            port = rx.port;
            ready = true;
            while (!stop) {
                if (rx.receive(50)) {
                    std::lock_guard<std::mutex> guard(lock);
                    arrivals.push_back(Clock::now());
                }
            }
        });
    }
    bool arrived_after(Clock::time_point t) {
        std::lock_guard<std::mutex> guard(lock);
        return !arrivals.empty() && arrivals.back() > t;
    }
    Clock::time_point first_after(Clock::time_point t) {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& a : arrivals)
            if (a > t) return a;
        return Clock::time_point::max();
    }
    ~GroupListener() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

std::size_t count_lines_with(const std::string& text, const std::string& needle) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos) ++n;
    return n;
}

TEST(OutputRecoveryNamespaces, RouteComesOnAirWhenItsAddressAppearsAndAfterAnOutage) {
    Namespaces namespaces;
    if (!namespaces.ready)
        GTEST_SKIP() << "cannot create network namespaces with a veth pair here (needs root and ip netns)";
    TempAppData appdata;
    testing::ScopedTimeZone utc("UTC");
    reset_shell_services();
    GroupListener listener;
    listener.start(namespaces.receiver);
    for (int i = 0; i < 3000 && !listener.ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(listener.ready) << "the receiver could not join the group";

    double on_air_after_appearing = -1;
    double back_after_return = -1;
    std::string log_text;
    std::thread worker([&] {
        ASSERT_TRUE(enter(namespaces.sender));
        LoadedAppData data;
        data.config = testing::station_config();
        OutputRoute route = testing::loop_route(listener.port, kProtocolUdpMulticast);
        route.name = "Market Mux";
        route.destination = "239.255.77.8";
        route.network_interface = "10.231.8.1";
        route.auto_start = true;
        route.auto_restart = true;
        data.config.output_routes = {route};
        auto state = app_state_from(std::move(data), shell_services().monotonic_now());
        HeadlessUi ui;
        // Frames come as the window runner draws them when idle: when the frame asks for one.
        const auto frames_until = [&](auto done, double seconds) {
            const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
            while (Clock::now() < end) {
                ui.frame(*state);
                if (done()) return true;
                const std::uint32_t wait = state->repaint_after_ms.value_or(1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            }
            return done();
        };

        // No address for 10 seconds: the automatic start fails, the retries stay quiet.
        frames_until([] { return false; }, 10.0);
        EXPECT_TRUE(state->running_outputs.empty());
        ASSERT_TRUE(namespaces.add_address());
        const auto appeared = Clock::now();
        ASSERT_TRUE(frames_until([&] { return listener.arrived_after(appeared); }, 20.0))
            << "not on air after the address appeared: " << state->status_message;
        on_air_after_appearing = std::chrono::duration<double>(listener.first_after(appeared) - appeared).count();

        // The address goes for 20 seconds and comes back.
        ASSERT_TRUE(namespaces.remove_address());
        frames_until([] { return false; }, 20.0);
        ASSERT_TRUE(namespaces.add_address());
        const auto returned = Clock::now();
        ASSERT_TRUE(frames_until([&] { return listener.arrived_after(returned); }, 20.0))
            << "not back on air after the address returned: " << state->status_message;
        back_after_return = std::chrono::duration<double>(listener.first_after(returned) - returned).count();
        state.reset();  // stops the sender
        std::ifstream in(operations_log_path());
        log_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    worker.join();
    reset_shell_services();

    std::cout << "on air " << on_air_after_appearing << " s after the address appeared, back "
              << back_after_return << " s after it returned\n";
    RecordProperty("on_air_after_address_seconds", std::to_string(on_air_after_appearing));
    RecordProperty("back_after_return_seconds", std::to_string(back_after_return));
    // The restart passes come every five seconds (the goal of six is a bench figure).
    EXPECT_GE(on_air_after_appearing, 0.0);
    EXPECT_LT(on_air_after_appearing, 12.0);
    EXPECT_GE(back_after_return, 0.0);
    EXPECT_LT(back_after_return, 12.0);
    EXPECT_EQ(count_lines_with(log_text, "START FAILED"), 2u) << log_text;
    EXPECT_EQ(count_lines_with(log_text, "STARTED — Market Mux — watchdog restart"), 2u) << log_text;
    EXPECT_EQ(count_lines_with(log_text, "WATCHDOG — station output 0 reset after sender failure"), 1u) << log_text;
}

}  // namespace
}  // namespace tolvane
