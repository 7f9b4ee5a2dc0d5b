#pragma once
// The records of the station web service and the update service, and the window records
// of their results held in AppState. Records only: the operations are in the other
// headers of this folder.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/result.h"

namespace tolvane {

// The answer of the FCC station lookup.
struct FccStationMatch {
    std::string callsign;
    std::optional<std::uint16_t> virtual_channel;
    std::string facility_id;
    std::optional<std::uint16_t> rf_channel;
    std::string licensed_city;
    std::string licensed_state;
    std::string frequency;
    std::string service;
    std::string facility_type;
    std::string licensee;
    std::string status;
    std::string source_url;
};

// The answer of the market lookup.
struct DmaLookupMatch {
    std::string market;
    std::string note;
    std::string source_url;
};

// The service's error body, for any lookup answer with a status outside 200-299.
struct ServerErrorResponse {
    std::string error;
};

// The one message of an FCC lookup job.
struct FccLookupResult {
    std::string channel_name;
    Result<FccStationMatch> outcome;
};

// The one message of a market lookup job.
struct DmaLookupResult {
    std::string channel_name;
    Result<DmaLookupMatch> outcome;
};

// The update service's description of the newest release.
struct UpdateManifest {
    std::string version;
    std::string build_number;
    std::string download_url;
    std::string sha256;
    std::string release_notes;
};

// The one message of an update job (the check or the download and installer start).
struct UpdateAvailable {
    UpdateManifest manifest;
};
struct UpToDate {};
struct CheckFailed {
    std::string message;
};
struct InstallFinished {
    Status outcome;
};
struct UpdateMessage {
    std::variant<UpdateAvailable, UpToDate, CheckFailed, InstallFinished> value;
};

// The lookup result window.
struct LookupResultDialog {
    std::string title;
    std::string body;
    bool found = false;
    std::optional<std::string> target;  // the profile's name, after a found FCC record
};

// A found market waiting for the operator's confirmation.
struct DmaSuggestion {
    std::string channel_name;
    DmaLookupMatch match;
};

}  // namespace tolvane
