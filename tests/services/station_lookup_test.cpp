// The station lookups against a scripted HTTPS server on 127.0.0.1: requests, answers,
// failure texts, size limits, redirects and certificate checks.

#include <gtest/gtest.h>

#include <string>

#include "support/fake_https_server.h"
#include "services/station_lookup.h"
#include "services/web_service.h"

namespace tolvane {
namespace {

using testing::FakeHttpsServer;
using testing::HttpAnswer;

// Builds a scripted answer: status 200 gets the reason "OK", any other status gets "Status", and
// the body is moved in.
HttpAnswer json_answer(int status, std::string body) {
    HttpAnswer a;
    a.status = status;
    a.reason = status == 200 ? "OK" : "Status";
    a.body = std::move(body);
    return a;
}

// The request must be a single POST whose JSON body holds only the call sign. Headers are looked
// up by lower-case name, and at() throws if one is missing, which fails the test.
TEST(StationLookup, FccRequestIsOnePostWithTheCallSignAndTheUserAgent) {
    FakeHttpsServer server;
    server.answer("/api/v1/fcc/lookup", json_answer(200, R"({"callsign":"KXYZ","virtual_channel":7,"facility_id":"12345"})"));
    const auto result = lookup_fcc_station("KXYZ");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->callsign, "KXYZ");
    EXPECT_EQ(result->virtual_channel, 7);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/v1/fcc/lookup");
    EXPECT_EQ(requests[0].body, R"({"callsign":"KXYZ"})");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Tolvane/2.2.7 (build 2207)");
}

// Keys go out in the order callsign, licensed city, licensed state. In the answer, an unknown key
// such as "extra" is ignored and a missing note reads as empty.
TEST(StationLookup, DmaRequestCarriesTheThreeTextsInOrder) {
    FakeHttpsServer server;
    server.answer("/api/v1/fcc/dma-lookup", json_answer(200, R"({"market":"Springfield, IL","extra":[1,2]})"));
    const auto result = lookup_dma_market("KXYZ", "Springfield", "IL");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->market, "Springfield, IL");
    EXPECT_EQ(result->note, "");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/api/v1/fcc/dma-lookup");
    EXPECT_EQ(server.requests()[0].body, R"({"callsign":"KXYZ","licensed_city":"Springfield","licensed_state":"IL"})");
    // Empty texts are sent as they are.
    EXPECT_EQ(dma_lookup_request_json({"", "", ""}), R"({"callsign":"","licensed_city":"","licensed_state":""})");
}

// A fresh server per case answers every path with the case's answer. A JSON error body gives its
// "error" text, while an HTML or oversized error body falls back to the status text. An answer
// over 1 MiB, whether announced by Content-Length or only streamed, reads as unreadable; so do a
// repeated key, a null facility and a channel of 70000.
TEST(StationLookup, AnswersGiveTheMatchOrTheirFailureText) {
    const std::string unreadable = "The web service returned an unreadable response.";
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::string error;  // empty: a match
    };
    HttpAnswer html = json_answer(502, "<html><body>Bad gateway</body></html>");
    html.content_type = "text/html";
    HttpAnswer redirect = json_answer(302, "");
    redirect.extra_headers = {"Location: https://127.0.0.1/api/v1/fcc/elsewhere"};
    HttpAnswer big_announced = json_answer(200, R"({"callsign":"KXYZ"})");
    big_announced.content_length = 1024 * 1024 + 1;
    HttpAnswer big_streamed = json_answer(200, "{\"callsign\":\"KXYZ\",\"licensee\":\"" + std::string(1100 * 1024, 'x') + "\"}");
    big_streamed.omit_content_length = true;
    HttpAnswer big_error = json_answer(500, "{\"error\":\"" + std::string(1100 * 1024, 'x') + "\"}");
    const Case cases[] = {
        {"readable error body", json_answer(429, R"({"error":"Too many lookups: wait a minute."})"),
         "Too many lookups: wait a minute."},
        {"not found", json_answer(404, R"({"error":"No FCC television record for KXYZ."})"),
         "No FCC television record for KXYZ."},
        {"html error", html, "The web service answered with HTTP status 502."},
        {"redirect not followed", redirect, "The web service answered with HTTP status 302."},
        {"no callsign", json_answer(200, R"({"facility_id":"1"})"), unreadable},
        {"not json", json_answer(200, "hello"), unreadable},
        {"extra keys", json_answer(200, R"({"callsign":"K","whatever":{"a":1}})"), ""},
        {"virtual 70000", json_answer(200, R"({"callsign":"K","virtual_channel":70000})"), unreadable},
        {"facility null", json_answer(200, R"({"callsign":"K","facility_id":null})"), unreadable},
        {"repeated key", json_answer(200, R"({"callsign":"K","callsign":"L"})"), unreadable},
        {"over 1 MiB announced", big_announced, unreadable},
        {"over 1 MiB received", big_streamed, unreadable},
        {"error body over 1 MiB", big_error, "The web service answered with HTTP status 500."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server;
        // The handler captures the case by reference and is only used inside this iteration, while
        // c is alive.
        server.set_handler([&](const testing::HttpRequestSeen&) { return c.answer; });
        const auto result = lookup_fcc_station("KXYZ");
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok()) << result.error();
        } else {
            EXPECT_EQ(result.error(), c.error);
        }
        // Every case sends exactly one request: there is no retry after a failure and no second
        // request for a redirect.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// read_fcc_lookup_response works on a response built by hand, with no network. A null and a
// missing virtual channel both leave the optional empty.
TEST(StationLookup, VirtualChannelNullOrMissingIsAbsent) {
    for (const char* body : {R"({"callsign":"K","virtual_channel":null})", R"({"callsign":"K"})"}) {
        platform::HttpsResponse response;
        response.status = 200;
        response.body = body;
        const auto result = read_fcc_lookup_response(response);
        ASSERT_TRUE(result.ok()) << body;
        EXPECT_FALSE(result->virtual_channel) << body;
    }
}

// The server's certificate comes from an authority the client does not trust, and the failure
// reads as unreachable, with the OFFLINE prefix followed by details.
TEST(StationLookup, UnknownAuthorityIsRefusedAsUnreachable) {
    FakeHttpsServer server(/*signed_by_trusted_authority=*/false);
    server.answer("/api/v1/fcc/lookup", json_answer(200, R"({"callsign":"KXYZ"})"));
    const auto result = lookup_fcc_station("KXYZ");
    ASSERT_FALSE(result.ok());
    // rfind(prefix, 0) == 0 tests that the text starts with the prefix.
    EXPECT_EQ(result.error().rfind("OFFLINE: The FCC lookup service could not be reached. Details: ", 0), 0u)
        << result.error();
    // The handshake fails before any HTTP request is read, so the server records no request, or
    // one with no method.
    EXPECT_TRUE(server.requests().empty() || server.requests()[0].method.empty());
}

// With nothing listening, each lookup names its own service in the OFFLINE text.
TEST(StationLookup, NothingListeningIsUnreachable) {
    testing::NothingListening nothing;
    const auto fcc = lookup_fcc_station("KXYZ");
    EXPECT_EQ(fcc.error().rfind("OFFLINE: The FCC lookup service could not be reached. Details: ", 0), 0u) << fcc.error();
    const auto dma = lookup_dma_market("KXYZ", "", "");
    EXPECT_EQ(dma.error().rfind("OFFLINE: The DMA lookup service could not be reached. Details: ", 0), 0u) << dma.error();
}

// With an empty host the connection is never prepared: the fixed text comes back and the server
// sees no request.
TEST(StationLookup, ABuildWithoutHostSendsNothing) {
    FakeHttpsServer server;
    set_web_service_host_for_tests("");
    const auto fcc = lookup_fcc_station("KXYZ");
    EXPECT_EQ(fcc.error(),
              "The web service connection could not be prepared: no web service host is set in this build");
    EXPECT_TRUE(server.requests().empty());
}

// The lookup has 12 seconds from its start, however the service stalls: silent once the
// request is in, or sending its answer's head a byte a second.
TEST(StationLookup, StalledServerTimesOutAsUnreachable) {
    // Each run stands for one way of stalling. The error must come after about 12 seconds, no
    // sooner than 11.5 and not past the loose upper bound.
    for (const auto& run : testing::run_against_stalled_server("/api/v1/fcc/lookup",
                                                               [] { return lookup_fcc_station("KXYZ").error(); })) {
        SCOPED_TRACE(run.stall);
        EXPECT_EQ(run.text.rfind("OFFLINE: The FCC lookup service could not be reached. Details: ", 0), 0u) << run.text;
        EXPECT_GE(run.seconds, 11.5);
        EXPECT_LT(run.seconds, 22.0) << "a generous bound on a busy machine";
    }
}

// Only an exact upper-case "OFFLINE: " at position 0 is removed; elsewhere, or in lower case, the
// text stays whole.
TEST(StationLookup, OfflinePrefixIsRemovedOnlyAtTheStart) {
    EXPECT_EQ(without_offline_prefix("OFFLINE: The FCC"), "The FCC");
    EXPECT_EQ(without_offline_prefix("Error OFFLINE: x"), "Error OFFLINE: x");
    EXPECT_EQ(without_offline_prefix("offline: x"), "offline: x");
}

}  // namespace
}  // namespace tolvane
