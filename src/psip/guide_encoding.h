#pragma once
// Encoders of the EIT and ETT from facts already worked out, so that a table-set build
// converts each event's times once (internal to src/psip).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/app_config.h"
#include "config/schedule_event.h"
#include "psip/section.h"

namespace tolvane::psip::detail {

struct EitEntry {
    std::uint16_t event_id = 1;
    std::int64_t start_utc = 0;     // UTC Unix second
    std::uint64_t length = 0;       // seconds; the EIT carries the low 20 bits
    std::string_view title;
};

// The program library by title folded to lower case (A-Z only), first entry kept, so a
// build finds each event's library entry without walking the library.
using ProgramLibraryIndex = std::unordered_map<std::string, const ProgramMetadata*>;
ProgramLibraryIndex index_program_library(const std::vector<ProgramMetadata>& program_library);

// The ETT text given the event's first library match (or none).
std::string_view choose_extended_text(const ScheduleEvent& event, const ProgramMetadata* match);
std::string_view extended_text_for(const ScheduleEvent& event, const ProgramLibraryIndex& library);

// Appends the multiple string structure of the text.
void append_multiple_string_structure(Bytes& out, std::string_view text);

Bytes encode_eit(std::uint16_t source_id, const std::vector<EitEntry>& entries, bool ett_enabled);
// table_id_extension tells the ETTs on one PID apart; the ETM_id links the text to its event.
Bytes encode_ett(std::uint16_t table_id_extension, std::uint16_t source_id, std::uint16_t event_id,
                 std::string_view text);

}  // namespace tolvane::psip::detail
