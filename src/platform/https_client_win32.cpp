// The HTTPS client on WinHTTP (Windows): https only, the server's chain and host name
// checked against the system's certificate store (WinHTTP's default for a secure request,
// never switched off), redirects and cookies disabled, and the whole request bounded by its
// time-out from its start.
#ifdef _WIN32
#include "platform/https_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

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

// One request runs in WinHTTP's asynchronous mode: each step (send, answer head, each read)
// completes through the status callback on a thread of WinHTTP's, while the caller waits
// for it no longer than the whole request's deadline. At the deadline the caller closes the
// request, which cancels whatever step is under way, and returns at once: a server that
// accepts and stays silent, or sends a byte now and then, cannot hold the caller longer.
//
// Everything a late step may still touch lives here: the body being sent, the read
// buffer, the event. The record is shared by the caller and the request handle, and goes
// when both have let go of it (the handle when WinHTTP reports it closed), so a step that
// completes after the caller left writes into live memory.
struct RequestRun {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    LONG references = 1;  // the caller's
    std::string body;
    std::wstring headers;
    DWORD status = 0;  // the WINHTTP_CALLBACK_STATUS_ value of the step that completed
    DWORD error = 0;   // its error, for WINHTTP_CALLBACK_STATUS_REQUEST_ERROR
    DWORD bytes = 0;   // bytes read, for WINHTTP_CALLBACK_STATUS_READ_COMPLETE
    char buffer[65536];

    ~RequestRun() {
        if (event) CloseHandle(event);
    }
};

void release(RequestRun* run) {
    if (InterlockedDecrement(&run->references) == 0) delete run;
}

// The caller's hold on the record.
struct RunHold {
    RequestRun* run;
    ~RunHold() { release(run); }
};

void CALLBACK on_request_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* run = reinterpret_cast<RequestRun*>(context);
    if (run == nullptr) return;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            release(run);
            return;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            run->status = status;
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            run->status = status;
            run->bytes = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
            const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
            run->status = status;
            run->error = result != nullptr && result->dwError != 0 ? result->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
            break;
        }
        default:
            return;
    }
    SetEvent(run->event);
}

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

    RequestRun* run = new (std::nothrow) RequestRun;
    if (run == nullptr || run->event == nullptr) {
        delete run;
        return setup_failure("the HTTPS client could not be created");
    }
    // Declared before the handles: let go of after they are closed.
    RunHold hold{run};

    const std::wstring agent = win32::wide(request.user_agent);
    // Tests reach 127.0.0.1 on their own port: no proxy in between.
    InternetHandle session(WinHttpOpen(agent.empty() ? nullptr : agent.c_str(),
                                       trust.port ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session.h) return setup_failure("the HTTPS client could not be created: " + describe(GetLastError()));
    // Each phase keeps its own limit inside the whole request's deadline.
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

    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(run);
    if (!WinHttpSetOption(call.h, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
        WinHttpSetStatusCallback(call.h, on_request_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return setup_failure("the HTTPS client could not be created: " + describe(GetLastError()));
    // From here the request handle holds the record too, until WinHTTP reports it closed.
    InterlockedIncrement(&run->references);

    // Waits for the step under way to complete: 0, or the cause of its failure (a time-out
    // at the deadline).
    auto finish_step = [&](DWORD expected) -> DWORD {
        const std::int64_t left = remaining_ms();
        if (left <= 0) return ERROR_WINHTTP_TIMEOUT;
        const DWORD waited = WaitForSingleObject(run->event, static_cast<DWORD>(clamp_ms(left)));
        if (waited == WAIT_TIMEOUT) return ERROR_WINHTTP_TIMEOUT;
        if (waited != WAIT_OBJECT_0) return GetLastError();
        if (run->status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return run->error;
        return run->status == expected ? 0 : ERROR_WINHTTP_INTERNAL_ERROR;
    };

    if (request.method == HttpsMethod::Post && !request.content_type.empty())
        run->headers = L"Content-Type: " + win32::wide(request.content_type) + L"\r\n";
    if (request.method == HttpsMethod::Post) {
        if (request.body.size() > 0xFFFFFFFFu) return setup_failure("the request body is too large");
        run->body = request.body;
    }
    const DWORD body_size = static_cast<DWORD>(run->body.size());
    if (!WinHttpSendRequest(call.h, run->headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : run->headers.c_str(),
                            run->headers.empty() ? 0 : static_cast<DWORD>(-1),
                            body_size ? run->body.data() : WINHTTP_NO_REQUEST_DATA, body_size, body_size, context))
        return transport_failure(GetLastError());
    if (const DWORD failed = finish_step(WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE)) return transport_failure(failed);
    if (!WinHttpReceiveResponse(call.h, nullptr)) return transport_failure(GetLastError());
    if (const DWORD failed = finish_step(WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE)) return transport_failure(failed);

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

    for (;;) {
        if (!WinHttpReadData(call.h, run->buffer, sizeof run->buffer, nullptr)) return transport_failure(GetLastError());
        if (const DWORD failed = finish_step(WINHTTP_CALLBACK_STATUS_READ_COMPLETE)) return transport_failure(failed);
        const DWORD got = run->bytes;
        if (got == 0) break;
        if (response.body.size() + got > request.max_body_bytes) {
            response.body.clear();
            response.body_over_limit = true;
            return response;
        }
        response.body.append(run->buffer, got);
    }
    return response;
}

}  // namespace tolvane::platform
#endif
