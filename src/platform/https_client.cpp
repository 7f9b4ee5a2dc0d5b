// The HTTPS client on libcurl (Linux).
#ifndef _WIN32
#include "platform/https_client.h"

#include <curl/curl.h>

#include <mutex>

namespace tolvane::platform {
namespace {

// curl_global_init runs once per process, on the first request, whichever thread makes it.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Collects the body for on_body; over_limit tells a stop caused by the size cap apart from other
// write errors.
struct Receiver {
    std::string body;
    std::uint64_t limit = 0;
    bool over_limit = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* receiver = static_cast<Receiver*>(user);
    const std::size_t bytes = size * count;
    // A piece that would take the body past the limit is refused whole: with a limit of 10, 8
    // bytes held and 4 arriving, 12 > 10, so none of the piece is kept and curl ends with
    // CURLE_WRITE_ERROR.
    if (receiver->body.size() + bytes > receiver->limit) {
        receiver->over_limit = true;
        return 0;  // stops the transfer
    }
    receiver->body.append(data, bytes);
    return bytes;
}

// Owns the curl handle and the header list; both are freed on every return from https_request.
struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

HttpsFailure setup_failure(std::string description) {
    return HttpsFailure{HttpsFailureKind::Setup, std::move(description)};
}

bool starts_with_https(const std::string& url) {
    static constexpr char kScheme[] = "https://";
    if (url.size() < sizeof kScheme - 1) return false;
    for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return false;
    }
    return true;
}

}  // namespace

HttpsOutcome https_request(const HttpsRequest& request) {
    if (!starts_with_https(request.url)) return setup_failure("only https addresses are allowed");
    global_init_once();
    EasyHandle handle;
    if (!handle.curl) return setup_failure("the HTTPS client could not be created");
    CURL* curl = handle.curl;
    const HttpsTestTrust trust = https_trust_for_tests();

    Receiver receiver;
    receiver.limit = request.max_body_bytes;
    char error_buffer[CURL_ERROR_SIZE] = {};
    bool ok = true;
    // Every option's result is folded into ok, so a single rejected option makes the request fail
    // as Setup before anything is sent.
    auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer));
    set(curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()));
    set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count())));
    if (request.connect_timeout) {
        set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count())));
    }
    set(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes)));
    set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body));
    set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver));
    if (!request.user_agent.empty()) set(curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str()));
    handle.headers = curl_slist_append(handle.headers, "Accept:");  // no header of curl's own
    if (request.method == HttpsMethod::Post) {
        set(curl_easy_setopt(curl, CURLOPT_POST, 1L));
        set(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data()));
        set(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
        // An empty Expect header stops curl from sending "Expect: 100-continue" and waiting for
        // the server's go-ahead before the body.
        handle.headers = curl_slist_append(handle.headers, "Expect:");
        if (!request.content_type.empty()) {
            handle.headers = curl_slist_append(handle.headers, ("Content-Type: " + request.content_type).c_str());
        }
    } else {
        set(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    }
    // A null list means an append failed, and the request is not sent.
    if (!handle.headers) return setup_failure("the request headers could not be prepared");
    set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle.headers));
    // A test CA file replaces the default trust store, and CAPATH is cleared so that only that
    // file is trusted.
    if (!trust.ca_file.empty()) {
        set(curl_easy_setopt(curl, CURLOPT_CAINFO, trust.ca_file.c_str()));
        set(curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr));
    }
    if (!trust.ca_file.empty() || trust.port) {
        set(curl_easy_setopt(curl, CURLOPT_PROXY, ""));  // tests talk to 127.0.0.1 only
    }
    if (trust.port) set(curl_easy_setopt(curl, CURLOPT_PORT, static_cast<long>(*trust.port)));
    if (!ok) return setup_failure("the HTTPS client does not support a required security setting");

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    // The status is read even after a failed transfer, so a body cut off by the cap still reports
    // the status that was received.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Both cap paths end the same way: MAXFILESIZE trips when the server announces a larger size,
    // and the write callback trips when the body grows past it. The response then has a status but
    // no body.
    if (result == CURLE_FILESIZE_EXCEEDED || (result == CURLE_WRITE_ERROR && receiver.over_limit)) {
        HttpsResponse response;
        response.status = status;
        response.body_over_limit = true;
        return response;
    }
    if (result != CURLE_OK) {
        // The error buffer, when filled, holds a more specific message than the generic text for
        // the code.
        std::string description = error_buffer[0] ? std::string(error_buffer) : curl_easy_strerror(result);
        // Only these codes count as Setup failures; every other curl error, such as a refused
        // connection or a failed certificate check, is a Transport failure.
        const bool setup = result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL ||
                           result == CURLE_FAILED_INIT || result == CURLE_NOT_BUILT_IN;
        return HttpsFailure{setup ? HttpsFailureKind::Setup : HttpsFailureKind::Transport, std::move(description)};
    }
    HttpsResponse response;
    response.status = status;
    response.body = std::move(receiver.body);
    return response;
}

}  // namespace tolvane::platform
#endif
