#pragma once
// A scripted HTTPS server on 127.0.0.1 for the web-service tests. It makes its own test
// certificate authority at start (nothing is read from or trusted on the machine), serves
// a certificate for 127.0.0.1 signed by it, records every request and answers each with
// what the test's handler returns. While it lives, the HTTPS client trusts its authority
// and connects to its port, and the web service host is 127.0.0.1.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testing {

struct HttpRequestSeen {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::string> extra_headers;     // "Name: value"
    std::optional<std::uint64_t> content_length;  // nothing: the body's size
    bool omit_content_length = false;             // body ends when the connection closes
    bool silent = false;                          // never answers (until the server stops)
    bool trickle = false;  // sends its status line and headers one byte a second, never ending them
};

class FakeHttpsServer {
public:
    // signed_by_trusted_authority false: the server's certificate comes from a second
    // authority that the client is not told about.
    explicit FakeHttpsServer(bool signed_by_trusted_authority = true);
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer&) = delete;
    FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

    void set_handler(std::function<HttpAnswer(const HttpRequestSeen&)> handler);
    // Answers every request to this path (without the query) with the answer.
    void answer(const std::string& path, HttpAnswer answer);

    std::vector<HttpRequestSeen> requests() const;
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& ca_file() const { return ca_file_; }

private:
    void serve();
    void handle(int fd);

    std::filesystem::path dir_;
    std::filesystem::path ca_file_;
    void* ctx_ = nullptr;  // SSL_CTX
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpRequestSeen> requests_;
    std::map<std::string, HttpAnswer> answers_;
    std::function<HttpAnswer(const HttpRequestSeen&)> handler_;
};

// Runs the request (which returns its failure text) against a server whose answer at
// `path` stalls: first silent once the request is in, then sending its head a byte a
// second. Gives each run's text and the seconds it took.
struct StalledRun {
    const char* stall;  // "silent" or "trickling head"
    std::string text;
    double seconds = 0;
};
std::vector<StalledRun> run_against_stalled_server(const std::string& path,
                                                   const std::function<std::string()>& request);

// A port on 127.0.0.1 where nothing listens (bound for a moment, then released), and
// the client pointed at it (system trust, host 127.0.0.1) for the object's life.
class NothingListening {
public:
    NothingListening();
    ~NothingListening();
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0;
};

}  // namespace tolvane::testing
