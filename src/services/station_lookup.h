#pragma once
// The station web service's two lookups: blocking, for the lookup workers only.

#include <string>

#include "platform/https_client.h"
#include "platform/result.h"
#include "services/web_records.h"

namespace tolvane {

// The body of the FCC lookup request: {"callsign":"..."}.
struct FccLookupRequest {
    std::string callsign;
};
// The body of the market lookup request, keys in this order.
struct DmaLookupRequest {
    std::string callsign;
    std::string licensed_city;
    std::string licensed_state;
};

// Compact JSON forms of the two request bodies.
std::string fcc_lookup_request_json(const FccLookupRequest& request);
std::string dma_lookup_request_json(const DmaLookupRequest& request);

Result<FccStationMatch> lookup_fcc_station(const std::string& callsign);
Result<DmaLookupMatch> lookup_dma_market(const std::string& callsign, const std::string& licensed_city,
                                         const std::string& licensed_state);

// An answer read by the lookup rules: a status outside 200-299 gives the service's error
// text (or the status-number text); a 2xx body must be the match record.
Result<FccStationMatch> read_fcc_lookup_response(const platform::HttpsResponse& response);
Result<DmaLookupMatch> read_dma_lookup_response(const platform::HttpsResponse& response);

// The failure texts.
std::string http_status_failure(long status);
inline constexpr const char* kUnreadableResponse = "The web service returned an unreadable response.";
inline constexpr const char* kOfflinePrefix = "OFFLINE: ";

// The text without a leading "OFFLINE: ".
std::string without_offline_prefix(const std::string& text);

}  // namespace tolvane
