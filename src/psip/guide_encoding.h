#pragma once
// Encoders of the EIT and ETT from facts already worked out, so that a table-set build
// converts each event's times once (internal to src/psip).

#include <cstdint>
#include <string_view>
#include <vector>

#include "psip/section.h"

namespace tolvane::psip::detail {

struct EitEntry {
    std::uint16_t event_id = 1;
    std::int64_t start_utc = 0;     // UTC Unix second
    std::uint64_t length = 0;       // seconds; the EIT carries the low 20 bits
    std::string_view title;
};

Bytes encode_eit(std::uint16_t source_id, const std::vector<EitEntry>& entries, bool ett_enabled);
Bytes encode_ett(std::uint16_t source_id, std::uint16_t event_id, std::string_view text);

}  // namespace tolvane::psip::detail
