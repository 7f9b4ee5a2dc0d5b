// A web service that accepts the connection and then stalls holds a request no longer
// than the request's whole time-out, counted from its start: 12 seconds for a lookup, 15
// for the update check. The services stand on plain TCP servers on 127.0.0.1: one stays
// silent, the other sends the start of a TLS record and then one byte a second, so no
// single wait of the client ever lasts long. Each request ends as unreachable by its
// deadline.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/https_client.h"
#include "services/station_lookup.h"
#include "services/updates.h"
#include "services/web_service.h"

namespace tolvane {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void close_socket(Socket s) { closesocket(s); }
constexpr int kSendFlags = 0;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void close_socket(Socket s) { ::close(s); }
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

// Accepts every connection on 127.0.0.1 and stalls it until the server goes. While it
// lives, the web services go to 127.0.0.1 on its port.
class StallingServer {
public:
    explicit StallingServer(bool trickle) : trickle_(trickle) {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listen_ == kNoSocket || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 8) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        socklen_t length = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        platform::set_https_trust_for_tests({"", port_});
        set_web_service_host_for_tests("127.0.0.1");
        accepting_ = std::thread([this] { accept_all(); });
    }
    ~StallingServer() {
        stopping_ = true;
        if (accepting_.joinable()) accepting_.join();
        for (std::thread& t : stalling_) t.join();
        close_socket(listen_);
        platform::set_https_trust_for_tests({});
        set_web_service_host_for_tests(std::nullopt);
#ifdef _WIN32
        WSACleanup();
#endif
    }
    int connections() const { return connections_; }

private:
    static bool readable(Socket s, int wait_ms) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval timeout{0, wait_ms * 1000};
        return ::select(static_cast<int>(s + 1), &set, nullptr, nullptr, &timeout) > 0;
    }

    void accept_all() {
        while (!stopping_) {
            if (!readable(listen_, 50)) continue;
            const Socket client = ::accept(listen_, nullptr, nullptr);
            if (client == kNoSocket) continue;
            ++connections_;
            stalling_.emplace_back([this, client] { stall(client); });
        }
    }

    void stall(Socket client) {
        // A handshake record of 16 KiB is announced, then its bytes come one a second.
        static const char kRecordStart[] = {0x16, 0x03, 0x03, 0x40, 0x00};
        std::size_t sent = 0;
        auto next_tick = std::chrono::steady_clock::now();
        while (!stopping_) {
            if (trickle_ && std::chrono::steady_clock::now() >= next_tick) {
                const char byte = sent < sizeof kRecordStart ? kRecordStart[sent] : 'x';
                if (::send(client, &byte, 1, kSendFlags) != 1) break;  // the client left
                ++sent;
                next_tick += std::chrono::seconds(1);
            }
            if (readable(client, 50)) {
                char dropped[4096];
                if (::recv(client, dropped, sizeof dropped, 0) <= 0) break;  // the client left
            }
        }
        close_socket(client);
    }

    const bool trickle_;
    Socket listen_ = kNoSocket;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread accepting_;
    std::vector<std::thread> stalling_;  // only the accepting thread adds, before the join
};

struct Ended {
    std::string text;
    double seconds = 0;
};

template <class Work>
std::future<Ended> timed(Work work) {
    return std::async(std::launch::async, [work] {
        const auto start = std::chrono::steady_clock::now();
        Ended ended;
        ended.text = work();
        ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ended;
    });
}

void expect_each_request_ends_by_its_deadline(bool trickle) {
    StallingServer server(trickle);
    auto lookup = timed([] { return lookup_fcc_station("KXYZ").error(); });
    auto check = timed([] {
        const UpdateMessage message = check_for_update();
        const auto* failed = std::get_if<CheckFailed>(&message.value);
        return failed ? failed->message : std::string("no failure");
    });
    const Ended lookup_end = lookup.get();
    const Ended check_end = check.get();
    EXPECT_EQ(server.connections(), 2);

    EXPECT_EQ(lookup_end.text.rfind("OFFLINE: The FCC lookup service could not be reached. Details: ", 0), 0u)
        << lookup_end.text;
    // The lookup may end at its 5-second connect time-out where that covers the TLS
    // handshake; never later than its 12 seconds (with room for a busy machine).
    EXPECT_GE(lookup_end.seconds, 4.5);
    EXPECT_LT(lookup_end.seconds, 12.0 + 8.0);
    EXPECT_EQ(check_end.text.rfind("Update check failed: ", 0), 0u) << check_end.text;
    EXPECT_GE(check_end.seconds, 14.5);
    EXPECT_LT(check_end.seconds, 15.0 + 8.0);
}

TEST(HttpsDeadline, SilentServerEndsEachRequestByItsDeadline) { expect_each_request_ends_by_its_deadline(false); }

TEST(HttpsDeadline, TricklingServerEndsEachRequestByItsDeadline) { expect_each_request_ends_by_its_deadline(true); }

}  // namespace
}  // namespace tolvane
