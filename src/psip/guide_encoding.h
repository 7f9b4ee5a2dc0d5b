#pragma once
// Encoders of the EIT and ETT from facts already worked out, so that a table-set build
// converts each event's times and texts once (internal to src/psip).

#include <cstdint>
#include <deque>
#include <span>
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
    std::string_view title;         // the title's string bytes (string_bytes)
};

// The program library by title folded to lower case (A-Z only), first entry kept, so a
// build finds each event's library entry without walking the library.
using ProgramLibraryIndex = std::unordered_map<std::string, const ProgramMetadata*>;
ProgramLibraryIndex index_program_library(const std::vector<ProgramMetadata>& program_library);

// The ETT text given the event's first library match (or none).
std::string_view choose_extended_text(const ScheduleEvent& event, const ProgramMetadata* match);
std::string_view extended_text_for(const ScheduleEvent& event, const ProgramLibraryIndex& library);

// The bytes a multiple string structure carries for a text: one byte per character
// (mode 0x00), at most MAX_STRING_BYTES. ASCII text is its own bytes, cut, without a
// copy; other text is converted into `storage`, which the result then points into.
std::string_view string_bytes(std::string_view text, std::string& storage);
// Appends the structure around bytes from string_bytes.
void append_string_structure(Bytes& out, std::string_view bytes);
// Appends the multiple string structure of the text.
void append_multiple_string_structure(Bytes& out, std::string_view text);

// Append the whole section to `out` (see begin_section): header, payload and 4 bytes
// left for the CRC.
void append_eit(Bytes& out, std::uint16_t source_id, std::span<const EitEntry> entries, bool ett_enabled);
// table_id_extension tells the ETTs on one PID apart; the ETM_id links the text to its event.
void append_ett(Bytes& out, std::uint16_t table_id_extension, std::uint16_t source_id, std::uint16_t event_id,
                std::string_view text_bytes);
// The complete ETT section (CRC included) of a text.
Bytes encode_ett(std::uint16_t table_id_extension, std::uint16_t source_id, std::uint16_t event_id,
                 std::string_view text);

// The string bytes of each event's title and ETT text, worked out once per event. The
// texts depend only on the event and the program library, so an output that rebuilds
// its stream from the same copies keeps them from one build to the next. They point into
// the events and the library (or into the cache), which must stay as they are while the
// cache is used with them; a build given another event list or library (another address
// or size) starts the cache afresh.
struct GuideTextCache {
    struct Texts {
        std::string_view title;
        std::string_view extended;
        bool ready = false;
    };

    // Makes the cache belong to these events and this library.
    void use_with(const std::vector<ScheduleEvent>& events, const std::vector<ProgramMetadata>& program_library);
    // The texts of events[index] of the list given to use_with.
    const Texts& texts(std::size_t index);

private:
    const ScheduleEvent* events_ = nullptr;
    std::size_t event_count_ = 0;
    const ProgramMetadata* library_ = nullptr;
    std::size_t library_size_ = 0;
    bool bound_ = false;
    ProgramLibraryIndex index_;
    std::vector<Texts> texts_;
    std::deque<std::string> converted_;  // texts that needed a conversion; stable addresses
};

}  // namespace tolvane::psip::detail
