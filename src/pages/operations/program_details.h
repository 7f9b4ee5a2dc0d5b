#pragma once
// The "Program Details" window: corrects the title and description of one guide event and
// carries the correction into the program library, saving both files at once.

#include <cstdint>
#include <string>

#include "config/local_datetime.h"
#include "config/schedule_event.h"

namespace tolvane {

struct AppState;

// The window's buttons, pressed in this frame; applied after the window has been drawn.
struct ProgramDetailsButtons {
    bool cancel = false;
    bool save = false;
};

// The window's content for the event being edited: heading, channel and date, the START /
// END / DURATION grid, the title and description fields (editing `title` and
// `description`) and the two buttons.
ProgramDetailsButtons draw_program_details_content(const ScheduleEvent& event, std::string& title,
                                                   std::string& description);
// The START / END / DURATION grid.
void draw_program_details(const LocalDateTime& start, const LocalDateTime& end);
// "Cancel" and "Save program changes" (enabled only for a title that is not blank).
ProgramDetailsButtons draw_program_edit_buttons(const std::string& title);

// Whole minutes from start to end: the difference in whole seconds, truncated toward
// zero, divided by 60 and truncated toward zero (negative when end lies before start).
std::int64_t whole_minutes_between(const LocalDateTime& start, const LocalDateTime& end);

// Applies the pressed button to state.program_details_event: Save stores the edit (see
// save_program_changes), Cancel drops it, neither keeps the edited texts in the event.
void apply_program_details_buttons(AppState& state, const ProgramDetailsButtons& pressed,
                                   const std::string& title, const std::string& description);

// Stores the edited title and description (trimmed) in the guide event with the same
// channel, start and end and in the program library entry of that title, writes
// guide-data.json and settings.json, reports the outcome and closes the window. A failed
// write is reported in the status line; the change stays in memory either way.
void save_program_changes(AppState& state, const ScheduleEvent& edited);

}  // namespace tolvane
