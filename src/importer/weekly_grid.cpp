// The "Excel weekly grid" import: the first worksheet's half-hour slots, one
// column per weekday, laid onto every date of the chosen month.

#include "importer/weekly_grid.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>

#include "config/local_datetime.h"
#include "config/text.h"
#include "importer/guide_queries.h"
#include "importer/weekly_grid_cells.h"
#include "platform/file_io.h"

namespace tolvane {
namespace {

// The day columns, left to right, with the short names the warnings use.
constexpr Weekday column_weekdays[7] = {Weekday::Sun, Weekday::Mon, Weekday::Tue, Weekday::Wed,
                                        Weekday::Thu, Weekday::Fri, Weekday::Sat};
constexpr const char* column_day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Line feeds become blanks, then runs of white space collapse to one blank.
// The text is UTF-8 already (cell_text makes it so).
std::string normalize_day_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank_pending = false;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code_point = 0;
        std::size_t length = decode_utf8(text, i, code_point);
        const bool blank = length != 0 && is_white_space(code_point);  // the line feed among them
        if (length == 0) length = 1;
        if (blank) {
            blank_pending = !out.empty();
        } else {
            if (blank_pending) out += ' ';
            blank_pending = false;
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

LocalDateTime at(const LocalDate& date, const GridTimeOfDay& time) {
    return LocalDateTime{date.year, date.month, date.day, static_cast<std::uint8_t>(time.hour),
                         static_cast<std::uint8_t>(time.minute), 0, 0};
}

LocalDate next_day(const LocalDate& date) {
    return civil_from_days(days_from_civil(date.year, date.month, date.day) + 1);
}

std::string slot_time_text(const GridTimeOfDay& time) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:00", time.hour, time.minute);
    return buffer;
}

// The dates of the month that fall on the weekday; none for an invalid month.
std::vector<LocalDate> dates_on(std::int32_t year, std::uint32_t month, Weekday weekday) {
    std::vector<LocalDate> dates;
    // The calendar range of the date library behind the grid's dates.
    if (month < 1 || month > 12 || year < -262143 || year > 262142) return dates;
    const int days = days_in_month(year, static_cast<int>(month));
    for (int day = 1; day <= days; ++day) {
        const LocalDate date{year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
        if (weekday_of(date) == weekday) dates.push_back(date);
    }
    return dates;
}

// Each slot's day texts become the titles its programs get, each made once
// however many dates it lands on. A title longer than any guide could carry
// refuses the sheet: every date of the month would get its own copy.
Status make_titles(std::vector<GridSlot>& slots) {
    for (GridSlot& slot : slots) {
        for (std::size_t column = 0; column < 7; ++column) {
            std::string& text = slot.day_texts[column];
            text = normalize_day_text(text);
            if (text.size() > max_title_bytes) {
                return fail("Could not read worksheet: the title at " + std::string(column_day_names[column]) + " " +
                            slot_time_text(slot.time) + " is " + std::to_string(text.size()) +
                            " bytes long, more than the " + std::to_string(max_title_bytes) +
                            " bytes a program title may have");
            }
        }
    }
    return success();
}

// Lays the slots, their day texts made titles, onto the month.
void lay_onto_month(const std::vector<GridSlot>& slots, const ImportRequest& request,
                    std::vector<ScheduleEvent>& events, std::vector<std::string>& warnings) {
    for (std::size_t column = 0; column < 7; ++column) {
        const Weekday weekday = column_weekdays[column];
        for (const LocalDate& date : dates_on(request.year, request.month, weekday)) {
            std::optional<ScheduleEvent> open;
            for (std::size_t i = 0; i < slots.size(); ++i) {
                const GridSlot& slot = slots[i];
                const LocalDateTime start = at(date, slot.time);
                LocalDateTime end;
                if (i + 1 < slots.size()) {
                    const GridTimeOfDay& next = slots[i + 1].time;
                    const bool same_day = next.hour * 60 + next.minute >= slot.time.hour * 60 + slot.time.minute;
                    end = at(same_day ? date : next_day(date), next);
                } else {
                    end = at(next_day(date), GridTimeOfDay{0, 0});
                }
                const std::string& title = slot.day_texts[column];
                if (!title.empty()) {
                    if (open) events.push_back(std::move(*open));
                    open = ScheduleEvent{request.channel, weekday, start, end, title, ""};
                } else if (open) {
                    open->end = end;
                } else {
                    warnings.push_back(std::string("Blank slot without a preceding program: ") +
                                       column_day_names[column] + " " + slot_time_text(slot.time));
                }
            }
            if (open) events.push_back(std::move(*open));
        }
    }
}

// The grid of the workbook's first sheet laid onto the month.
Result<ImportResult> read_first_sheet(const Workbook& workbook, const ImportRequest& request) {
    auto grid = read_sheet(workbook, 0);
    if (!grid) return fail("Could not read worksheet: " + grid.error());

    GridSlots found = collect_grid_slots(collect_grid_rows(std::move(*grid)));
    // A day has 1440 minutes; a sheet with more time rows is no weekly grid,
    // and laying it onto a month would make millions of events.
    if (found.count > max_grid_slots) {
        return fail("Could not read worksheet: the sheet has " + std::to_string(found.count) +
                    " time rows, more than the " + std::to_string(max_grid_slots) + " minutes of a day");
    }
    std::vector<GridSlot>& slots = found.slots;
    if (Status titles = make_titles(slots); !titles) return fail(titles.error());
    ImportResult result;
    result.source = workbook.sheet_names.front();
    if (slots.size() != 48) {
        result.warnings.push_back("Expected 48 half-hour rows but found " + std::to_string(slots.size()) + ".");
    }
    lay_onto_month(slots, request, result.events, result.warnings);
    // An import that yields nothing must not replace the channel's guide with
    // an empty one (a wrong month, or an instructions sheet moved first).
    if (result.events.empty()) return fail("No valid schedule events were found in this file.");
    sort_events_by_start(result.events);
    return result;
}

}  // namespace

Result<ImportResult> read_weekly_grid(const ImportRequest& request) {
    // Running out of memory ends the import with the message of the step it
    // was in; whatever had been built is released on the way out.
    std::optional<Workbook> workbook;
    try {
        auto opened = open_workbook(request.path);
        if (!opened) return fail("Could not open workbook: " + opened.error());
        workbook = std::move(*opened);
    } catch (const std::bad_alloc&) {
        return fail("Could not open workbook: " + platform::error_text(ENOMEM));
    }
    if (workbook->sheet_names.empty()) return fail("The workbook has no worksheets");
    try {
        return read_first_sheet(*workbook, request);
    } catch (const std::bad_alloc&) {
        return fail("Could not read worksheet: " + platform::error_text(ENOMEM));
    }
}

}  // namespace tolvane
