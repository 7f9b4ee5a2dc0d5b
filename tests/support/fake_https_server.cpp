#include "fake_https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/https_client.h"
#include "services/web_service.h"

namespace tolvane::testing {
namespace {

// A fresh P-256 elliptic curve key for each certificate; a failure throws.
EVP_PKEY* new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("key generation failed");
    return key;
}

// Adds one extension from its OpenSSL config string; the issuer is set as signer in the context so
// that values such as keyid and hash can be derived from it.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension failed");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// With no issuer the certificate is self-signed, naming itself as issuer and signed with key;
// otherwise it carries the issuer's subject and is signed with issuer_key. It is valid from an
// hour ago to 30 days ahead.
X509* new_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca, long serial) {
    X509* cert = X509_new();
    // Version value 2 is X.509 v3, which is required for the extensions added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (ca) {
        add_ext(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        add_ext(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert, signer, NID_key_usage, "critical,digitalSignature");
        add_ext(cert, signer, NID_ext_key_usage, "serverAuth");
        add_ext(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
        add_ext(cert, signer, NID_authority_key_identifier, "keyid");
    }
    if (!X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256())) throw std::runtime_error("signing failed");
    return cert;
}

// Only the CA certificate is written; this file is what the client is given to trust.
void write_pem(const std::filesystem::path& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write CA file");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Loops until every byte is sent, in pieces of at most 1 MiB so the length fits SSL_write's int;
// any zero or negative write returns false.
bool write_all(SSL* ssl, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const int n = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 20)));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FakeHttpsServer::FakeHttpsServer(bool signed_by_trusted_authority) {
    // mkdtemp replaces the XXXXXX in place, so pattern then names the created directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-https-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    ca_file_ = dir_ / "test-ca.pem";

    EVP_PKEY* ca_key = new_key();
    X509* ca = new_cert(ca_key, "Tolvane Test CA", nullptr, nullptr, true, 1);
    write_pem(ca_file_, ca);
    EVP_PKEY* other_key = nullptr;
    X509* other = nullptr;
    // For an untrusted server a second CA with the same name and serial but its own key signs the
    // leaf, so the chain looks like the trusted one yet fails verification against the written CA
    // file.
    if (!signed_by_trusted_authority) {
        other_key = new_key();
        other = new_cert(other_key, "Tolvane Test CA", nullptr, nullptr, true, 1);
    }
    EVP_PKEY* server_key = new_key();
    X509* server = new_cert(server_key, "127.0.0.1", other ? other : ca, other ? other_key : ca_key, false, 2);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, server);
    SSL_CTX_use_PrivateKey(ctx, server_key);
    ctx_ = ctx;
    // The SSL context holds its own references to the certificate and key, so these local ones can
    // be released.
    X509_free(server);
    EVP_PKEY_free(server_key);
    X509_free(ca);
    EVP_PKEY_free(ca_key);
    if (other) X509_free(other);
    if (other_key) EVP_PKEY_free(other_key);

    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);

    // A client that leaves while an answer is being written must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    platform::set_https_trust_for_tests({ca_file_.string(), port_});
    set_web_service_host_for_tests("127.0.0.1");
    // The thread starts last, after every member that serve and handle read has been set.
    thread_ = std::thread([this] { serve(); });
}

FakeHttpsServer::~FakeHttpsServer() {
    // stopping_ ends the serve and stall loops, and shutting down the listening socket wakes a
    // pending poll; the join comes before close so the descriptor is never polled after it is
    // closed.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    platform::set_https_trust_for_tests({});
    set_web_service_host_for_tests(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// A handler, once set, answers every path and takes precedence over answers registered with
// answer.
void FakeHttpsServer::set_handler(std::function<HttpAnswer(const HttpRequestSeen&)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void FakeHttpsServer::answer(const std::string& path, HttpAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(answer);
}

// Returns a copy taken under the lock, since the server thread appends to requests_ concurrently.
std::vector<HttpRequestSeen> FakeHttpsServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// The 50 ms poll timeout keeps stopping_ checked often. Connections are handled one at a time on
// this thread, so a stalled answer delays any later connection until the server stops.
void FakeHttpsServer::serve() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        handle(fd);
        ::close(fd);
    }
}

void FakeHttpsServer::handle(int fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) <= 0) {
        SSL_free(ssl);
        return;
    }
    std::string data;
    char buffer[16384];
    std::size_t header_end = std::string::npos;
    // Reads until the blank line that ends the head; if the client stops sending first, the
    // request stays empty and the default 404 is still sent.
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    HttpRequestSeen request;
    if (header_end != std::string::npos) {
        const std::string head = data.substr(0, header_end);
        std::size_t line_end = head.find("\r\n");
        const std::string first = head.substr(0, line_end);
        const std::size_t sp1 = first.find(' ');
        const std::size_t sp2 = first.find(' ', sp1 + 1);
        request.method = first.substr(0, sp1);
        // The request line is split at its first two spaces: "GET /a?b=1 HTTP/1.1" gives method
        // GET and path /a?b=1.
        request.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        // Each following line up to the end of the head is a header: names are lowercased, leading
        // spaces are dropped from values, and a repeated name keeps its last value.
        while (line_end != std::string::npos && line_end < head.size()) {
            const std::size_t next = head.find("\r\n", line_end + 2);
            const std::string line = head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                request.headers[lower(line.substr(0, colon))] = value;
            }
            line_end = next;
        }
        std::size_t length = 0;
        if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
            length = std::stoul(it->second);
        }
        // Body bytes already read along with the head are kept, then reading goes on until
        // Content-Length bytes are in or the client stops.
        request.body = data.substr(header_end + 4);
        while (request.body.size() < length) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
    }
    HttpAnswer answer;
    answer.status = 404;
    answer.reason = "Not Found";
    answer.body = "{\"error\":\"no such path\"}";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        // The query is dropped for the lookup only; the recorded request keeps the full path.
        const std::string path = request.path.substr(0, request.path.find('?'));
        if (handler_) {
            answer = handler_(request);
        } else if (auto it = answers_.find(path); it != answers_.end()) {
            answer = it->second;
        }
    }
    if (answer.trickle) {
        // The head never ends: a header line whose value grows by one byte a second.
        const std::string head = "HTTP/1.1 200 OK\r\nX-Slow: ";
        // Sends one byte, then waits about a second (20 polls of 50 ms) before the next; once the
        // head is out it sends x bytes until stopped, so the head is never completed.
        for (std::size_t sent = 0; !stopping_;) {
            if (SSL_write(ssl, sent < head.size() ? &head[sent] : "x", 1) <= 0) break;  // client gone
            ++sent;
            for (int waited = 0; waited < 20 && !stopping_; ++waited) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 50);
            }
        }
    } else if (answer.silent) {
        // Nothing is ever written; the loop only watches for the client leaving or for stopping_.
        while (!stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char probe[256];
                if (::recv(fd, probe, sizeof probe, MSG_PEEK | MSG_DONTWAIT) == 0) break;  // client gone
                // TLS records (e.g. close alerts) are read and dropped.
                if (SSL_read(ssl, probe, sizeof probe) <= 0) break;
            }
        }
    } else {
        // Content-Length is the override if set, else the body size, and is left out when asked;
        // the body is sent only if the head was written in full.
        std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
        if (!answer.content_type.empty()) out += "Content-Type: " + answer.content_type + "\r\n";
        if (!answer.omit_content_length) {
            out += "Content-Length: " + std::to_string(answer.content_length.value_or(answer.body.size())) + "\r\n";
        }
        for (const std::string& h : answer.extra_headers) out += h + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (write_all(ssl, out)) write_all(ssl, answer.body);
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

// Calls request twice, first against a server that never answers and then against one that
// trickles an endless head, each time with a fresh server answering path, and times each call. The
// server is destroyed at the end of each pass, which ends its stall.
std::vector<StalledRun> run_against_stalled_server(const std::string& path,
                                                   const std::function<std::string()>& request) {
    std::vector<StalledRun> runs;
    for (const bool trickle : {false, true}) {
        FakeHttpsServer server;
        HttpAnswer stalled;
        stalled.silent = !trickle;
        stalled.trickle = trickle;
        server.answer(path, stalled);
        StalledRun run;
        run.stall = trickle ? "trickling head" : "silent";
        const auto start = std::chrono::steady_clock::now();
        run.text = request();
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        runs.push_back(std::move(run));
    }
    return runs;
}

// Binds an ephemeral port only to learn a free port number, then closes it, so nothing listens on
// that port; the HTTPS client is given that port and an empty CA path.
NothingListening::NothingListening() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::close(fd);
    platform::set_https_trust_for_tests({"", port_});
    set_web_service_host_for_tests("127.0.0.1");
}

NothingListening::~NothingListening() {
    platform::set_https_trust_for_tests({});
    set_web_service_host_for_tests(std::nullopt);
}

}  // namespace tolvane::testing
