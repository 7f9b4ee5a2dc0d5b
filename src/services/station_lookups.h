#pragma once
// The FCC station lookup and the DMA / market lookup as the operator uses them: starting
// the background jobs, applying their results to the in-memory configuration, and the
// market suggestion. GUI thread only (the workers run the blocking lookups).

#include <string>
#include <vector>

#include "services/web_records.h"

namespace tolvane {

struct AppState;

void start_fcc_lookup(AppState& state, const std::string& channel_name, const std::string& typed_callsign);
void apply_fcc_lookup_result(AppState& state, FccLookupResult result);
// The non-empty ones of service and facility type, in that order.
std::vector<std::string> collect_fcc_detail_parts(const std::string& service, const std::string& facility_type);

void start_dma_lookup(AppState& state, const std::string& channel_name);
void apply_dma_lookup_result(AppState& state, DmaLookupResult result);
// Writes the suggested market into the profile's dma and closes both windows.
void apply_dma_suggestion(AppState& state, const DmaSuggestion& suggestion);

// Polls both lookup slots without waiting and applies what arrived, the FCC result first.
void poll_lookup_tasks(AppState& state);

// The major channel numbers a lookup may set.
inline constexpr std::uint16_t kMajorChannelMin = 1;
inline constexpr std::uint16_t kMajorChannelMax = 99;

}  // namespace tolvane
