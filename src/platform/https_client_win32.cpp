// The HTTPS client on WinHTTP (Windows): https only, the server's chain and host name
// checked against the system's certificate store (WinHTTP's default for a secure request,
// never switched off), redirects and cookies disabled.
#ifdef _WIN32
#include "platform/https_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cwchar>

#include "platform/clock.h"
#include "platform/win32_text.h"

namespace tolvane::platform {
namespace {

// Closes a WinHTTP handle when it goes out of scope.
struct InternetHandle {
    HINTERNET h = nullptr;
    explicit InternetHandle(HINTERNET handle) : h(handle) {}
    ~InternetHandle() {
        if (h) WinHttpCloseHandle(h);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

HttpsFailure setup_failure(std::string description) {
    return HttpsFailure{HttpsFailureKind::Setup, std::move(description)};
}

// The text of a WinHTTP error (its messages live in winhttp.dll), else the system's.
std::string describe(DWORD code) {
    if (code == ERROR_WINHTTP_TIMEOUT) return "the request timed out";
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        HMODULE module = GetModuleHandleW(L"winhttp.dll");
        wchar_t* text = nullptr;
        const DWORD length = module == nullptr ? 0 : FormatMessageW(
            FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, module,
            code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string message;
        if (length > 0 && text != nullptr) {
            message = win32::utf8(std::wstring_view(text, length));
            while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
                message.pop_back();
        }
        if (text != nullptr) LocalFree(text);
        if (!message.empty()) return message;
        return "WinHTTP error " + std::to_string(code);
    }
    return win32::error_message(code);
}

HttpsFailure transport_failure(DWORD code) { return HttpsFailure{HttpsFailureKind::Transport, describe(code)}; }

int clamp_ms(std::int64_t ms) { return static_cast<int>(std::clamp<std::int64_t>(ms, 1, 0x7FFFFFFF)); }

}  // namespace

HttpsOutcome https_request(const HttpsRequest& request) {
    const std::wstring url = win32::wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        // A plain "http://" or another scheme never reaches the network either way.
        if (request.url.rfind("https://", 0) != 0 && request.url.rfind("HTTPS://", 0) != 0)
            return setup_failure("only https addresses are allowed");
        return setup_failure(describe(GetLastError()));
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return setup_failure("only https addresses are allowed");
    if (parts.dwHostNameLength == 0) return setup_failure("the address has no host");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path = parts.dwUrlPathLength > 0 ? std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) : L"/";
    if (parts.dwExtraInfoLength > 0) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    const HttpsTestTrust trust = https_trust_for_tests();
    if (!trust.ca_file.empty()) {
        // WinHTTP checks chains against the system store only; rather than weaken the
        // check, a test trust file is refused here.
        return setup_failure("a test certificate file is not supported by the Windows HTTPS client");
    }
    const INTERNET_PORT port = trust.port ? static_cast<INTERNET_PORT>(*trust.port) : parts.nPort;

    const std::int64_t started_ms = monotonic_ns() / 1'000'000;
    const std::int64_t total_ms = request.total_timeout.count();
    auto remaining_ms = [&] { return total_ms - (monotonic_ns() / 1'000'000 - started_ms); };

    const std::wstring agent = win32::wide(request.user_agent);
    // Tests reach 127.0.0.1 on their own port: no proxy in between.
    InternetHandle session(WinHttpOpen(agent.empty() ? nullptr : agent.c_str(),
                                       trust.port ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.h) return setup_failure("the HTTPS client could not be created: " + describe(GetLastError()));
    const int connect_ms = clamp_ms(request.connect_timeout ? std::min<std::int64_t>(request.connect_timeout->count(), total_ms)
                                                            : total_ms);
    if (!WinHttpSetTimeouts(session.h, connect_ms, connect_ms, clamp_ms(total_ms), clamp_ms(total_ms)))
        return setup_failure("the HTTPS client does not support a required security setting");

    InternetHandle connection(WinHttpConnect(session.h, host.c_str(), port, 0));
    if (!connection.h) return setup_failure(describe(GetLastError()));
    InternetHandle call(WinHttpOpenRequest(connection.h, request.method == HttpsMethod::Post ? L"POST" : L"GET",
                                           path.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           WINHTTP_FLAG_SECURE));
    if (!call.h) return setup_failure(describe(GetLastError()));
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(call.h, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled) ||
        !WinHttpSetOption(call.h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never))
        return setup_failure("the HTTPS client does not support a required security setting");

    std::wstring headers;
    if (request.method == HttpsMethod::Post && !request.content_type.empty())
        headers = L"Content-Type: " + win32::wide(request.content_type) + L"\r\n";
    const DWORD body_size = request.method == HttpsMethod::Post ? static_cast<DWORD>(request.body.size()) : 0;
    if (request.method == HttpsMethod::Post && request.body.size() > 0xFFFFFFFFu)
        return setup_failure("the request body is too large");
    if (!WinHttpSendRequest(call.h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1),
                            body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, body_size,
                            body_size, 0))
        return transport_failure(GetLastError());
    if (!WinHttpReceiveResponse(call.h, nullptr)) return transport_failure(GetLastError());

    HttpsResponse response;
    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!WinHttpQueryHeaders(call.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &status_size, WINHTTP_NO_HEADER_INDEX))
        return transport_failure(GetLastError());
    response.status = static_cast<long>(status);

    // A Content-Length over the limit stops before the body is read.
    wchar_t length_text[32] = {};
    DWORD length_size = sizeof length_text;
    if (WinHttpQueryHeaders(call.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                            &length_size, WINHTTP_NO_HEADER_INDEX)) {
        wchar_t* end = nullptr;
        const unsigned long long declared = std::wcstoull(length_text, &end, 10);
        if (end != length_text && declared > request.max_body_bytes) {
            response.body_over_limit = true;
            return response;
        }
    }

    char chunk[65536];
    for (;;) {
        const std::int64_t left = remaining_ms();
        if (left <= 0) return transport_failure(ERROR_WINHTTP_TIMEOUT);
        const int receive_ms = clamp_ms(left);
        WinHttpSetOption(call.h, WINHTTP_OPTION_RECEIVE_TIMEOUT, const_cast<int*>(&receive_ms), sizeof receive_ms);
        DWORD got = 0;
        if (!WinHttpReadData(call.h, chunk, sizeof chunk, &got)) return transport_failure(GetLastError());
        if (got == 0) break;
        if (response.body.size() + got > request.max_body_bytes) {
            response.body.clear();
            response.body_over_limit = true;
            return response;
        }
        response.body.append(chunk, got);
    }
    return response;
}

}  // namespace tolvane::platform
#endif
