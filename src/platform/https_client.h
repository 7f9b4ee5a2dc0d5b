#pragma once
// A blocking HTTPS client for the web services: one request, one answer.
//
// Every request goes over HTTPS only (any other scheme is refused before anything is
// sent), with the server's certificate chain and host name always verified against the
// system's trusted certificates, redirects never followed (a 3xx answer is handed back as
// it is) and no signals used for the time-outs. The answer's body is read only up to
// max_body_bytes: a larger Content-Length, or more bytes received than that, stops the
// transfer and the answer comes back with body_over_limit set and an empty body.
//
// Thread-safe: each call builds and releases its own connection; nothing is shared.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tolvane::platform {

enum class HttpsMethod { Get, Post };

struct HttpsRequest {
    HttpsMethod method = HttpsMethod::Get;
    std::string url;           // "https://host/path"
    std::string body;          // sent with Post
    std::string content_type;  // the Content-Type of the body; empty: none
    std::string user_agent;    // empty: no User-Agent header
    // Time allowed to set up the connection (TCP and TLS); nothing: only the total applies.
    std::optional<std::chrono::milliseconds> connect_timeout;
    // Time allowed for the whole request, answer included.
    std::chrono::milliseconds total_timeout{30000};
    // Largest answer body accepted, in bytes.
    std::uint64_t max_body_bytes = 1024 * 1024;
};

struct HttpsResponse {
    long status = 0;              // the HTTP status code
    std::string body;             // the whole body (empty when body_over_limit)
    bool body_over_limit = false; // the body was larger than max_body_bytes
};

enum class HttpsFailureKind {
    Setup,      // the request could not be prepared (not https, bad address, no client)
    Transport,  // no answer: name look-up, connection, TLS, time-out, broken transfer
};

struct HttpsFailure {
    HttpsFailureKind kind = HttpsFailureKind::Transport;
    std::string description;  // the cause in words
};

using HttpsOutcome = std::variant<HttpsResponse, HttpsFailure>;

// Sends the request and waits for the answer (at most total_timeout).
HttpsOutcome https_request(const HttpsRequest& request);

// Test seam, code only: from now on every request trusts only the certificates in ca_file
// (a PEM file) in place of the system's, and connects to this port of the address's host
// instead of the one in the address. Chain and host-name checks stay on. An empty ca_file
// and no port put the system's trust and the addresses' ports back.
struct HttpsTestTrust {
    std::string ca_file;                // empty: the system's trusted certificates
    std::optional<std::uint16_t> port;  // nothing: the address's own port
};
void set_https_trust_for_tests(HttpsTestTrust trust);
// The trust in force (read by https_request on every call).
HttpsTestTrust https_trust_for_tests();

}  // namespace tolvane::platform
