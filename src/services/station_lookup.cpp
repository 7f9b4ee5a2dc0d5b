/*
 * Sends the two station lookups to the web service and turns each answer into either a match
 * record or a failure text. lookup_fcc_station and lookup_dma_market each build a compact JSON
 * body and pass it to post_lookup. post_lookup builds a service client, POSTs to the service base
 * plus a fixed path, and either returns a connection failure text or hands the HTTPS response to
 * the matching read_*_lookup_response. That reader applies the shared status rules in
 * read_lookup_response, parses with the record's field table and passes the parsed record to its
 * bound_* function. Unreachable-service texts carry the "OFFLINE: " prefix, which
 * without_offline_prefix strips again for display.
 */
#include "services/station_lookup.h"

#include "config/json_reader.h"
#include "config/json_writer.h"
#include "services/answer_limits.h"
#include "services/web_service.h"

namespace tolvane {
namespace {

// Only callsign is required; every other key may be absent. The static table is built on the first
// call and reused after that.
bool read_fcc_station_match(json::Reader& r, FccStationMatch& out) {
    static const json::Field<FccStationMatch> fields[] = {
        {"callsign", true, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.callsign); }},
        {"virtual_channel", false,
         [](json::Reader& r, FccStationMatch& m) { return r.read_optional_u16(m.virtual_channel); }},
        {"facility_id", false, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.facility_id); }},
        {"rf_channel", false, [](json::Reader& r, FccStationMatch& m) { return r.read_optional_u16(m.rf_channel); }},
        {"licensed_city", false, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.licensed_city); }},
        {"licensed_state", false,
         [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.licensed_state); }},
        {"frequency", false, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.frequency); }},
        {"service", false, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.service); }},
        {"facility_type", false, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.facility_type); }},
        {"licensee", false, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.licensee); }},
        {"status", false, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.status); }},
        {"source_url", false, [](json::Reader& r, FccStationMatch& m) { return r.read_string(m.source_url); }},
    };
    return json::read_record(r, "FccStationMatch", fields, out);
}

// Only market is required; note and source_url are optional.
bool read_dma_lookup_match(json::Reader& r, DmaLookupMatch& out) {
    static const json::Field<DmaLookupMatch> fields[] = {
        {"market", true, [](json::Reader& r, DmaLookupMatch& m) { return r.read_string(m.market); }},
        {"note", false, [](json::Reader& r, DmaLookupMatch& m) { return r.read_string(m.note); }},
        {"source_url", false, [](json::Reader& r, DmaLookupMatch& m) { return r.read_string(m.source_url); }},
    };
    return json::read_record(r, "DmaLookupMatch", fields, out);
}

// Reads the error body of a failed request, whose single required key holds the service's own
// explanation.
bool read_server_error_response(json::Reader& r, ServerErrorResponse& out) {
    static const json::Field<ServerErrorResponse> fields[] = {
        {"error", true, [](json::Reader& r, ServerErrorResponse& e) { return r.read_string(e.error); }},
    };
    return json::read_record(r, "ServerErrorResponse", fields, out);
}

// Holds the shared reading rules for both lookups, parameterised by the record's parser and its
// bound function. Example: a 404 with body {"error":"No FCC television record"} fails with that
// text, cut to kLookupSentenceBounds. A 503 carrying an HTML page fails with "The web service
// answered with HTTP status 503.". A 200 whose body is not the record fails with
// kUnreadableResponse.
template <class T>
Result<T> read_lookup_response(const platform::HttpsResponse& response, bool (*read_match)(json::Reader&, T&),
                               void (*bound)(T&)) {
    if (response.status < 200 || response.status > 299) {
        // A body cut off at the limit is not parsed as an error record; the status-number text is
        // used instead.
        if (!response.body_over_limit) {
            Result<ServerErrorResponse> error = json::read_text<ServerErrorResponse>(response.body, read_server_error_response);
            if (error.ok()) return fail(bounded_text(error->error, kLookupSentenceBounds));
        }
        return fail(http_status_failure(response.status));
    }
    // A 2xx answer past the body limit cannot hold the whole record, so it is reported as
    // unreadable rather than parsed.
    if (response.body_over_limit) return fail(kUnreadableResponse);
    Result<T> match = json::read_text<T>(response.body, read_match);
    if (!match.ok()) return fail(kUnreadableResponse);
    // The bound function runs only on a record that parsed, and runs before the record is
    // returned.
    bound(match.value());
    return match;
}

template <class T>
Result<T> post_lookup(const std::string& path, std::string body, const std::string& unreachable,
                      Result<T> (*read)(const platform::HttpsResponse&)) {
    Result<ServiceClient> client = build_service_client();
    // A client that cannot be built fails before any request is sent, carrying the client's own
    // error text.
    if (!client.ok()) return fail(client.error());
    platform::HttpsOutcome outcome =
        send_request(*client, platform::HttpsMethod::Post, service_base() + path, std::move(body), kLookupBodyLimit);
    if (auto* failure = std::get_if<platform::HttpsFailure>(&outcome)) {
        // Setup failures get the connection-not-prepared wording. Every other transport failure
        // becomes the caller's OFFLINE text followed by the failure description.
        if (failure->kind == platform::HttpsFailureKind::Setup) return fail(connection_not_prepared(failure->description));
        return fail(unreachable + failure->description);
    }
    // Any HTTP answer, success or not, goes to the reader, which owns the status rules.
    return read(std::get<platform::HttpsResponse>(outcome));
}

}  // namespace

// Example: callsign KXYZ gives {"callsign":"KXYZ"}. The value goes through append_json_string
// rather than being pasted in raw.
std::string fcc_lookup_request_json(const FccLookupRequest& request) {
    std::string out = "{\"callsign\":";
    json::append_json_string(out, request.callsign);
    out += "}";
    return out;
}

// Keys are written in the fixed order callsign, licensed_city, licensed_state, with no spaces
// between them.
std::string dma_lookup_request_json(const DmaLookupRequest& request) {
    std::string out = "{\"callsign\":";
    json::append_json_string(out, request.callsign);
    out += ",\"licensed_city\":";
    json::append_json_string(out, request.licensed_city);
    out += ",\"licensed_state\":";
    json::append_json_string(out, request.licensed_state);
    out += "}";
    return out;
}

std::string http_status_failure(long status) {
    return "The web service answered with HTTP status " + std::to_string(status) + ".";
}

// rfind from position 0 can only match at the start. So "OFFLINE: Timed out" becomes "Timed out",
// and a text holding the prefix anywhere else is returned unchanged.
std::string without_offline_prefix(const std::string& text) {
    const std::string prefix = kOfflinePrefix;
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

Result<FccStationMatch> read_fcc_lookup_response(const platform::HttpsResponse& response) {
    return read_lookup_response<FccStationMatch>(response, read_fcc_station_match, bound_fcc_station_match);
}

Result<DmaLookupMatch> read_dma_lookup_response(const platform::HttpsResponse& response) {
    return read_lookup_response<DmaLookupMatch>(response, read_dma_lookup_match, bound_dma_lookup_match);
}

Result<FccStationMatch> lookup_fcc_station(const std::string& callsign) {
    return post_lookup<FccStationMatch>("/fcc/lookup", fcc_lookup_request_json({callsign}),
                                        "OFFLINE: The FCC lookup service could not be reached. Details: ",
                                        read_fcc_lookup_response);
}

Result<DmaLookupMatch> lookup_dma_market(const std::string& callsign, const std::string& licensed_city,
                                         const std::string& licensed_state) {
    return post_lookup<DmaLookupMatch>("/fcc/dma-lookup",
                                       dma_lookup_request_json({callsign, licensed_city, licensed_state}),
                                       "OFFLINE: The DMA lookup service could not be reached. Details: ",
                                       read_dma_lookup_response);
}

}  // namespace tolvane
