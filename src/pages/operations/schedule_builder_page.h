#pragma once
// The Schedule Builder page (drawn for ScheduleBuilder and ChannelSchedule): one channel's
// programs by month and day, the workbook downloads and the schedule import window's opener.

#include <cstdint>
#include <string>

namespace tolvane {

struct AppState;

void schedule_builder_page(AppState& state);

// The English name of a month 1-12 (another number as digits).
std::string month_name(std::uint32_t month);
// One calendar month back (step < 0) or forward, across year ends.
void step_calendar_month(std::int32_t& year, std::uint32_t& month, int step);
// Empty cells before the 1st of the month in a week that starts on Sunday.
int calendar_leading_blanks(std::int32_t year, int month);

}  // namespace tolvane
