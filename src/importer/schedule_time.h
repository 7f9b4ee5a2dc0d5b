#pragma once
// Reading the date-time texts of schedule files, and turning raw rows into events.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/local_datetime.h"
#include "importer/schedule_import.h"

namespace tolvane {

// Reads a schedule date-time written in one of the accepted forms, tried in order:
//   1. RFC 3339 ("2026-09-01T18:00:00-05:00", T/t/blank, optional fraction, Z or offset)
//   2. "%Y%m%d%H%M%S %z"  (XMLTV)
//   3. "%Y%m%d%H%M%S"
//   4. "%Y%m%d%H%M"
//   5. "%Y-%m-%d %H:%M:%S"
//   6. "%Y-%m-%d %H:%M"
//   7. "%m/%d/%Y %I:%M %p"
//   8. "%m/%d/%Y %H:%M"
// A time written with an offset (forms 1 and 2) names an instant and reads as
// the computer's local wall-clock time of that instant, the zone the PSIP
// tables use; a time without an offset is the wall-clock time as written.
// Blanks around the text are ignored. Locale-free; none when no form reads it.
std::optional<LocalDateTime> parse_schedule_time(std::string_view text);

// Checks each row (numbered from 2) and keeps those with a valid start, a valid
// end after the start and a title; every dropped row gives one warning. Fails
// with "No valid schedule events were found in this file." when none is kept.
// The rows are taken by value so that an import can hand its texts over.
Result<ImportResult> rows_to_events(std::vector<EventRecord> rows, const std::string& channel,
                                    const std::string& source);

// rows_to_events for rows that come one at a time, as a streaming reader reads
// them: each row is checked when it arrives and its title and description are
// taken over, so no reader needs to keep its rows.
struct RowsToEvents {
    explicit RowsToEvents(std::string channel_name) : channel(std::move(channel_name)) {}

    // Makes room for the events of this many rows at once, so that the list
    // need not grow (and copy itself) as they come.
    void expect(std::size_t rows) { events.reserve(rows); }
    void add(EventRecord& row);
    // The result of rows_to_events for all rows added.
    Result<ImportResult> finish(const std::string& source);

    std::string channel;
    std::size_t row_number = 1;
    std::vector<ScheduleEvent> events;
    std::vector<std::string> warnings;
};

}  // namespace tolvane
