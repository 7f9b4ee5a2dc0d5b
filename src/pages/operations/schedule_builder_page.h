#pragma once
// The Schedule Builder page (drawn for ScheduleBuilder and ChannelSchedule).

namespace tolvane {

struct AppState;

void schedule_builder_page(AppState& state);

}  // namespace tolvane
